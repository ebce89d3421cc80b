/*
 * Evaluates script snippets against the `util` global of the fixture's context and compares the
 * outcome, as text, as JSON or as the message of a thrown error, with fixed expectations. SetUp
 * first installs three small script helpers, so binary data enters and leaves the snippets as
 * plain text or hex. Because the byte helper is itself built from the Base64 functions, a break
 * there also shows up in the digest and HMAC checks. One check calls KesExtensionUtils straight
 * from C++, without going through a script.
 */
#include "Kes/runtime/KesExtensionUtils.h"

#include "ScriptGlobalsFixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using runtimetest::ScriptGlobalsFixture;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Helpers defined in the fixture's context: bytes of a text, hex of bytes, bytes of hex.
const char *kHelpers = R"(
    globalThis.bytes = (t) => util.base64Decode(util.base64Encode(t), { bytes: true }),
    globalThis.hex = (u) => Array.from(u, (b) => b.toString(16).padStart(2, '0')).join(''),
    globalThis.unhex = (h) => new Uint8Array(h.match(/../g).map((x) => parseInt(x, 16))),
    0)";

class KesExtensionUtilsTests : public ScriptGlobalsFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, since evaluate needs the context it prepares.
        ScriptGlobalsFixture::SetUp();
        // The helper script is one comma expression that ends in 0, so evaluating it yields a
        // plain number instead of the last function assigned.
        evaluate(s(kHelpers));
    }
    // Gives the script's own string form of a result, so a boolean compares as "true", a number as
    // "32" and a missing value as "undefined". A null reference becomes an empty string.
    QString text(const QString &expression)
    {
        const std::shared_ptr<KesJSRef> value = evaluate(expression);
        // The value is converted on the JS queue and only the finished QString leaves it.
        return KesJSQueues::runSyncOnJSQueue([&] { return value ? value->value().toString() : QString(); });
    }
};

} // namespace

TEST_F(KesExtensionUtilsTests, DigestsAndHmacMatchPublishedVectors)
{
    // Each digest is that of the three bytes of 'abc', written as lower-case hex because the hex
    // helper prints two lower-case digits per byte.
    const struct {
        const char *algorithm;
        const char *abc;
    } digests[] = {
        {"md5", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha224", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha384",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {"sha512",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto &d : digests) {
        SCOPED_TRACE(d.algorithm);
        EXPECT_EQ(text(QStringLiteral("hex(util.hash(bytes('abc'), '%1'))").arg(s(d.algorithm))), s(d.abc));
    }
    // RFC 4231 test cases 1 and 2.
    const struct {
        const char *algorithm;
        // Keys are given in hex because they need not be printable: the first is the byte 0x0b
        // repeated 20 times.
        const char *keyHex;
        const char *data;
        const char *mac;
    } macs[] = {
        {"sha224", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
         "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
        {"sha256", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"sha384", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
        {"sha512", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9"
         "d91"
         "4eeb61f1702e696c203a126854"},
        {"sha256", "4a656665", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    };
    for (const auto &m : macs) {
        // Traced by the expected code rather than the algorithm, because sha256 occurs in two rows
        // and its name would not tell them apart.
        SCOPED_TRACE(m.mac);
        // The arg overload with several strings substitutes them in one pass, so text inserted for
        // %1 is not searched again for %2 or %3.
        EXPECT_EQ(text(QStringLiteral("hex(util.hmac(bytes('%1'), unhex('%2'), '%3'))")
                           .arg(s(m.data), s(m.keyHex), s(m.algorithm))),
                  s(m.mac));
    }
    // Without the hex helper the result is the raw array: 32 bytes for SHA-256, whatever the input
    // length.
    EXPECT_EQ(text(s("util.hash(new Uint8Array(3), 'sha256').length")), s("32"));
    // An empty key is accepted; SHA-1 gives 20 bytes, hence 40 hex digits. The key is built
    // directly because unhex('') would throw: match returns null when it finds no pair.
    EXPECT_EQ(text(s("hex(util.hmac(bytes('x'), new Uint8Array(0), 'sha1')).length")), s("40"));

    // Each row spoils one argument and leaves the others valid, so the message can only come from
    // that argument. Algorithm names are case-sensitive ('SHA256' is refused where 'sha256'
    // works), and a typed array of another element type is refused just like a string.
    const struct {
        const char *expression;
        const char *message;
    } refusals[] = {
        {"util.hash(bytes('a'), 'SHA256')", "hash: Invalid algorithm"},
        {"util.hash('abc', 'sha256')", "hash: Expected a Uint8Array for data"},
        {"util.hash(new Uint16Array(2), 'sha256')", "hash: Expected a Uint8Array for data"},
        {"util.hmac('data', bytes('k'), 'sha256')", "hmac: Expected a Uint8Array for data"},
        {"util.hmac(bytes('d'), 'key', 'sha256')", "hmac: Expected a Uint8Array for key"},
        {"util.hmac(bytes('d'), bytes('k'), 'sha999')", "hmac: Invalid algorithm"},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.expression);
        EXPECT_EQ(thrown(s(r.expression)), s(r.message));
    }
}

TEST_F(KesExtensionUtilsTests, Base64WithItsOptions)
{
    EXPECT_EQ(text(s("util.base64Encode('hi')")), s("aGk="));
    EXPECT_EQ(text(s("util.base64Encode('hi', { trimmed: true })")), s("aGk"));
    // A truthy value is not enough for `trimmed`: the string 'yes' leaves the padding in place.
    // `urlSafe` is looser, as the number 1 turns it on in the check further down.
    EXPECT_EQ(text(s("util.base64Encode('hi', { trimmed: 'yes' })")), s("aGk="));
    // These two bytes are chosen to hit both characters that differ between the alphabets: 0xfb
    // 0xff splits into the six-bit groups 62, 63 and 60, which are '+', '/' and '8'. The URL-safe
    // form turns the first two into '-' and '_'.
    EXPECT_EQ(text(s("util.base64Encode(new Uint8Array([0xfb, 0xff]))")), s("+/8="));
    EXPECT_EQ(text(s("util.base64Encode(new Uint8Array([0xfb, 0xff]), { urlSafe: 1, trimmed: true })")),
              s("-_8"));
    // Decoding takes input without its padding, so a trimmed encoding can be read back.
    EXPECT_EQ(text(s("util.base64Decode('aGk')")), s("hi"));
    // No option names the URL-safe alphabet when decoding; '-' and '_' are understood as they
    // come.
    EXPECT_EQ(text(s("util.base64Decode('-_8', { bytes: true }) instanceof Uint8Array")), s("true"));
    EXPECT_EQ(text(s("hex(util.base64Decode('-_8', { bytes: true }))")), s("fbff"));
    // The doubled backslash reaches the script as the escape \n, so the input holds a real line
    // break, which decoding skips.
    EXPECT_EQ(text(s("util.base64Decode('aG\\nk=')")), s("hi"));
    EXPECT_EQ(text(s("util.base64Decode(util.base64Encode('caf\u00e9 \u65e5'))")), s("caf\u00e9 \u65e5"));
    EXPECT_EQ(thrown(s("util.base64Encode(42)")), s("base64Encode: Expected a string or Uint8Array param"));
    EXPECT_EQ(thrown(s("util.base64Decode(42)")), s("base64Decode: Expected a string param"));
    // '/w==' is valid Base64 for the single byte 0xff, which can't occur in UTF-8. It fails only
    // because text was asked for, hence a message different from the one for malformed Base64.
    EXPECT_EQ(thrown(s("util.base64Decode('/w==')")), s("base64Decode: Not UTF-8 data"));
    // A lone character carries six bits, too few for one byte, so no padding could complete it.
    EXPECT_EQ(thrown(s("util.base64Decode('a')")), s("base64Decode: Not Base64-encoded"));
}

TEST_F(KesExtensionUtilsTests, RandomValuesWithinTheirLimits)
{
    // The limit counts bytes, not elements, and is inclusive: 16384 elements of 4 bytes are
    // exactly 65536, while one more element makes 65540 and is refused.
    EXPECT_EQ(thrown(s("util.getRandomValues(new Uint32Array(16384))")), s("no throw"));
    EXPECT_EQ(thrown(s("util.getRandomValues(new Uint32Array(16385))")),
              s("getRandomValues: The array's byteLength exceeds 65536"));
    EXPECT_EQ(thrown(s("util.getRandomValues(5)")),
              s("getRandomValues: The supplied value is not an object"));
    EXPECT_EQ(thrown(s("util.getRandomValues({})")),
              s("getRandomValues: The supplied value is not a TypedArray"));
    // A bare ArrayBuffer is an object but not a view, so it gets the TypedArray message and not
    // the "not an object" one.
    EXPECT_EQ(thrown(s("util.getRandomValues(new ArrayBuffer(4))")),
              s("getRandomValues: The supplied value is not a TypedArray"));
    // A view in the middle of a larger buffer: only its own bytes change.
    EXPECT_EQ(
        text(s("(() => { const b = new ArrayBuffer(64); const v = new Uint8Array(b, 16, 32);"
               "let changed = false; for (let i = 0; i < 4 && !changed; ++i) { util.getRandomValues(v);"
               "changed = v.some((x) => x !== 0); }"
               "const all = new Uint8Array(b); return changed && all.slice(0, 16).every((x) => x === 0) &&"
               "all.slice(48).every((x) => x === 0); })()")),
        s("true"));
    EXPECT_EQ(text(s("util.getRandomValues(new Float64Array(2))")), s("undefined"));

    // The bound is the largest value returned, not one past it, so a bound of 0 leaves 0 as the
    // sole answer.
    EXPECT_EQ(text(s("(() => { for (let i = 0; i < 200; ++i) if (util.randomUniform(0) !== 0) return 'bad';"
                     "return 'ok'; })()")),
              s("ok"));
    // With an inclusive bound of 1 both 0 and 1 must turn up. Missing either in 200 fair draws has
    // a chance of about 2 to the power of -199, so the check is stable although it is random.
    EXPECT_EQ(
        text(s(
            "(() => { const seen = new Set(); for (let i = 0; i < 200; ++i) seen.add(util.randomUniform(1));"
            "return [...seen].sort().join(','); })()")),
        s("0,1"));
    // The whole 32-bit range: the range size does not fit 32 bits, the call must still answer.
    EXPECT_EQ(
        text(
            s("(() => { for (let i = 0; i < 200; ++i) { const v = util.randomUniform(4294967295);"
              "if (!Number.isInteger(v) || v < 0 || v > 4294967295) return 'bad ' + v; } return 'ok'; })()")),
        s("ok"));
    // The set drops repeats, so its size is the number of distinct draws. A range size that
    // wrapped to 0 or 1 could show up here as a handful of values.
    std::set<quint32> words;
    for (int i = 0; i < 64; ++i)
        words.insert(KesExtensionUtils::randomUniform(4294967295u).value());
    // At least 61 of the 64 draws must differ, which leaves room for three repeats; even one is
    // very unlikely over 32 bits.
    EXPECT_GT(words.size(), 60u);
    // The fixed 4 is the version digit of a random UUID, and the group starting with 8, 9, a or b
    // holds its variant bits.
    EXPECT_TRUE(QRegularExpression(s("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(text(s("util.randomUuid()")))
                    .hasMatch());
}

TEST_F(KesExtensionUtilsTests, QueriesConstantsAndFacts)
{
    // Keys come out sorted, not in the order written. The number 5 is dropped because it is no
    // string, while the empty string stays as "e=". A space becomes %20 rather than '+', and the
    // accented letter is escaped as its two UTF-8 bytes.
    EXPECT_EQ(text(s("util.buildQuery({ q: 'a b&c', n: 5, e: '' , z: '\u00e9' })")),
              s("e=&q=a%20b%26c&z=%C3%A9"));
    EXPECT_EQ(thrown(s("util.buildQuery('x')")), s("buildQuery: Params must be object"));
    EXPECT_EQ(json(s("util.parseQuery('')")), s("{}"));
    EXPECT_EQ(json(s("util.parseQuery('a=1&b=two%20words')")), s("{\"a\":\"1\",\"b\":\"two words\"}"));
    // The value contains both separators, so the round trip holds only if building escapes them
    // and parsing splits before it unescapes.
    EXPECT_EQ(json(s("util.parseQuery(util.buildQuery({ k: 'v=1&w' }))")), s("{\"k\":\"v=1&w\"}"));

    EXPECT_EQ(json(s("util.constant")), json(s("util.Constant")));
    // Pins the size of the table: adding or removing a constant means changing this number too.
    EXPECT_EQ(text(s("Object.keys(util.constant).length")), s("51"));
    EXPECT_EQ(json(s("[util.constant.KEY_RETURN, util.constant.KEY_TAB, util.constant.KEY_F1, "
                     "util.constant.KEY_F20, util.constant.KEY_UPARROW, util.constant.MODIFIER_COMMAND]")),
              s("[36,48,122,90,126,1048576]"));

    // Only the names and types of the locale and time zone facts are checked, since their values
    // depend on the machine. Sorting makes the order of the properties irrelevant.
    EXPECT_EQ(json(s("Object.keys(util.localeInfo).sort()")),
              s("[\"currencyCode\",\"currencySymbol\",\"decimalSeparator\",\"groupingSeparator\","
                "\"languageCode\",\"localeIdentifier\",\"regionCode\"]"));
    EXPECT_EQ(text(s("Object.values(util.localeInfo).every((v) => typeof v === 'string')")), s("true"));
    EXPECT_EQ(
        json(
            s("[typeof util.timeZoneInfo.identifier, typeof util.timeZoneInfo.abbreviation, "
              "Number.isInteger(util.timeZoneInfo.secondsOffset), typeof util.timeZoneInfo.daylightSaving]")),
        s("[\"string\",\"string\",true,\"boolean\"]"));
    EXPECT_EQ(text(s("util.localize('Copy')")), s("Copy"));
}

// The script's rot13 keeps the case bits with `& 96` and works on the letter number from `& 31`.
// For 'a' that is 1, so (1 + 12) % 26 + 1 gives 14, an 'n'; for 'n' it is 14, so 26 % 26 + 1 gives
// 1, back to 'a'. Digits, '+', '/' and '=' stay as they are.
TEST_F(KesExtensionUtilsTests, ClarifyDecodesItsOwnFormOnly)
{
    // The inverse of clarify: JSON, Base64, then rot13 (its own inverse).
    const QString encoded = text(
        s("util.base64Encode(JSON.stringify({ a: [1, 'b'] })).replace(/[a-z]/gi, (c) => String.fromCharCode("
          "(c.charCodeAt(0) & 96) + ((c.charCodeAt(0) & 31) + 12) % 26 + 1))"));
    // Stops here if the encoding script failed, so that clarify isn't blamed for an empty input.
    ASSERT_FALSE(encoded.isEmpty());
    EXPECT_EQ(json(QStringLiteral("util.clarify('%1')").arg(encoded)), s("{\"a\":[1,\"b\"]}"));
    EXPECT_EQ(thrown(s("util.clarify('not base64 at all!')")), s("clarify: Error decoding input"));
    // This input was never put through rot13: '42' encodes to "NDI=", which clarify turns into
    // "AQV=". That is still valid Base64, but its bytes 0x01 0x05 are no JSON.
    EXPECT_EQ(thrown(s("util.clarify(util.base64Encode('42'))")), s("clarify: Error decoding input"));
}
