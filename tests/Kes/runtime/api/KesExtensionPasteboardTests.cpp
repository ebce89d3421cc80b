/*
 * Drives the script's pasteboard object and compares what it reads and writes with the items on a
 * fake clipboard. The fixture makes the fake both the shared pasteboard and the one behind the
 * helper, so script and test look at the same contents. The steps of the test build on each other:
 * each one starts from the clipboard the previous one left.
 */
#include "Kes/runtime/api/KesExtensionPasteboard.h"

#include "Kes/capture/KesPasteboardHelper.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"

#include "Kes/runtime/ScriptGlobalsFixture.h"

#include <gtest/gtest.h>

using runtimetest::ScriptGlobalsFixture;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KesExtensionPasteboardTests : public ScriptGlobalsFixture {
protected:
    void SetUp() override
    {
        ScriptGlobalsFixture::SetUp();
        platform::Pasteboard::setShared(m_pasteboard);
        KesExtensionPasteboard::setHelper(KesPasteboardHelper::create(m_pasteboard));
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, the helper before the pasteboard it was made
        // on.
        KesExtensionPasteboard::setHelper(nullptr);
        platform::Pasteboard::setShared(nullptr);
        ScriptGlobalsFixture::TearDown();
    }

    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
};

} // namespace

TEST_F(KesExtensionPasteboardTests, TextAndContentReadAndWriteTheClipboard)
{
    EXPECT_EQ(json(s("pasteboard.text")), s("\"\""));
    EXPECT_EQ(json(s("pasteboard.content")), s("{}"));

    evaluate(s("pasteboard.text = 'caf\u00e9'"));
    ASSERT_EQ(m_pasteboard->items().size(), 1);
    EXPECT_EQ(m_pasteboard->items().first().types(), QStringList{platform::kPasteboardPlainTextType});
    EXPECT_EQ(json(s("pasteboard.text")), s("\"caf\u00e9\""));

    // A value that is not a string writes the empty text.
    evaluate(s("pasteboard.text = 42"));
    EXPECT_EQ(json(s("pasteboard.text")), s("\"\""));

    // One item with both supported entries; the unsupported one is dropped.
    evaluate(s("pasteboard.content = { 'public.html': '<b>x</b>', 'public.utf8-plain-text': 'x', "
               "'public.png': 'no' }"));
    ASSERT_EQ(m_pasteboard->items().size(), 1);
    QStringList types = m_pasteboard->items().first().types();
    // The order of types within an item is not part of what is checked, so they are sorted before
    // comparing.
    types.sort();
    EXPECT_EQ(types, (QStringList{s("public.html"), s("public.utf8-plain-text")}));
    EXPECT_EQ(json(s("pasteboard.content")),
              s("{\"public.html\":\"<b>x</b>\",\"public.utf8-plain-text\":\"x\"}"));

    // Nothing usable: the clipboard stays as it was.
    const int writes = static_cast<int>(m_pasteboard->programWrites().size());
    // Two ways to have nothing usable: an object with an unsupported type and a number, and a
    // value that is no object of types at all.
    evaluate(s("pasteboard.content = { 'public.png': 'no', 'public.rtf': 5 }"));
    evaluate(s("pasteboard.content = 'text'"));
    EXPECT_EQ(m_pasteboard->programWrites().size(), writes);
    EXPECT_EQ(json(s("pasteboard.text")), s("\"x\""));

    // Data values are written as data.
    evaluate(s("pasteboard.content = { 'public.rtf': new Uint8Array([123, 92, 114, 116, 102, 125]) }"));
    ASSERT_EQ(m_pasteboard->items().size(), 1);
    EXPECT_EQ(m_pasteboard->items().first().types(), QStringList{s("public.rtf")});
    // The data reads back as text. Its single backslash is doubled once by JSON and again by the
    // C++ literal, hence four here.
    EXPECT_EQ(json(s("pasteboard.content")), s("{\"public.rtf\":\"{\\\\rtf}\"}"));
}
