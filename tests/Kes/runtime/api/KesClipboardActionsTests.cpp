#include "Kes/runtime/api/KesClipboardActions.h"

#include "Kes/shell/core/KesTweaks.h"
#include "Platform/pasteboard/PasteboardItem.h"

#include "MethodsTestSupport.h"

#include <gtest/gtest.h>

using methodstest::s;

namespace {

class KesClipboardActionsTests : public methodstest::MethodsFixture {
protected:
    /// The target puts the text on the clipboard when it is told to copy or cut.
    void targetCopies(const QString &text, const QString &html = QString())
    {
        m_commander->onCommand = [this, text, html](const QString &command) {
            if (command == s("paste"))
                return;
            platform::PasteboardItem item;
            item.setString(KesEvent::plainTextType(), text);
            if (!html.isNull())
                item.setString(s("public.html"), html);
            m_pasteboard->writeFromOtherApp({item});
        };
    }
    /// The promise's outcome: "resolved" or the rejection's message.
    QString settle(const QString &call)
    {
        return resultText(runHolding(
            s("try { await %1; return 'resolved'; } catch (e) { return e.message; }").arg(call), 0));
    }
};

} // namespace

TEST_F(KesClipboardActionsTests, UnknownCommandsAndTransformsAreRefusedBeforeAnyWork)
{
    struct Case {
        const char *call, *message;
    } cases[] = {
        {"kestrix.performCommand('Copy')", "performCommand: unknown command 'Copy'"},
        {"kestrix.performCommand(5)", "performCommand: unknown command ''"},
        {"kestrix.performCommand('copy', {transform: 'rich'})", "performCommand: unknown transform 'rich'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(resultText(runHolding(
                      s("try { %1; return 'no throw'; } catch (e) { return e.message; }").arg(s(c.call)), 0)),
                  s(c.message));
    }
    EXPECT_TRUE(m_commander->commands().isEmpty());
    EXPECT_TRUE(m_pasteboard->programWrites().isEmpty());
}

TEST_F(KesClipboardActionsTests, CommandsReachTheTargetAndSettleOnWhatTheClipboardDid)
{
    // Paste is sent and resolves without looking at the clipboard.
    EXPECT_EQ(settle(s("kestrix.performPaste()")), s("resolved"));
    EXPECT_EQ(m_commander->commands(), QStringList{s("paste")});

    // Cut waits for the target to change the clipboard.
    EXPECT_EQ(settle(s("kestrix.performCommand('cut')")),
              s("The app did not put anything on the pasteboard"));
    targetCopies(s("cut text"));
    EXPECT_EQ(settle(s("kestrix.performCommand('cut')")), s("resolved"));
    EXPECT_EQ(clipboardText(), s("cut text"));

    // Without a Copy menu item (and no policy to copy blind) the captured selection is copied instead.
    m_commander->onCommand = nullptr;
    m_captured = {{KesEvent::plainTextType(), s("picked")}};
    EXPECT_EQ(resultText(runHolding(s("await kestrix.performCommand('copy'); return pasteboard.text;"), 0)),
              s("picked"));
    EXPECT_FALSE(m_commander->commands().contains(s("copy")));

    // Plain: the grabbed copy reduced to its text; a plain paste needs text on the clipboard.
    targetCopies(s("rich"), s("<b>rich</b>"));
    EXPECT_EQ(settle(s("kestrix.performCommand('copy', {transform: 'plain'})")), s("resolved"));
    EXPECT_EQ(KesExtensionPasteboard::content(), (QVariantMap{{KesEvent::plainTextType(), s("rich")}}));
    m_pasteboard->clearContents();
    EXPECT_EQ(settle(s("kestrix.performCommand('paste', {transform: 'plain'})")),
              s("No text on the pasteboard to paste"));
    EXPECT_EQ(hostLines(s("performCommand:")).last(),
              s("performCommand: No text on the pasteboard to paste"));
}

TEST_F(KesClipboardActionsTests, PasteWritesTheClipboardAndTellsTheTarget)
{
    setCanPaste(true);
    EXPECT_EQ(
        settle(s("kestrix.pasteContent({'public.utf8-plain-text': 'pasted', 'public.html': '<i>p</i>'})")),
        s("resolved"));
    EXPECT_EQ(m_commander->commands(), QStringList{s("paste")});
    EXPECT_EQ(KesExtensionPasteboard::content(),
              (QVariantMap{{KesEvent::plainTextType(), s("pasted")}, {s("public.html"), s("<i>p</i>")}}));

    // Another writer in between fails the paste.
    m_commander->onCommand = nullptr;
    m_pasteboard->setWriteFails(true);
    EXPECT_EQ(settle(s("kestrix.pasteText('x')")), s("Could not write to the pasteboard"));
}

// A paste for the user (a spelling suggestion, an extension's pasteText) leaves them the clipboard they
// had, an image with no text included, unless the setting or the call says to keep the pasted text.
TEST_F(KesClipboardActionsTests, APasteForTheUserGivesBackTheClipboardTheyHad)
{
    KesTweaks::registerDefaults();
    KesExtensionPasteboard::helper()->setArchivePolicy([](const QString &, bool) { return true; });
    setCanPaste(true);
    const QByteArray png("\x89PNG\r\n\x1a\n user's picture", 23);
    const auto usersImage = [&] {
        platform::PasteboardItem item;
        item.setData(s("public.png"), png);
        m_pasteboard->writeFromOtherApp({item});
    };
    const auto clipboardIsTheImage = [&] {
        const QList<platform::PasteboardItem> items = m_pasteboard->items();
        return items.size() == 1 && items.first().data(s("public.png")) == png &&
               !items.first().types().contains(KesEvent::plainTextType());
    };

    usersImage();
    EXPECT_EQ(settle(s("kestrix.pasteText('suggestion')")), s("resolved"));
    EXPECT_EQ(m_commander->commands(), QStringList{s("paste")});
    EXPECT_TRUE(kestest::pumpUntil(clipboardIsTheImage, 5000)) << "the image is back after the paste";

    // The call can still choose to keep what it pasted.
    usersImage();
    EXPECT_EQ(settle(s("kestrix.pasteText('kept', {restore: false})")), s("resolved"));
    kestest::pumpFor(int(KesPasteboardHelper::restoreDelay() * 1000) + 300);
    EXPECT_EQ(clipboardText(), s("kept"));
}
