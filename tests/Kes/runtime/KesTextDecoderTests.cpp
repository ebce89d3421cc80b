// TextDecoder: the Encoding standard's decoders for UTF-8, UTF-16LE and windows-1252 with their labels,
// U+FFFD per maximal subpart, fatal mode, streaming and the byte order mark; natively and in script.

#include "Kes/runtime/KesTextDecoder.h"

#include "ScriptGlobalsFixture.h"

#include <gtest/gtest.h>

using runtimetest::ScriptGlobalsFixture;
using Encoding = KesTextDecoder::Encoding;

namespace {

// Literal UTF-16 text as it is: QString::fromUtf16 would take a leading U+FEFF for a byte order mark.
QString u16(const char16_t *text)
{
    // The view measures the text up to its terminating null, so an expected text cannot contain
    // U+0000.
    return QStringView(text).toString();
}

// Spells text as four-digit hex code units, so that a failed comparison shows lone surrogates and
// replacement characters plainly: U+20AC gives "20ac", and a character outside the BMP gives its
// two surrogates as two groups.
QString hexUnits(const QString &text)
{
    QStringList units;
    for (const QChar c : text)
        units.append(QString::number(c.unicode(), 16).rightJustified(4, u'0'));
    return units.join(u' ');
}

// Feeds all the bytes to a fresh decoder in one call without streaming, with a leading byte order
// mark dropped. A decoder that returns no value becomes "<fatal>", so one string comparison covers
// both success and failure; no table row expects that text from real input.
QString decodeOnce(Encoding encoding, const QByteArray &bytes, bool fatal = false)
{
    KesTextDecoder decoder(encoding, fatal, false);
    const std::optional<QString> text = decoder.decode(bytes, false);
    return text ? *text : QStringLiteral("<fatal>");
}

} // namespace

// The number of U+FFFD in a row shows where one subpart ends. In e2 82 41 the first two bytes are
// a valid beginning of a three-byte sequence, so they give one U+FFFD together and the A survives.
// In e0 80 af the 80 may not follow e0, so no two bytes belong together and each gives its own.
TEST(KesTextDecoder, Utf8ReplacesEachMaximalSubpart)
{
    // These byte arrays end at the literal's terminating null, so a row here may not contain a
    // zero byte. Literals are split before letters such as A or b because a hex escape takes in
    // every hex digit that follows it: "\x98A" would be one escape.
    const struct {
        QByteArray bytes;
        const char16_t *expected;
    } cases[] = {
        {QByteArray("\xc3\x28"), u"\xfffd("},
        {QByteArray("\xc0\xaf"), u"\xfffd\xfffd"},
        {QByteArray("\xe0\x80\xaf"), u"\xfffd\xfffd\xfffd"},
        {QByteArray("\xed\xa0\x80"), u"\xfffd\xfffd\xfffd"},
        {QByteArray("\xf4\x90\x80\x80"), u"\xfffd\xfffd\xfffd\xfffd"},
        {QByteArray("\xf0\x9f\x98"
                    "A"),
         u"\xfffd"
         "A"},
        {QByteArray("\xe2\x82"
                    "A"),
         u"\xfffd"
         "A"},
        {QByteArray("\xf0\x9f\x98"), u"\xfffd"},
        {QByteArray("\xff\xfe"), u"\xfffd\xfffd"},
        {QByteArray("\x80"), u"\xfffd"},
        // The Unicode standard's own example of maximal subparts.
        {QByteArray("\x61\xf1\x80\x80\xe1\x80\xc2\x62\x80\x63\x80\xbf\x64"), u"a\xfffd\xfffd\xfffd"
                                                                             "b\xfffd"
                                                                             "c\xfffd\xfffd"
                                                                             "d"},
        {QByteArray("\xf0\x9f\x98\x80 \xe2\x82\xac"), u"\xd83d\xde00 \x20ac"},
        {QByteArray("\xef\xbf\xbf\xf4\x8f\xbf\xbf"), u"\xffff\xdbff\xdfff"},
    };
    for (const auto &c : cases) {
        // The input is traced as hex because most rows are not valid UTF-8 and would not print.
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        EXPECT_EQ(hexUnits(decodeOnce(Encoding::Utf8, c.bytes)), hexUnits(u16(c.expected)));
        // Fatal mode must fail for exactly the rows whose replacement text holds U+FFFD. This
        // derivation works only while no row encodes a real U+FFFD (ef bf bd), which is valid
        // input and must not fail.
        EXPECT_EQ(decodeOnce(Encoding::Utf8, c.bytes, true),
                  u16(c.expected).contains(u'\xfffd') ? QStringLiteral("<fatal>") : u16(c.expected));
    }
}

// Covers surrogates that pair or stay alone, an odd last byte, and the byte order mark in each
// encoding. In 00 d8 00 d8 00 dc the first unit d800 is followed by another high surrogate, so it
// alone becomes U+FFFD, while the second pairs with dc00.
TEST(KesTextDecoder, Utf16LEAndWindows1252)
{
    // Lengths are explicit where the bytes hold zeros: without the 4, "a\0\xac\x20" would end
    // after the a. With length 3, "a\0b" leaves half a unit, which becomes one U+FFFD at the end
    // of the input.
    const struct {
        Encoding encoding;
        QByteArray bytes;
        const char16_t *expected;
    } cases[] = {
        {Encoding::Utf16LE, QByteArray("a\0\xac\x20", 4), u"a\x20ac"},
        {Encoding::Utf16LE, QByteArray("\x3d\xd8\x00\xde", 4), u"\xd83d\xde00"},
        {Encoding::Utf16LE,
         QByteArray("\x00\xd8"
                    "b\0",
                    4),
         u"\xfffd"
         "b"},
        {Encoding::Utf16LE,
         QByteArray("\x00\xdc"
                    "b\0",
                    4),
         u"\xfffd"
         "b"},
        {Encoding::Utf16LE, QByteArray("\x00\xd8\x00\xd8\x00\xdc", 6), u"\xfffd\xd800\xdc00"},
        {Encoding::Utf16LE, QByteArray("a\0b", 3), u"a\xfffd"},
        {Encoding::Utf16LE,
         QByteArray("\xff\xfe"
                    "a\0",
                    4),
         u"a"},
        {Encoding::Windows1252, QByteArray("\x80\x9f\xe9\x81", 4), u"\x20ac\x0178\x00e9\x0081"},
        // No byte order mark in a single-byte encoding.
        {Encoding::Windows1252, QByteArray("\xef\xbb\xbf", 3), u"\x00ef\x00bb\x00bf"},
        {Encoding::Utf8,
         QByteArray("\xef\xbb\xbf\xef\xbb\xbf"
                    "a"),
         u"\xfeff"
         "a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        EXPECT_EQ(hexUnits(decodeOnce(c.encoding, c.bytes)), hexUnits(u16(c.expected)));
    }
    // With the third argument true the mark stays in the text as U+FEFF, where decodeOnce(), which
    // passes false, loses it.
    KesTextDecoder keeping(Encoding::Utf8, false, true);
    EXPECT_EQ(hexUnits(*keeping.decode(QByteArray("\xef\xbb\xbf"
                                                  "a"),
                                       false)),
              QStringLiteral("feff 0061"));
}

TEST(KesTextDecoder, StreamingKeepsAnIncompleteSequence)
{
    // The four bytes of U+1F600 cut at every place; each call with stream but the last.
    const QByteArray grin("\xf0\x9f\x98\x80");
    // The cut runs from 0 to 4, so the first or the second piece may be empty; neither may disturb
    // the sequence. The decoder is fatal, so a held-back prefix mistaken for an error would give
    // no value at all.
    for (int cut = 0; cut <= grin.size(); ++cut) {
        SCOPED_TRACE(cut);
        KesTextDecoder decoder(Encoding::Utf8, true, false);
        const std::optional<QString> first = decoder.decode(grin.left(cut), true);
        const std::optional<QString> second = decoder.decode(grin.mid(cut), false);
        // Both results are dereferenced below, so a failed decode has to leave the test here.
        ASSERT_TRUE(first && second);
        // Only the joined text is checked, since which call delivers it depends on the cut.
        EXPECT_EQ(hexUnits(*first + *second), QStringLiteral("d83d de00"));
    }
    // One decoder serves all the checks down to the UTF-16 ones, so each call without stream must
    // leave nothing behind for the next.
    KesTextDecoder decoder(Encoding::Utf8, false, false);
    EXPECT_EQ(*decoder.decode(QByteArray("\xe2\x82"), true), QString());
    // Without stream, the end of the input ends what is left: one U+FFFD, then the decoder is fresh.
    EXPECT_EQ(hexUnits(*decoder.decode(QByteArray(), false)), QStringLiteral("fffd"));
    // A lone ac is a stray continuation byte. Had e2 82 still been held from before, the three
    // bytes would have given U+20AC instead.
    EXPECT_EQ(*decoder.decode(QByteArray("\xac"), false), u16(u"\xfffd"));
    // The byte order mark is dropped once per stream, at its start only.
    EXPECT_EQ(*decoder.decode(QByteArray("\xef\xbb"), true), QString());
    // The bf completes the mark begun by ef bb in the call before, so the mark is recognised
    // across calls and gives no text. The second one follows an a and stays as U+FEFF.
    EXPECT_EQ(*decoder.decode(QByteArray("\xbf"
                                         "a\xef\xbb\xbf"),
                              true),
              u16(u"a\xfeff"));
    // Nothing is held back here, so ending the stream adds no U+FFFD.
    EXPECT_EQ(*decoder.decode(QByteArray(), false), QString());

    // The pieces 3d, d8 00 and de cut inside both code units. After the second call the decoder
    // must hold the high surrogate d83d as well as the single byte 00, until de completes de00.
    KesTextDecoder utf16(Encoding::Utf16LE, false, false);
    EXPECT_EQ(*utf16.decode(QByteArray("\x3d", 1), true), QString());
    EXPECT_EQ(*utf16.decode(QByteArray("\xd8\x00", 2), true), QString());
    EXPECT_EQ(hexUnits(*utf16.decode(QByteArray("\xde", 1), false)), QStringLiteral("d83d de00"));

    // A fatal error ends the stream: the next call starts afresh.
    KesTextDecoder fatal(Encoding::Utf8, true, false);
    // An incomplete sequence is no error while the stream goes on, even in fatal mode.
    EXPECT_EQ(*fatal.decode(QByteArray("\xe2\x82"), true), QString());
    EXPECT_FALSE(fatal.decode(QByteArray("A"), true));
    // This call fails only if the error above discarded e2 82: with them still held, ac would
    // complete a valid U+20AC.
    EXPECT_FALSE(fatal.decode(QByteArray("\xac"), false));
    EXPECT_EQ(fatal.decode(QByteArray("ok"), false), std::optional<QString>(QStringLiteral("ok")));
}

TEST(KesTextDecoder, LabelsNameTheirEncodings)
{
    const struct {
        const char *label;
        const char *name; // nullptr: not a label
    } cases[] = {
        {"utf-8", "utf-8"},
        {"UTF8", "utf-8"},
        {" \t\nunicode-1-1-utf-8\r\f", "utf-8"},
        {"x-unicode20utf8", "utf-8"},
        {"utf-16", "utf-16le"},
        {"UTF-16LE", "utf-16le"},
        {"ucs-2", "utf-16le"},
        {"unicodefeff", "utf-16le"},
        {"latin1", "windows-1252"},
        {"ISO-8859-1", "windows-1252"},
        {"ascii", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"cp1252", "windows-1252"},
        {"iso_8859-1:1987", "windows-1252"},
        {"utf-16be", nullptr},
        {"shift_jis", nullptr},
        {"utf 8", nullptr},
        {"", nullptr},
        // Only ASCII white space and ASCII case.
        {"\xc2\xa0utf-8", nullptr},
        {"\xc4\xb0so-8859-1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Through fromUtf8 the last two rows become U+00A0, a no-break space, and U+0130, a dotted
        // capital I. Trimming or case folding by Unicode rules could touch them, while label
        // matching may not.
        const std::optional<Encoding> encoding = KesTextDecoder::encodingForLabel(QString::fromUtf8(c.label));
        // A row without a name expects an empty optional, which must not be dereferenced below.
        if (!c.name) {
            EXPECT_FALSE(encoding);
            continue;
        }
        ASSERT_TRUE(encoding);
        EXPECT_EQ(KesTextDecoder::nameOf(*encoding), QString::fromUtf8(c.name));
    }
}

// Adds nothing to the fixture but a suite name of its own: GoogleTest does not let TEST and TEST_F
// share one suite name.
class KesTextDecoderScripts : public ScriptGlobalsFixture {};

TEST_F(KesTextDecoderScripts, TheGlobalDecodesBufferSourcesAsTheStandardSays)
{
    // The views check that offset and length count, not the whole buffer: the DataView covers c3
    // 28 and the subarray only 42. The streamed result starts with the bar because the first call
    // holds back e2 82. The Uint16Array is decoded from its bytes in memory, so the expected text
    // assumes a little-endian machine.
    EXPECT_EQ(
        resultJSON(runBody(QStringLiteral(
            "const d = new TextDecoder();"
            "const bytes = new Uint8Array([0x41, 0xc3, 0x28, 0xc0, 0xaf, 0x42]);"
            "const s = new TextDecoder('utf-8');"
            "const streamed = s.decode(new Uint8Array([0xe2, 0x82]), {stream: true}) + '|' +"
            "  s.decode(new Uint8Array([0xac]));"
            "const l = new TextDecoder(' Latin1 ', {fatal: true, ignoreBOM: true});"
            "return [d.encoding, d.fatal, d.ignoreBOM, d.decode(bytes), d.decode(bytes.buffer),"
            " d.decode(new DataView(bytes.buffer, 1, 2)), d.decode(bytes.subarray(5)), d.decode(), streamed,"
            " l.encoding, l.fatal, l.ignoreBOM, l.decode(new Uint8Array([0x80, 0xe9])),"
            " new TextDecoder('utf-16le').decode(new Uint16Array([0x20ac, 0xd800])),"
            " Object.getOwnPropertyDescriptor(globalThis, 'TextDecoder').enumerable];"))),
        u16(u"[\"utf-8\",false,false,\"A\xfffd(\xfffd\xfffd"
            u"B\",\"A\xfffd(\xfffd\xfffd"
            u"B\",\"\xfffd(\",\"B\",\"\",\"|\x20ac\",\"windows-1252\",true,true,"
            u"\"\x20ac\xe9\",\"\x20ac\xfffd\",false]"));

    const struct {
        const char *expression, *thrown;
    } refusals[] = {
        {"new TextDecoder('utf-8', {fatal: true}).decode(new Uint8Array([0xc3, 0x28]))",
         "TypeError: TextDecoder: the data is not valid utf-8"},
        {"new TextDecoder('utf-16le', {fatal: true}).decode(new Uint8Array([0x41]))",
         "TypeError: TextDecoder: the data is not valid utf-16le"},
        {"new TextDecoder('klingon')",
         "RangeError: TextDecoder: 'klingon' is not a supported encoding label"},
        {"new TextDecoder().decode('text')",
         "TypeError: TextDecoder: decode() takes an ArrayBuffer, a typed array or a DataView"},
        {"TextDecoder.prototype.decode.call({}, new Uint8Array(1))", "TypeError"},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.expression);
        // The result is cut to the length of the expected text, so a row states how the error must
        // begin. The last row can therefore name just the error type and leave the wording open; a
        // script that does not throw returns 'no throw' and matches no row.
        EXPECT_EQ(resultText(runBody(QStringLiteral("try { %1; return 'no throw'; } catch (e) {"
                                                    " return e.name + (e.message ? ': ' : '') + e.message; }")
                                         .arg(QString::fromUtf8(r.expression))))
                      .left(qstrlen(r.thrown)),
                  QString::fromUtf8(r.thrown));
    }
}
