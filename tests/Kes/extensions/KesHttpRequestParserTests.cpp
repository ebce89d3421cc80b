/*
 * Exercises an incremental HTTP/1.x request parser and the request object it yields. Bytes go in
 * through append(), the state tells whether a request is complete, unfinished or failed, and
 * takeRequest() hands out a complete one and moves on to the bytes buffered behind it. The parser
 * tests share the limits of smallLimits(). The KesHttpRequest tests at the end fill the request by
 * hand and need no parser.
 */
#include "Kes/extensions/KesHttpRequestParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using State = KesHttpRequestParser::State;
using Failure = KesHttpRequestParser::Failure;

// Limits low enough to cross with short test data. Other tests count on these numbers: a change
// here has to be matched in the Content-Length values 32 and 33, the five fields of TooManyFields
// and the 300 bytes of kLongValue.
KesHttpLimits smallLimits()
{
    KesHttpLimits limits;
    limits.maxHeaderBytes = 256;
    limits.maxHeaderFields = 4;
    limits.maxBodyBytes = 32;
    return limits;
}

// Feeds the bytes at once and one by one; both must end the same way.
struct Outcome {
    State state;
    Failure failure;
    KesHttpRequest request;
};

Outcome parse(const QByteArray &bytes, bool byteByByte, KesHttpLimits limits = smallLimits())
{
    KesHttpRequestParser parser(limits);
    if (byteByByte) {
        // The view points at c, which is gone after this round, so the parser has to copy what it
        // wants to keep.
        for (const char c : bytes)
            parser.append(QByteArrayView(&c, 1));
    } else {
        parser.append(bytes);
    }
    // State and failure are recorded first because takeRequest() moves the parser on to whatever
    // follows the request, which may change its state.
    Outcome outcome{parser.state(), parser.failure(), {}};
    if (parser.state() == State::Complete)
        outcome.request = parser.takeRequest();
    return outcome;
}

TEST(KesHttpRequestParser, ParsesARequestWhateverTheBytesArriveIn)
{
    // One request packs several rules together: a blank line before the request line is skipped,
    // field names come out in canonical case, spaces and tabs around a value are dropped, and the
    // body is the 5 bytes announced.
    const QByteArray bytes =
        "\r\nPOST /icon/a?x=1 HTTP/1.1\r\nhost: localhost:1\r\nx-MIXED-case:  padded value \t\r\n"
        "content-length: 5\r\n\r\nhello";
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "byte by byte" : "at once");
        const Outcome outcome = parse(bytes, byteByByte);
        ASSERT_EQ(outcome.state, State::Complete);
        EXPECT_EQ(outcome.request.method, "POST");
        EXPECT_EQ(outcome.request.target, "/icon/a?x=1");
        EXPECT_EQ(outcome.request.minorVersion, 1);
        // Stops the test on a wrong count, since at(0) and at(1) below need those fields to exist.
        ASSERT_EQ(outcome.request.fields.size(), 3);
        EXPECT_EQ(outcome.request.fields.at(0).first, "Host");
        EXPECT_EQ(outcome.request.fields.at(1),
                  std::make_pair(QByteArray("X-Mixed-Case"), QByteArray("padded value")));
        EXPECT_EQ(outcome.request.body, "hello");
    }
}

TEST(KesHttpRequestParser, WaitsForTheHeaderEndAndTheWholeBody)
{
    KesHttpRequestParser parser(smallLimits());
    EXPECT_EQ(parser.append("GET / HTTP/1.1\r\nHost: a\r\n"), State::NeedsMoreData);
    EXPECT_TRUE(parser.hasPendingBytes());
    EXPECT_FALSE(parser.isReadingBody());

    KesHttpRequestParser withBody(smallLimits());
    // The header is complete and announces 4 bytes, but 2 have come. pendingRequest() already
    // shows the method at this point, before the body is whole.
    EXPECT_EQ(withBody.append("PUT / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab"), State::NeedsMoreData);
    EXPECT_TRUE(withBody.isReadingBody());
    EXPECT_EQ(withBody.pendingRequest().method, "PUT");
    EXPECT_EQ(withBody.append("cd"), State::Complete);
    EXPECT_EQ(withBody.takeRequest().body, "abcd");

    // Bare LF line ends are accepted as well; a request without "Content-Length" has no body.
    KesHttpRequestParser bareLf(smallLimits());
    EXPECT_EQ(bareLf.append("GET / HTTP/1.0\nHost: a\n\n"), State::Complete);
    const KesHttpRequest request = bareLf.takeRequest();
    EXPECT_EQ(request.minorVersion, 0);
    EXPECT_TRUE(request.body.isEmpty());
}

TEST(KesHttpRequestParser, KeepsTheBytesOfFollowingRequests)
{
    KesHttpRequestParser parser(smallLimits());
    // One append carries two whole requests and the start of a third. Taking /1 makes the parser
    // go through the bytes it kept, so it is Complete again for /2 without another append();
    // taking /2 leaves the unfinished /3.
    ASSERT_EQ(parser.append("POST /1 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                            "GET /2 HTTP/1.1\r\n\r\n\r\nGET /3 HT"),
              State::Complete);
    EXPECT_EQ(parser.takeRequest().target, "/1");
    ASSERT_EQ(parser.state(), State::Complete);
    EXPECT_EQ(parser.takeRequest().target, "/2");
    // The blank line between requests is skipped; the third is under way.
    EXPECT_EQ(parser.state(), State::NeedsMoreData);
    EXPECT_TRUE(parser.hasPendingBytes());
    EXPECT_EQ(parser.append("TP/1.1\r\n\r\n"), State::Complete);
    EXPECT_EQ(parser.takeRequest().target, "/3");
    EXPECT_FALSE(parser.hasPendingBytes());
    // Blank lines alone begin no request.
    EXPECT_EQ(parser.append("\r\n\r\n"), State::NeedsMoreData);
    EXPECT_FALSE(parser.hasPendingBytes());
}

struct FailureCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char *name;
    QByteArray bytes;
    Failure failure;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it the struct would be shown as raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class KesHttpRequestParserFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(KesHttpRequestParserFailure, FailsAndIgnoresWhatFollows)
{
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "byte by byte" : "at once");
        KesHttpRequestParser parser(smallLimits());
        if (byteByByte) {
            for (const char c : GetParam().bytes)
                parser.append(QByteArrayView(&c, 1));
        } else {
            parser.append(GetParam().bytes);
        }
        EXPECT_EQ(parser.state(), State::Failed);
        EXPECT_EQ(parser.failure(), GetParam().failure);
        // Failure is final: a well-formed request does not revive the parser, and its bytes are
        // not held either.
        EXPECT_EQ(parser.append("GET / HTTP/1.1\r\n\r\n"), State::Failed);
        EXPECT_FALSE(parser.hasPendingBytes());
    }
}

const QByteArray kLongValue(300, 'a');

// Close cases keep the failure kinds apart. A Content-Length of 33 is one over the limit and fails
// on the number alone, with no body sent. The length in HugeLength does not fit 64 bits, yet it
// must end as BodyTooLarge and not as Malformed like abc or -1. ControlInValue appends its zero
// byte as a char, because a literal turned into a QByteArray would end there.
INSTANTIATE_TEST_SUITE_P(
    Cases, KesHttpRequestParserFailure,
    ::testing::Values(
        FailureCase{"NotHttp", "\x16\x03\x01\x02\r\n\r\n", Failure::Malformed},
        FailureCase{"NoVersion", "GET /\r\n\r\n", Failure::Malformed},
        FailureCase{"OtherVersion", "GET / HTTP/2.0\r\n\r\n", Failure::Malformed},
        FailureCase{"DoubleSpace", "GET  / HTTP/1.1\r\n\r\n", Failure::Malformed},
        FailureCase{"SpaceInTarget", "GET /a b HTTP/1.1\r\n\r\n", Failure::Malformed},
        FailureCase{"BadMethod", "G(T / HTTP/1.1\r\n\r\n", Failure::Malformed},
        FailureCase{"BareCarriageReturn", "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", Failure::Malformed},
        FailureCase{"FoldedLine", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", Failure::Malformed},
        FailureCase{"SpaceBeforeColon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", Failure::Malformed},
        FailureCase{"NoColon", "GET / HTTP/1.1\r\nHost\r\n\r\n", Failure::Malformed},
        FailureCase{"ControlInValue", QByteArray("GET / HTTP/1.1\r\nA: b") + '\0' + "c\r\n\r\n",
                    Failure::Malformed},
        FailureCase{"TwoHosts", "GET / HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n", Failure::Malformed},
        FailureCase{"LengthNotANumber", "GET / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", Failure::Malformed},
        FailureCase{"NegativeLength", "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Failure::Malformed},
        FailureCase{"ConflictingLengths", "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
                    Failure::Malformed},
        FailureCase{"ConflictingLengthList", "GET / HTTP/1.1\r\nContent-Length: 1, 2\r\n\r\n",
                    Failure::Malformed},
        FailureCase{"LongLineWithoutEnd", "GET /" + kLongValue, Failure::HeaderTooLarge},
        FailureCase{"LongHeader", "GET / HTTP/1.1\r\nA: " + kLongValue + "\r\n\r\n", Failure::HeaderTooLarge},
        FailureCase{"CarriageReturnsOnly", QByteArray(300, '\r'), Failure::HeaderTooLarge},
        FailureCase{"TooManyFields", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n",
                    Failure::HeaderTooLarge},
        FailureCase{"BodyTooLarge", "POST / HTTP/1.1\r\nContent-Length: 33\r\n\r\n", Failure::BodyTooLarge},
        FailureCase{"HugeLength", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999999\r\n\r\n",
                    Failure::BodyTooLarge},
        FailureCase{"Chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                    Failure::UnsupportedTransferCoding}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST(KesHttpRequestParser, LimitsAreInclusive)
{
    const QByteArray start = "GET / HTTP/1.1\r\nA: ";
    const QByteArray end = "\r\n\r\n";
    // start has 19 bytes and end has 4, so 233 letters fill the header to exactly 256, the closing
    // blank line included.
    const QByteArray exact =
        start + QByteArray(smallLimits().maxHeaderBytes - start.size() - end.size(), 'a') + end;
    ASSERT_EQ(exact.size(), smallLimits().maxHeaderBytes);
    EXPECT_EQ(parse(exact, false).state, State::Complete);
    EXPECT_EQ(parse(exact, true).state, State::Complete);
    // One more byte in front makes 257. The method aGET is still a valid token, so size is the one
    // reason to fail.
    EXPECT_EQ(parse("a" + exact, false).failure, Failure::HeaderTooLarge);

    const QByteArray body(smallLimits().maxBodyBytes, 'b');
    const Outcome full = parse("POST / HTTP/1.1\r\nContent-Length: 32\r\n\r\n" + body, false);
    ASSERT_EQ(full.state, State::Complete);
    EXPECT_EQ(full.request.body, body);
    // Equal repeated lengths are one framing, not a conflict.
    EXPECT_EQ(parse("POST / HTTP/1.1\r\nContent-Length: 2, 2\r\nContent-Length: 02\r\n\r\nab", false).state,
              State::Complete);
}

TEST(KesHttpRequest, ReadsHeadersWithoutRegardToCase)
{
    KesHttpRequest request;
    // The two Accept fields have another between them, so joining must not depend on their being
    // neighbours.
    request.fields = {{"Accept", "a"}, {"X-Empty", ""}, {"Accept", "b"}};
    EXPECT_EQ(request.headerValue("accept"), "a, b");
    // An empty header and an absent one differ by isNull() alone; isEmpty() is true for both.
    EXPECT_FALSE(request.headerValue("X-Empty").isNull());
    EXPECT_TRUE(request.headerValue("Missing").isNull());
    EXPECT_EQ(request.headerDictionary(), (QVariantMap{{QStringLiteral("Accept"), QStringLiteral("a, b")},
                                                       {QStringLiteral("X-Empty"), QString()}}));

    const std::vector<std::pair<QByteArray, QByteArray>> names = {
        {"content-length", "Content-Length"}, {"ORIGIN", "Origin"}, {"x--y", "X--Y"}, {"a1-b2", "A1-B2"}};
    for (const auto &[name, canonical] : names)
        EXPECT_EQ(KesHttpRequest::canonicalHeaderName(name), canonical) << name.constData();
}

TEST(KesHttpRequest, DecidesWhetherTheConnectionEnds)
{
    struct Case {
        int minorVersion;
        QByteArray connection;
        bool close;
    };
    // HTTP/1.1 stays open unless close is listed, while HTTP/1.0 closes unless keep-alive is.
    // Whole list entries are compared without regard to case, so "Keep-Alive, CLOSE" closes and
    // "closed" does not.
    const std::vector<Case> cases = {
        {1, {}, false}, {1, "close", true},       {1, "Keep-Alive, CLOSE", true}, {1, "closed", false},
        {0, {}, true},  {0, "keep-alive", false}, {0, "Keep-Alive", false},       {0, "upgrade", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.connection.constData());
        KesHttpRequest request;
        request.minorVersion = c.minorVersion;
        if (!c.connection.isNull())
            request.fields.append({"Connection", c.connection});
        EXPECT_EQ(request.wantsClose(), c.close) << "HTTP/1." << c.minorVersion;
    }
}

TEST(KesHttpRequest, FormsTheAbsoluteUrl)
{
    struct Case {
        QByteArray target;
        QByteArray host; // null: no Host header
        int minorVersion;
        QString url; // empty: invalid
    };
    // An absolute target brings its own host and wins over the Host header, so evil.example comes
    // back even beside Host: localhost; url() forms the address without judging the name. User
    // info, a path or a bad port in the host, and a scheme other than http make it invalid.
    const std::vector<Case> cases = {
        {"/icon/abc?x=1", "localhost:58906", 1, QStringLiteral("http://localhost:58906/icon/abc?x=1")},
        {"/", "[::1]:80", 1, QStringLiteral("http://[::1]:80/")},
        {"/a%20b", "LocalHost", 1, QStringLiteral("http://localhost/a%20b")},
        {"/", {}, 0, QStringLiteral("http://127.0.0.1:9/")},
        {"/", {}, 1, {}},
        {"/", "", 1, {}},
        {"/", "user@localhost", 1, {}},
        {"/", "localhost/x", 1, {}},
        {"/", "localhost:notaport", 1, {}},
        {"http://evil.example/health", "localhost", 1, QStringLiteral("http://evil.example/health")},
        {"HTTP://localhost:1/x", {}, 1, QStringLiteral("http://localhost:1/x")},
        {"http://user@localhost/", "localhost", 1, {}},
        {"ftp://localhost/", "localhost", 1, {}},
        {"*", "localhost", 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.constData());
        SCOPED_TRACE(c.host.constData());
        KesHttpRequest request;
        request.target = c.target;
        request.minorVersion = c.minorVersion;
        // The test is isNull() and not isEmpty() because the case with "" must carry an empty Host
        // header, while those with {} carry none.
        if (!c.host.isNull())
            request.fields.append({"Host", c.host});
        const QUrl url = request.url("127.0.0.1:9");
        if (c.url.isEmpty())
            EXPECT_FALSE(url.isValid()) << url.toString().toStdString();
        else
            EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.url);
    }
}

} // namespace
