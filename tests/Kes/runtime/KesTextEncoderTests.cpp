// TextEncoder: UTF-8 bytes of scripts' UTF-16 strings, lone surrogates as U+FFFD, natively and in script.

#include "Kes/runtime/KesTextEncoder.h"

#include "ScriptGlobalsFixture.h"

#include <gtest/gtest.h>

using runtimetest::ScriptGlobalsFixture;

namespace {

// Literal UTF-16 text as it is: QString::fromUtf16 would take a leading U+FEFF for a byte order mark.
QString u16(const char16_t *text)
{
    return QStringView(text).toString();
}

} // namespace

TEST(KesTextEncoder, EncodesUtf8AndReplacesLoneSurrogates)
{
    const struct {
        const char16_t *text;
        QByteArray expected;
    } cases[] = {
        {u"", QByteArray()},
        {u"a\u00e9\u20ac", QByteArray("a\xc3\xa9\xe2\x82\xac")},
        {u"\U0001F600", QByteArray("\xf0\x9f\x98\x80")},
        {u"a\xd800"
         u"b",
         QByteArray("a\xef\xbf\xbd"
                    "b")},
        {u"a\xdc00"
         u"b",
         QByteArray("a\xef\xbf\xbd"
                    "b")},
        // A low surrogate before its high one is two lone ones; a high one at the end is lone too.
        {u"\xdc00\xd800", QByteArray("\xef\xbf\xbd\xef\xbf\xbd")},
        {u"x\xdbff", QByteArray("x\xef\xbf\xbd")},
    };
    for (const auto &c : cases) {
        const QString text = u16(c.text);
        SCOPED_TRACE(text.toUtf8().toHex(' ').toStdString());
        EXPECT_EQ(KesTextEncoder::encode(text).toHex(' '), c.expected.toHex(' '));
    }
}

class KesTextEncoderScripts : public ScriptGlobalsFixture {};

TEST_F(KesTextEncoderScripts, TheGlobalEncodesAsTheStandardSays)
{
    EXPECT_EQ(resultJSON(runBody(QStringLiteral(
                  "const e = new TextEncoder();"
                  "return [e.encoding, Array.from(e.encode('a\\ud800b')), Array.from(e.encode('a\\udc00b')),"
                  " Array.from(e.encode()), Array.from(e.encode(null)), e.encode('x') instanceof Uint8Array,"
                  " Object.getOwnPropertyDescriptor(globalThis, 'TextEncoder').enumerable];"))),
              QStringLiteral(
                  "[\"utf-8\",[97,239,191,189,98],[97,239,191,189,98],[],[110,117,108,108],true,false]"));
    EXPECT_NE(thrown(QStringLiteral("new TextEncoder().encode(Symbol('s'))")), QStringLiteral("no throw"));
}
