/*
 * Drives XMLHttpRequest from scripts against HTTP servers on the loopback interface and checks
 * what the handlers log, what the server received and what the debug output shows. A script
 * template opens, sets up and sends one request, and settles its promise in onloadend, so result
 * and log are complete when they are read. The script's global `log`, the server's request list
 * and the recorded messages grow through a test, so a test with several requests empties the log
 * or counts from a remembered position. Settings such as the response size cap are changed through
 * the fixture's own defaults.
 */
#include "Kes/runtime/KesXHR.h"

#include "Kes/runtime/KesNetworkLimits.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "Kes/shell/core/KesLogger.h"
#include "XVKit/XVLogger.h"

#include "LoopbackHttpServer.h"
#include "ScriptGlobalsFixture.h"

#include <gtest/gtest.h>

using runtimetest::LoopbackHttpServer;
using runtimetest::LoopbackResponse;
using runtimetest::RecordingHost;
using runtimetest::ScriptGlobalsFixture;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A request whose handlers log what they see; `done` settles the returned promise with the log.
const char *kRequestScript = R"(
    return new Promise((resolve) => {
        const x = new XMLHttpRequest();
        const note = (what) => () => log.push(what + ' ' + x.readyState + ' ' + x.status);
        x.open('%1', '%2');
        %3
        x.onreadystatechange = note('rs');
        x.onload = note('load');
        x.onerror = note('error');
        x.onabort = note('abort');
        x.ontimeout = note('timeout');
        x.onloadend = () => { log.push('end'); resolve([x.status, x.statusText, x.responseURL, x.responseText]); };
        x.send(%4);
    });)";

// GoogleTest builds a new fixture object for each test, so routes and recorded requests never
// carry over from one test to the next.
class KesXHRTests : public ScriptGlobalsFixture {
protected:
    /// Runs the request script with the extra setup lines and body, and returns the run's value as JSON.
    QString request(const QString &method, const QUrl &url, const QString &setup = {},
                    const QString &body = QString())
    {
        // The arg() call with several strings replaces all markers in one pass, so a percent sign
        // in the encoded URL or in the setup lines is not taken for a marker. Method and URL land
        // inside single quotes and may not contain one; an empty body leaves a plain x.send().
        KesExecutionResultPtr result =
            runBody(s(kRequestScript).arg(method, url.toString(QUrl::FullyEncoded), setup, body));
        // An ASSERT cannot be used in a function that returns a value, so a failed run is reported
        // here and its result still goes back to the caller.
        EXPECT_EQ(result->status(), KesExecutionStatusSuccess) << result->failureReason().toStdString();
        return resultJSON(result);
    }
    QString logJSON() { return json(s("log")); }

    // Declared before the server, so the settings are destroyed after it.
    runtimetest::ScopedMemoryDefaults m_defaults;
    LoopbackHttpServer m_server;
};

} // namespace

// First come expressions evaluated outside any frame, where open() and the properties work but
// send() is refused; then one run inside a frame, where send() gets as far as its own checks.
TEST_F(KesXHRTests, OpenAndSendRefuseBadUse)
{
    // `message` is the text of the thrown error, or "no throw". Rows that inspect state throw it
    // themselves: "[] 1" shows that open() cleared responseType and moved readyState to 1.
    // open(undefined, 42) complains about the URL, so the URL is checked before the method, and an
    // explicit undefined as third argument counts as asynchronous.
    const struct {
        const char *expression;
        const char *message;
    } cases[] = {
        {"new XMLHttpRequest().open('GET', 'ftp://127.0.0.1/x')",
         "Only HTTP and HTTPS URLs are supported (ftp://127.0.0.1/x)"},
        {"new XMLHttpRequest().open('GET', 'HTTP://127.0.0.1/x')",
         "Only HTTP and HTTPS URLs are supported (HTTP://127.0.0.1/x)"},
        {"new XMLHttpRequest().open('GET', 'http://127.0.0.1/x', false)",
         "Synchronous mode is not supported"},
        {"new XMLHttpRequest().open('GET', 42)", "URL must be supplied"},
        {"new XMLHttpRequest().open(undefined, 42)", "URL must be supplied"},
        {"new XMLHttpRequest().open('', 'http://127.0.0.1/')", "HTTP method must be specified"},
        {"new XMLHttpRequest().open('GET', 'http://[::1')", "Not a valid url: http://[::1"},
        {"new XMLHttpRequest().open('GET', 'http://127.0.0.1/', undefined)", "no throw"},
        {"(() => { const x = new XMLHttpRequest(); x.responseType = 'arraybuffer'; x.responseType = 'json'; "
         "throw new Error(x.responseType); })()",
         "XHR: 'json' responseType is not supported (allowed: , text, arraybuffer)"},
        {"(() => { const x = new XMLHttpRequest(); x.responseType = 'text'; try { x.responseType = 'json'; } "
         "catch (e) {} throw new Error(x.responseType); })()",
         "text"},
        {"(() => { const x = new XMLHttpRequest(); x.responseType = 'text'; x.open('GET', "
         "'http://127.0.0.1/');"
         "throw new Error('[' + x.responseType + '] ' + x.readyState); })()",
         "[] 1"},
        // Outside any frame nothing may be sent.
        {"(() => { const x = new XMLHttpRequest(); x.open('GET', 'http://127.0.0.1/'); x.onload = () => 0; "
         "x.send(); })()",
         "XMLHttpRequest may not be used at this time"},
        {"XMLHttpRequest = 5, typeof XMLHttpRequest", "no throw"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(thrown(s(c.expression)), s(c.message));
    }
    // The last row assigned 5 to the global without an error; the constructor must still be in
    // place.
    EXPECT_EQ(json(s("typeof XMLHttpRequest")), s("\"function\""));

    const QString url = m_server.url(s("/x")).toString();
    // One object goes through the stages, each call getting one check further: not opened, no
    // suitable handler, then two bodies of an unsupported type. An onerror handler alone does not
    // satisfy the second check, and a refused send() leaves the object usable for the next.
    KesExecutionResultPtr result =
        runBody(s("const r = [];"
                  "const t = (f) => { try { f(); r.push('no throw'); } catch (e) { r.push(e.message); } };"
                  "const x = new XMLHttpRequest();"
                  "t(() => x.send());"
                  "x.open('GET', '%1'); x.onerror = () => 0;"
                  "t(() => x.send());"
                  "x.onload = () => 0;"
                  "t(() => x.send(42));"
                  "t(() => x.send({}));"
                  "return r;")
                    .arg(url));
    EXPECT_EQ(resultJSON(result),
              s("[\"XHR: call open() first\","
                "\"XHR: No 'onreadystatechange', 'onload' or 'onloadend' callback is set\","
                "\"XHR: Only string, ArrayBuffer or Blob body is supported (42)\","
                "\"XHR: Only string, ArrayBuffer or Blob body is supported ([object Object])\"]"));
}

// Population and config loading refuse requests even with the entitlement, action and
// authorisation need it, and the harness phase works without it.
TEST_F(KesXHRTests, EntitlementDecidesPerPhase)
{
    // The script aborts right after sending, so a permitted row returns 'sent' without waiting for
    // the server.
    const QString body = s("try { const x = new XMLHttpRequest(); x.open('GET', '%1'); x.onload = () => 0;"
                           "x.send(); x.abort(); return 'sent'; } catch (e) { return e.message; }")
                             .arg(m_server.url(s("/slow")).toString());
    // The last field delays the answer by that many milliseconds, which keeps the request open
    // until abort() is called.
    m_server.route("/slow", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "x", 500});
    const struct {
        bool network;
        KesRuntimePhase phase;
        const char *expected;
    } cases[] = {
        {true, KesRuntimePhase::Population, "XMLHttpRequest may not be used at this time"},
        {true, KesRuntimePhase::ConfigLoading, "XMLHttpRequest may not be used at this time"},
        {false, KesRuntimePhase::Action, "Using XMLHttpRequest requires the 'network' entitlement"},
        {false, KesRuntimePhase::Auth, "Using XMLHttpRequest requires the 'network' entitlement"},
        {true, KesRuntimePhase::Action, "sent"},
        {true, KesRuntimePhase::Auth, "sent"},
        {false, KesRuntimePhase::Harness, "sent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(KesRuntimePhaseName(c.phase).toStdString() + (c.network ? " network" : ""));
        // The host carries the entitlement, so each row sets its own before the run starts.
        useHost(std::make_shared<RecordingHost>(c.network));
        KesExecutionResultPtr result = runBody(body, c.phase);
        EXPECT_EQ(resultText(result), s(c.expected));
    }
}

// A 404 is a completed response: it reaches onload with readyState 4, not onerror.
TEST_F(KesXHRTests, ResponsesReachTheirHandlers)
{
    // The reason phrase "Whatever" must not show up in the script: statusText is expected as "404
    // (not found)", which goes by the code.
    m_server.route(
        "/missing",
        LoopbackResponse{404, "Whatever", {{"content-type", "text/plain"}, {"X-Two", "2"}}, "nothing here"});
    // The extra setup line runs before send(), so the log begins with the default responseType, an
    // empty string.
    EXPECT_EQ(request(s("GET"), m_server.url(s("/missing")), s("log.push('type ' + x.responseType);")),
              QStringLiteral("[404,\"404 (not found)\",\"%1\",\"nothing here\"]")
                  .arg(m_server.url(s("/missing")).toString()));
    EXPECT_EQ(logJSON(), s("[\"type \",\"rs 4 404\",\"load 4 404\",\"end\"]"));

    // Header look-up ignores case; all headers come lower-cased.
    evaluate(s("log = []"));
    // This script opens with a lower-case method and sends null, which has to work like a request
    // without a body. An unknown header gives null, not an empty string.
    KesExecutionResultPtr result = runBody(
        s("return new Promise((resolve) => { const x = new XMLHttpRequest(); x.open('get', '%1');"
          "x.onloadend = () => resolve([x.getResponseHeader('Content-Type'), x.getResponseHeader('x-TWO'),"
          "x.getResponseHeader('nope'), x.getAllResponseHeaders().includes('x-two: 2\\r\\n')]); "
          "x.send(null); });")
            .arg(m_server.url(s("/missing")).toString()));
    EXPECT_EQ(resultJSON(result), s("[\"text/plain\",\"2\",null,true]"));

    // windows-1252 through iconv, and an array buffer.
    m_server.route(
        "/quotes",
        LoopbackResponse{200, "OK", {{"Content-Type", "text/plain; charset=windows-1252"}}, "\x93hi\x94"});
    // The JSON is [status,"statusText","responseURL","responseText"], so section 3 by commas is
    // the response text with the closing bracket. The bytes 93 and 94 must arrive as U+201C and
    // U+201D.
    EXPECT_EQ(request(s("GET"), m_server.url(s("/quotes"))).section(u',', 3), s("\"\u201chi\u201d\"]"));
    evaluate(s("log = []"));
    result = runBody(
        s("return new Promise((resolve) => { const x = new XMLHttpRequest(); x.open('GET', '%1');"
          "x.responseType = 'arraybuffer'; x.onload = () => resolve([x.response instanceof ArrayBuffer,"
          "x.response.byteLength, new Uint8Array(x.response)[0], x.responseText]); x.send(); });")
            .arg(m_server.url(s("/quotes")).toString()));
    // The array buffer holds the raw bytes, not decoded text: four of them, the first being 0x93,
    // or 147. In this mode responseText is empty.
    EXPECT_EQ(resultJSON(result), s("[true,4,147,\"\"]"));
}

TEST_F(KesXHRTests, BodiesAreSentWithTheirContentType)
{
    m_server.route("/echo", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "ok"});
    request(s("POST"), m_server.url(s("/echo")), QString(), s("'hello world!'"));
    request(s("PUT"), m_server.url(s("/echo")), QString(), s("new Uint8Array([1, 2, 3]).buffer"));
    request(s("POST"), m_server.url(s("/echo")), s("x.setRequestHeader('Content-Type', 'application/json');"),
            s("'{}'"));
    // Requests are recorded as raw bytes: request line, headers, an empty line, then the body.
    // That is why a check on the body looks at the end, after "\r\n\r\n".
    const QList<QByteArray> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(requests[0].startsWith("POST /echo "));
    EXPECT_TRUE(requests[0].contains("Content-Type: text/plain;charset=UTF-8\r\n"));
    EXPECT_TRUE(requests[0].endsWith("\r\n\r\nhello world!"));
    EXPECT_TRUE(requests[1].startsWith("PUT /echo "));
    // A buffer has no text type to announce, so the default that strings get may not appear.
    // Lower-casing first makes the check independent of how the header is spelled.
    EXPECT_FALSE(requests[1].toLower().contains("content-type: text/plain"));
    EXPECT_TRUE(requests[1].endsWith(QByteArray("\r\n\r\n\x01\x02\x03")));
    EXPECT_TRUE(requests[2].contains("Content-Type: application/json\r\n"));
    // A type set by the script replaces the default and is not sent beside it.
    EXPECT_FALSE(requests[2].contains("text/plain"));
}

TEST_F(KesXHRTests, BlobBodiesOfTheShimsAreSentAsTheirBytes)
{
    m_server.route("/echo", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "ok"});
    request(s("POST"), m_server.url(s("/echo")), QString(),
            s("new Blob(['caf\u00e9 ', new Uint8Array([0, 255])], {type: 'application/octet-stream'})"));
    const QList<QByteArray> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1);
    // The length is explicit because the body contains a zero byte: 4 bytes of line ends, 3 for
    // "caf", 2 for the é in UTF-8, 1 space and the 2 binary bytes make 12.
    EXPECT_TRUE(requests[0].endsWith(QByteArray("\r\n\r\ncaf\xc3\xa9 \x00\xff", 12)));
}

TEST_F(KesXHRTests, FailuresTakeTheirOwnHandlers)
{
    // The delay of three seconds is far longer than the 100 ms time-outs and the 50 ms abort
    // below, so the answer cannot arrive first.
    m_server.route("/slow", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "late", 3000});
    // A time-out is its own error: ontimeout, never onabort.
    request(s("GET"), m_server.url(s("/slow")), s("x.timeout = 100;"));
    // Status and readyState are already 0 when the handlers run, and onloadend comes last.
    EXPECT_EQ(logJSON(), s("[\"rs 0 0\",\"timeout 0 0\",\"end\"]"));

    // Without ontimeout the time-out goes to onerror.
    evaluate(s("log = []"));
    // The shared template sets ontimeout, so this case needs a script of its own. It has no
    // readystatechange handler either, which leaves the error as the only entry.
    KesExecutionResultPtr result =
        runBody(s("return new Promise((resolve) => { const x = new XMLHttpRequest(); x.open('GET', '%1');"
                  "x.timeout = 100; x.onerror = () => log.push('error ' + x.readyState + ' ' + x.status);"
                  "x.onloadend = () => resolve(log.length); x.send(); });")
                    .arg(m_server.url(s("/slow")).toString()));
    EXPECT_EQ(logJSON(), s("[\"error 0 0\"]"));

    // abort(): readystatechange (0), then onabort, then onloadend.
    evaluate(s("log = []"));
    // The timer is set up before send() but can fire only after the script has returned to the
    // event loop, so abort() meets a request that is under way.
    request(s("GET"), m_server.url(s("/slow")), s("setTimeout(() => x.abort(), 50);"));
    EXPECT_EQ(logJSON(), s("[\"rs 0 0\",\"abort 0 0\",\"end\"]"));

    // A body over the cap fails.
    m_defaults.defaults().setObject(QVariant(1024.0), KesHttpMaxResponseBytesKey);
    // The body of 4096 bytes exceeds the cap of 1024 set above. The script sees a network error
    // with status 0, not a shortened 200 response.
    m_server.route("/big",
                   LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, QByteArray(4096, 'b')});
    evaluate(s("log = []"));
    request(s("GET"), m_server.url(s("/big")));
    EXPECT_EQ(logJSON(), s("[\"rs 0 0\",\"error 0 0\",\"end\"]"));
}

TEST_F(KesXHRTests, RedirectsAreFollowedButNeverDowngraded)
{
    m_server.route("/final", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "arrived"});
    m_server.route("/hop", LoopbackResponse{302, "Found", {{"Location", "/final"}}, {}});
    // responseURL must name the address that finally answered, with the relative Location resolved
    // against the server.
    EXPECT_EQ(
        request(s("GET"), m_server.url(s("/hop"))),
        QStringLiteral("[200,\"200 (ok)\",\"%1\",\"arrived\"]").arg(m_server.url(s("/final")).toString()));

    // The HTTPS server below uses the test certificate, so it has to be trusted before the first
    // request goes there.
    runtimetest::trustTestCertificate();
    LoopbackHttpServer secure(true);
    secure.route("/final", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "secure"});
    secure.route("/up", LoopbackResponse{302, "Found", {{"Location", "/final"}}, {}});
    // The redirect leads from HTTPS to the plain server, whose /final route exists and would
    // answer; an error can therefore only come from the refusal to follow.
    secure.route("/down",
                 LoopbackResponse{302, "Found", {{"Location", m_server.url(s("/final")).toEncoded()}}, {}});
    evaluate(s("log = []"));
    EXPECT_EQ(request(s("GET"), secure.url(s("/up"))).section(u',', 3), s("\"secure\"]"));
    evaluate(s("log = []"));
    request(s("GET"), secure.url(s("/down")));
    EXPECT_EQ(logJSON(), s("[\"rs 0 0\",\"error 0 0\",\"end\"]"));
    const int plainRequests = static_cast<int>(m_server.requests().size());
    EXPECT_EQ(plainRequests, 2); // /hop and /final above; the downgrade never reached the plain server
}

TEST_F(KesXHRTests, RedirectsEndAfterTwentyAsANetworkError)
{
    // /c1 -> /c2 -> ... -> /c21 -> /final: from /c2 that is 20 redirects, from /c1 one too many.
    m_server.route("/final", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "arrived"});
    for (int i = 1; i <= 21; ++i) {
        // Each route points to the next number, and the 21st leaves the chain for /final.
        const QByteArray next = i == 21 ? QByteArray("/final") : "/c" + QByteArray::number(i + 1);
        m_server.route("/c" + QByteArray::number(i),
                       LoopbackResponse{302, "Found", {{"Location", next}}, {}});
    }
    m_server.route("/loop", LoopbackResponse{302, "Found", {{"Location", "/loop"}}, {}});

    EXPECT_EQ(
        request(s("GET"), m_server.url(s("/c2"))),
        QStringLiteral("[200,\"200 (ok)\",\"%1\",\"arrived\"]").arg(m_server.url(s("/final")).toString()));
    EXPECT_EQ(logJSON(), s("[\"rs 4 200\",\"load 4 200\",\"end\"]"));

    // /c1 would arrive after 21 redirects, while /loop never arrives; both must end with the same
    // error at the limit.
    for (const char *start : {"/c1", "/loop"}) {
        SCOPED_TRACE(start);
        evaluate(s("log = []"));
        const QString outcome = request(s("GET"), m_server.url(s(start)));
        EXPECT_EQ(outcome.section(u',', 0, 1), s("[0,\"\""));
        // Together with the line above this checks status, status text and body but leaves
        // responseURL open.
        EXPECT_TRUE(outcome.endsWith(s(",\"\"]"))) << outcome.toStdString();
        EXPECT_EQ(logJSON(), s("[\"rs 0 0\",\"error 0 0\",\"end\"]"));
    }

    // A POST answered by 303 goes on as a GET without its body.
    m_server.route("/see-other", LoopbackResponse{303, "See Other", {{"Location", "/final"}}, {}});
    evaluate(s("log = []"));
    // The redirect chains have already filled the request list, so only what comes after this
    // position belongs to the POST.
    const qsizetype before = m_server.requests().size();
    EXPECT_EQ(request(s("POST"), m_server.url(s("/see-other")), QString(), s("'form'")).section(u',', 3),
              s("\"arrived\"]"));
    const QList<QByteArray> requests = m_server.requests().mid(before);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].startsWith("POST /see-other ")) << requests[0].toStdString();
    EXPECT_TRUE(requests[0].endsWith("\r\n\r\nform"));
    EXPECT_TRUE(requests[1].startsWith("GET /final ")) << requests[1].toStdString();
    EXPECT_TRUE(requests[1].endsWith("\r\n\r\n"));
    // With the body gone, the header describing it must go too; the 'form' string had given the
    // first request one.
    EXPECT_FALSE(requests[1].toLower().contains("content-type")) << requests[1].toStdString();
}

// Stops a run while its request is open. The run must end as stopped, the request must be aborted,
// and neither onabort nor onloadend may run any more.
TEST_F(KesXHRTests, TerminationAbortsRequestsAndDropsTheirHandlers)
{
    m_server.route("/slow", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "late", 5000});
    auto frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Harness, QStringLiteral("f"));
    // The test builds frame and state itself and keeps the state, because the run is cancelled
    // through the state's stop token while it is in progress.
    auto state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
    frame->setState(state);
    KesJSFunctionExecutor::Call call = callOf(
        s("f"),
        s("{ f() { const x = new XMLHttpRequest(); x.open('GET', '%1'); x.onloadend = () => log.push('end');"
          "x.onabort = () => log.push('abort'); x.send(); return 1; } }")
            .arg(m_server.url(s("/slow")).toString()));
    call.frame = frame;
    start(std::move(call));
    // Cancelling makes sense only once the request exists, so events are processed until it does.
    ASSERT_TRUE(kestest::pumpUntil([] { return KesXHR::hasActiveRequests(); }, 5000));
    // The function returns 1 straight after sending, yet the run has no result while the request
    // is open.
    EXPECT_FALSE(m_result);
    state->stopToken()->cancel();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(m_result->status(), KesExecutionStatusStopped);
    // Aborted at once, not after the server's five seconds.
    EXPECT_TRUE(kestest::pumpUntil([] { return !KesXHR::hasActiveRequests(); }, 1500));
    // The condition never holds, so this just processes events for 100 ms and gives a late handler
    // the chance to show up in the log.
    kestest::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(logJSON(), s("[]"));
    EXPECT_FALSE(KesJSRuntime::sharedInstance().async());
}

// A completion has to be matched to the request it belongs to, not merely to the object. If the
// first one settled the re-opened object, the log would read "second first" or contain an extra
// entry.
TEST_F(KesXHRTests, LateCompletionOfAReopenedRequestDoesNotSettleTheNewOne)
{
    m_server.route("/first", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "first"});
    // The second answer is delayed, so a stale completion would be handled well before the real
    // one.
    m_server.route("/second", LoopbackResponse{200, "OK", {{"Content-Type", "text/plain"}}, "second", 400});
    // The first answer arrives while the script still runs, so its completion waits in the queue behind
    // the script, which meanwhile re-opens the object for the second request.
    KesExecutionResultPtr result = runBody(
        s("const x = new XMLHttpRequest(); x.open('GET', '%1');"
          "x.onload = () => log.push('first ' + x.responseText); x.send();"
          "const until = Date.now() + 300; while (Date.now() < until) {}"
          "x.open('GET', '%2'); x.onload = () => log.push('second ' + x.responseText + ' ' + x.readyState);"
          "x.send(); return 'root';")
            .arg(m_server.url(s("/first")).toString(), m_server.url(s("/second")).toString()));
    EXPECT_EQ(result->text(), s("root"));
    // The run waited for the second request: its handler ran before the run completed.
    EXPECT_EQ(logJSON(), s("[\"second second 4\"]"));
    // Both requests reached the server, so the first was really sent and its answer is what the
    // new request had to ignore.
    EXPECT_EQ(m_server.requests().size(), 2);
}

// Checks the debug output with body logging off and then on. Secrets in headers and query are
// hidden in both; bodies appear only in the console, and only when the setting is on.
TEST_F(KesXHRTests, DebugOutputRedactsSecrets)
{
    m_server.route("/echo", LoopbackResponse{200,
                                             "OK",
                                             {{"Content-Type", "text/plain; charset=utf-8"},
                                              {"Set-Cookie", "session=COOKIEVALUE"}},
                                             "response body"});
    QUrl url = m_server.url(s("/echo"));
    // The query has a secret value, a harmless one and a name without a value. The values of both
    // key and q are replaced, whatever their names, while flag has nothing to hide and stays as it
    // is.
    url.setQuery(s("key=SECRETKEY&q=1&flag"));
    request(s("POST"), url,
            s("x.setRequestHeader('Authorization', 'Bearer TOKENVALUE');"
              "x.setRequestHeader('X-Api-Key', 'APIKEYVALUE'); x.setRequestHeader('X-Plain', 'shown');"),
            s("'hello world!'"));
    QString output = m_recording->messages().join(u'\n');
    // Bodies count as secret here, next to the query value, the headers and the cookie that the
    // server sets.
    for (const char *secret :
         {"SECRETKEY", "TOKENVALUE", "APIKEYVALUE", "COOKIEVALUE", "hello world!", "response body"}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(output.contains(s(secret)));
    }
    EXPECT_TRUE(output.contains(
        QStringLiteral("XHR request: POST http://127.0.0.1:%1/echo?key=<redacted>&q=<redacted>&flag\n")
            .arg(m_server.port())))
        << output.toStdString();
    EXPECT_TRUE(output.contains(s("authorization: <redacted>\r\n")));
    EXPECT_TRUE(output.contains(s("x-api-key: <redacted>\r\n")));
    // A header not recognised as secret keeps its value, so redaction goes by header and does not
    // blank the whole list.
    EXPECT_TRUE(output.contains(s("x-plain: shown\r\n")));
    EXPECT_TRUE(output.contains(s("content-type: text/plain;charset=UTF-8\r\n")));
    EXPECT_TRUE(output.contains(s("[body: string, 12 bytes]\n<redacted>")));
    EXPECT_TRUE(output.contains(s("XHR response: 200 (ok)\n[headers]\n")));
    EXPECT_TRUE(output.contains(s("set-cookie: <redacted>\r\n")));
    // The size is still logged beside the hidden body: "response body" has 13 bytes, as "hello
    // world!" above has 12.
    EXPECT_TRUE(output.contains(s("[body: 13 bytes, text/plain text, charset utf-8]\n<redacted>")));

    // With HTTP bodies on, the bodies show in the in-app debug console only: the debug output, which
    // goes to the system log, keeps them redacted. Secrets in headers and the URL show nowhere.
    const std::shared_ptr<XVLogger> console = KesLogger::sink();
    // Pending entries are taken in first and then cleared; otherwise messages of the first request
    // could still turn up and be counted with the second.
    console->process();
    console->clear();
    m_defaults.defaults().setBool(true, KesDebugLogHttpBodiesKey);
    // The recording still holds the messages of the first request, so the check starts from here.
    const qsizetype before = m_recording->messages().size();
    request(s("POST"), url, s("x.setRequestHeader('Authorization', 'Bearer TOKENVALUE');"),
            s("'hello world!'"));
    const QStringList logged = m_recording->messages().mid(before);
    // One message for the request and one for the response; with any other count the loop below
    // would prove too little.
    ASSERT_EQ(logged.size(), 2) << logged.join(u'\n').toStdString();
    for (const QString &message : logged) {
        EXPECT_FALSE(message.contains(s("hello world!")));
        EXPECT_FALSE(message.contains(s("response body")));
        EXPECT_TRUE(message.contains(s("]\n<redacted>"))) << message.toStdString();
    }
    // Entries become visible in the console only through process(), so it is called again on each
    // pass until something has arrived.
    ASSERT_TRUE(kestest::pumpUntil([&] {
        console->process();
        return console->entryCount() > 0;
    }));
    QStringList shown;
    for (quint64 index = 0; index < console->entryCount(); ++index)
        shown << console->entryAtIndex(index).value(XVLoggerMessageKey).toString();
    output = shown.join(u'\n');
    EXPECT_TRUE(output.contains(s("[body: string, 12 bytes]"))) << output.toStdString();
    EXPECT_TRUE(output.contains(s("hello world!"))) << output.toStdString();
    EXPECT_TRUE(output.contains(s("response body"))) << output.toStdString();
    EXPECT_FALSE(output.contains(s("TOKENVALUE")));
    EXPECT_FALSE(output.contains(s("SECRETKEY")));
    // The console comes from the logger and is not owned by this test, so the bodies shown here
    // are not left in it.
    console->clear();

    // In a URL the password is replaced but the user name and the fragment stay. The replacement
    // is percent-encoded in the password and appears literally in the query.
    EXPECT_EQ(KesXHR::redactedURLString(QUrl(s("https://user:pw@h/p?a=1#frag"))),
              s("https://user:%3Credacted%3E@h/p?a=<redacted>#frag"));
    // With no headers and no body the message keeps its fixed layout: the header section is empty
    // and the body is given as none.
    EXPECT_EQ(KesXHR::logMessageWithFirstLine(s("first"), {}, std::nullopt, QString()),
              s("first\n[headers]\n[body: none]"));
}
