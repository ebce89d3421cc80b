/*
 * Writes items to a test pasteboard as another application would and checks what a reader makes of
 * them. The fixture shares one pasteboard between test and reader, and the reader works on a
 * snapshot: synchronize() takes a new one, while stringForType() gets current text without that
 * call. Plain text can also be made from an item's UTF-16 data, and text that cannot be decoded
 * counts as absent, not as empty.
 */
#include "Kes/capture/KesPasteboardReader.h"

#include "PasteboardTestSupport.h"

using namespace pbtest;

namespace {

const QString kUtf16 = platform::kPasteboardUtf16PlainTextType;
const QString kUtf16External = platform::kPasteboardUtf16ExternalPlainTextType;

// Splits each code unit by hand, so the byte order follows the argument and not the machine, and
// an unpaired surrogate passes through unchanged. For "h" the bytes are 68 00 in little-endian
// order and 00 68 otherwise.
QByteArray utf16(const QString &text, bool littleEndian, bool bom = false)
{
    QByteArray bytes;
    if (bom)
        bytes += littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
        bytes += littleEndian ? QByteArray{&low, 1} + QByteArray{&high, 1}
                              : QByteArray{&high, 1} + QByteArray{&low, 1};
    }
    return bytes;
}

class KesPasteboardReaderTest : public PasteboardTest {
protected:
    KesPasteboardReaderPtr reader = KesPasteboardReader::create(pasteboard);
};

TEST_F(KesPasteboardReaderTest, JoinsTheStringsOfEveryItem)
{
    pasteboard->writeFromOtherApp(
        {makeItem({{kPlain, "a"}}), makeItem({{kHtml, "<p>x</p>"}}), makeItem({{kPlain, "b"}})});
    // The HTML item has no plain text and adds no empty line, so three items give two joined
    // strings.
    EXPECT_EQ(reader->stringForType(kPlain), s("a\nb"));
    EXPECT_EQ(reader->itemCount(), 3u);
    EXPECT_EQ(reader->dataForType(kHtml), QByteArray("<p>x</p>"));
    EXPECT_FALSE(reader->dataForType(kRtf));
    EXPECT_FALSE(reader->stringForType(kRtf));
}

TEST_F(KesPasteboardReaderTest, ReadsNothingBeforeTheFirstSynchronize)
{
    pasteboard->writeFromOtherApp({makeItem({{kPlain, "a"}})});
    EXPECT_EQ(reader->itemCount(), 0u);
    EXPECT_FALSE(reader->dataForType(kPlain, 0));
    EXPECT_EQ(reader->synchronize(), 1u);
    EXPECT_EQ(reader->dataForType(kPlain, 0), QByteArray("a"));
    EXPECT_FALSE(reader->dataForType(kPlain, 1));
}

TEST_F(KesPasteboardReaderTest, MakesUtf8FromAnItemsOwnUtf16Text)
{
    // The plain UTF-16 type is read in machine order, whereas the external type is taken as
    // big-endian unless a mark says otherwise.
    const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    struct Case {
        const char *name;
        PasteboardItem item;
        std::optional<QByteArray> expected;
    };
    const QList<Case> cases = {
        {"machine order", makeItem({{kUtf16, utf16(s("h\u00e9"), little)}}), QByteArray("h\xc3\xa9")},
        {"external big-endian without a mark", makeItem({{kUtf16External, utf16(s("hi"), false)}}),
         QByteArray("hi")},
        {"external with a little-endian mark", makeItem({{kUtf16External, utf16(s("hi"), true, true)}}),
         QByteArray("hi")},
        {"external preferred",
         makeItem({{kUtf16, utf16(s("no"), little)}, {kUtf16External, utf16(s("yes"), false)}}),
         QByteArray("yes")},
        {"empty text", makeItem({{kUtf16, ""}}), QByteArray("")},
        {"odd byte count", makeItem({{kUtf16, "abc"}}), std::nullopt},
        {"lone surrogate", makeItem({{kUtf16, utf16(QString(QChar(0xD800)), little)}}), std::nullopt},
        {"no UTF-16 either", makeItem({{kHtml, "<p>x</p>"}}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard->writeFromOtherApp({c.item});
        reader->synchronize();
        EXPECT_EQ(reader->dataForType(kPlain, 0), c.expected);
    }
    // Empty text must come back as an empty string, not as the missing value that an undecodable
    // item gives.
    pasteboard->writeFromOtherApp({makeItem({{kUtf16, ""}})});
    EXPECT_EQ(reader->stringForType(kPlain), s(""));
}

TEST_F(KesPasteboardReaderTest, SkipsTranslatedFlavorsAndUndecodableItems)
{
    pasteboard->setTranslatedType(kUtf16);
    pasteboard->writeFromOtherApp({makeItem({{kUtf16, utf16(s("hi"), true)}})});
    reader->synchronize();
    EXPECT_FALSE(reader->dataForType(kPlain, 0));

    // FF cannot occur in UTF-8, so the first item is dropped without leaving a separator; the
    // second loses its leading EF BB BF mark.
    pasteboard->writeFromOtherApp(
        {makeItem({{kPlain, "\xff\xfe bad"}}), makeItem({{kPlain, "\xEF\xBB\xBFgood"}})});
    EXPECT_EQ(reader->stringForType(kPlain), s("good"));
}

TEST_F(KesPasteboardReaderTest, IsNoneWhenTheClipboardCannotBeUsed)
{
    pasteboard->setStatus(5);
    EXPECT_EQ(KesPasteboardReader::create(pasteboard), nullptr);
}

} // namespace
