// The runner's service in this process with the tests' engine: numbering and log lines, the cache, handler
// calls and failures; and with the Linux engine, which has no scripts at all.

#include "KesTestScriptEngine.h"
#include "ScriptRunner/KesLinuxScriptEngine.h"
#include "ScriptRunner/KesScriptRunnerService.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <unistd.h>

using D = KesAppleEventDescriptor;

namespace {

// Gives the service a queue in place of the main thread, and lists in place of the two logs. Work
// handed to the queue runs only when a test takes it out, so the state between receiving and
// executing a request can be examined.
class ServiceTest : public ::testing::Test {
protected:
    ServiceTest()
        : engine(std::make_shared<KesTestScriptEngine>()),
          service(
              engine, [this](std::function<void()> block) { queued.push_back(std::move(block)); },
              [this](const QString &line) { lines << line; }, [this](const QString &line) { errors << line; })
    {
        // The request counter is shared by all service objects in the process. Without the reset,
        // the numbers in the log lines would depend on which tests ran before.
        KesScriptRunnerService::resetRequestCounterForTesting();
    }

    // Sends the request and drains the main queue, as the runner's main thread does.
    KesScriptRunnerResponsePtr execute(const KesScriptRunnerRequestPtr &request)
    {
        KesScriptRunnerResponsePtr answer;
        service.executeRequest(request, [&answer](KesScriptRunnerResponsePtr r) { answer = std::move(r); });
        while (!queued.empty()) {
            // The block is taken out of the queue before it runs, so it may queue further blocks;
            // the loop goes on until none are left. The answer must have arrived by then.
            auto block = std::move(queued.front());
            queued.pop_front();
            block();
        }
        EXPECT_TRUE(answer);
        return answer;
    }
    KesScriptRunnerResponsePtr source(const QString &text)
    {
        return execute(KesScriptRunnerRequest::requestWithSource(text));
    }
    QString lastLine() const { return lines.isEmpty() ? QString() : lines.last(); }

    std::shared_ptr<KesTestScriptEngine> engine;
    std::deque<std::function<void()>> queued;
    QStringList lines;
    QStringList errors;
    // Declared last, so it is built after the engine, queue and lists and destroyed before them.
    // Its callbacks use these members, and it already writes a line to the log while it is being
    // constructed.
    KesScriptRunnerService service;
};

} // namespace

TEST_F(ServiceTest, RequestsAreNumberedFromOneAndEveryStepIsLogged)
{
    // The service logs this line on construction, so the lines of the first request start at index
    // 1.
    EXPECT_EQ(lines, QStringList{QStringLiteral("Runner service ready")});
    auto request = KesScriptRunnerRequest::requestWithSource(QStringLiteral("return text secret words"));
    // The application's own request id is only repeated in the log; the number after # comes from
    // the service's counter.
    request->setRequestId(41);
    // Called directly and not through execute(), which would drain the queue at once and hide the
    // moment between receiving and executing.
    service.executeRequest(request, [](KesScriptRunnerResponsePtr) {});
    EXPECT_EQ(lines.last(), QStringLiteral("#1 (app req 41) received: source <24 chars>"));
    ASSERT_EQ(queued.size(), 1u); // the work waits for the main queue
    queued.front()();
    queued.clear();
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("#1 executing after 0.")));
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("#1 finished in 0."))) << lines.at(3).toStdString();
    EXPECT_TRUE(lines.at(3).endsWith(QStringLiteral(": success, result <12 chars>")));

    // Only the file name, the handler name and the number of parameters may show up in the log,
    // not the folder or the parameter values. The received line is written whether or not the
    // script can be loaded.
    auto handler = KesScriptRunnerRequest::requestWithCompiledScriptPath(QStringLiteral("/x/y/Tool.scpt"));
    handler->setHandlerName(QStringLiteral("run it"));
    handler->setParameters(QList<D>{D::textDescriptor(QStringLiteral("a")), D::integerDescriptor(1)});
    execute(handler);
    EXPECT_TRUE(lines.contains(
        QStringLiteral("#2 (app req 0) received: scpt 'Tool.scpt', handler 'run it' (2 params)")));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
}

TEST_F(ServiceTest, TheSameScriptIsLoadedOnceAndSourceAndPathAreCachedApart)
{
    const QString text = QStringLiteral("return text cached");
    EXPECT_EQ(source(text)->resultDescriptor()->stringValue(), QStringLiteral("cached"));
    EXPECT_EQ(source(text)->resultDescriptor()->stringValue(), QStringLiteral("cached"));
    // The second run took the script from the cache, so the engine was asked once.
    EXPECT_EQ(engine->loadCount(), 1);

    // The same text as a path is another kind of key: a miss that replaces the entry.
    const auto asPath = execute(KesScriptRunnerRequest::requestWithCompiledScriptPath(text));
    // No file has this name, but the engine counts the attempt. It reports -43 with an empty
    // message, and the response carries the service's own text in its place.
    EXPECT_EQ(engine->loadCount(), 2);
    EXPECT_EQ(asPath->errorNumber(), -43);
    EXPECT_EQ(asPath->errorMessage(), QStringLiteral("Could not load compiled script"));
    EXPECT_TRUE(service.hasCachedScript(text, false)); // a failed load caches nothing

    const QString file = kestest::makeTempDir() + QStringLiteral("/same.scpt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("return text from file");
    // Closing flushes the text to disk before the engine opens the same path.
    out.close();
    EXPECT_EQ(execute(KesScriptRunnerRequest::requestWithCompiledScriptPath(file))
                  ->resultDescriptor()
                  ->stringValue(),
              QStringLiteral("from file"));
    execute(KesScriptRunnerRequest::requestWithCompiledScriptPath(file));
    // The three loads are the source text, the failed path and this file; the second run of the
    // file was a cache hit.
    EXPECT_EQ(engine->loadCount(), 3);
    EXPECT_TRUE(service.hasCachedScript(file, true));
    EXPECT_FALSE(service.hasCachedScript(file, false));
}

TEST_F(ServiceTest, ASeventeenthScriptEvictsTheLeastRecentlyUsed)
{
    // Fills the cache to its limit of 16 with the scripts for 0 to 15.
    for (int i = 0; i < 16; ++i)
        source(QStringLiteral("return int %1").arg(i));
    source(QStringLiteral("return int 0")); // used again: no longer the oldest
    EXPECT_EQ(service.cachedScriptCount(), 16);
    // With 0 just used again, 1 is the oldest entry and has to make room. The total of 17 loads
    // below also shows that the repeated 0 was a hit.
    source(QStringLiteral("return int 16"));
    EXPECT_EQ(service.cachedScriptCount(), 16);
    EXPECT_TRUE(service.hasCachedScript(QStringLiteral("return int 0"), false));
    EXPECT_FALSE(service.hasCachedScript(QStringLiteral("return int 1"), false));
    EXPECT_TRUE(service.hasCachedScript(QStringLiteral("return int 16"), false));
    EXPECT_EQ(engine->loadCount(), 17);
}

TEST_F(ServiceTest, HandlersAreCalledWithASubroutineEventToThisProcess)
{
    // The top level would answer "top", so getting the parameters back proves that the handler ran
    // instead.
    const QString script = QStringLiteral("return text top\non greet\nreturn params\nend");
    auto request = KesScriptRunnerRequest::requestWithSource(script);
    request->setHandlerName(QStringLiteral("greet"));
    const QList<D> params{D::textDescriptor(QStringLiteral("p1")), D::booleanDescriptor(false)};
    request->setParameters(params);
    const auto response = execute(request);
    ASSERT_TRUE(response->isSuccess());
    // Order, types and values survive the trip through the event: a text and a boolean go in, and
    // the same list comes out.
    EXPECT_EQ(response->resultDescriptor()->items(), params);

    const KesAppleEvent event = engine->lastEvent();
    EXPECT_EQ(event.eventClass, KesFourCharCode("ascr"));
    EXPECT_EQ(event.eventId, KesFourCharCode("psbr"));
    EXPECT_EQ(event.target.typeCode(), KesFourCharCode("kpid"));
    // A 32-bit copy, because the target descriptor holds the process id as exactly four bytes in
    // the machine's own byte order.
    const qint32 pid = ::getpid();
    EXPECT_EQ(event.target.data(), QByteArray(reinterpret_cast<const char *>(&pid), 4));
    EXPECT_EQ(event.parameter(KesFourCharCode("snam"))->stringValue(), QStringLiteral("greet"));

    // Without parameters there is no direct object.
    request->setParameters(std::nullopt);
    execute(request);
    EXPECT_FALSE(engine->lastEvent().parameter(KesFourCharCode("----")));

    // The script itself loads and runs, but has no handler of this name. The engine answers -1708,
    // which the response recognises as a missing handler and not as a general failure.
    request->setHandlerName(QStringLiteral("missing"));
    const auto missing = execute(request);
    EXPECT_FALSE(missing->isSuccess());
    EXPECT_EQ(missing->errorNumber(), -1708);
    EXPECT_TRUE(missing->isHandlerNotFound());
}

TEST_F(ServiceTest, FailuresBecomeResponsesWithTheirMessages)
{
    // An empty number means a failure that has none to report. The order of the cases matters:
    // each request takes the next number, so the third one is "#3" in the log check below, and the
    // thrown exception must stay last for lastLine().
    const struct {
        KesScriptRunnerRequestPtr request;
        std::optional<qint64> number;
        QString message;
    } cases[] = {
        {std::make_shared<KesScriptRunnerRequest>(), std::nullopt,
         QStringLiteral("Request carried neither source nor a script path")},
        {KesScriptRunnerRequest::requestWithSource(QStringLiteral("error")), std::nullopt,
         QStringLiteral("AppleScript execution failed without reporting a reason")},
        {KesScriptRunnerRequest::requestWithSource(QStringLiteral("error -2700 Something broke")), -2700,
         QStringLiteral("Something broke")},
        {KesScriptRunnerRequest::requestWithSource(QStringLiteral("!uncompilable")), std::nullopt,
         QStringLiteral("Could not create script from source")},
        {KesScriptRunnerRequest::requestWithSource(QStringLiteral("throw disk on fire")), std::nullopt,
         QStringLiteral("Exception executing AppleScript: disk on fire")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const auto response = execute(c.request);
        EXPECT_FALSE(response->isSuccess());
        EXPECT_EQ(response->errorNumber(), c.number);
        EXPECT_EQ(response->errorMessage(), c.message);
    }
    // Of the five failures only the exception reaches the error log; the others show up in the
    // response and the normal log.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Exception executing script: disk on fire")});
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("#3 finished")) &&
               line.endsWith(QStringLiteral(": error -2700: Something broke"));
    }));
    EXPECT_TRUE(
        lastLine().endsWith(QStringLiteral(": error (none): Exception executing AppleScript: disk on fire")));
}

TEST_F(ServiceTest, ResultsAreLoggedWithoutTheirText)
{
    // A list shows its size and the length of each text. A web address keeps its scheme and the
    // first letter of each host part, so "example" becomes "e******", and its path and query
    // shrink to an ellipsis. Other values show only their type: the number 42 must not appear.
    const struct {
        QString script;
        QString rendering;
    } cases[] = {
        {QStringLiteral("return list a|bb|ccc"),
         QStringLiteral("success, list of 3: [<1 chars>, <2 chars>, <3 chars>]")},
        {QStringLiteral("return text https://www.example.com/private?token=1"),
         QStringLiteral("success, result https://w**.e******.c**/\u2026 (39 chars)")},
        {QStringLiteral("return int 42"), QStringLiteral("success, result <'long'>")},
        {QStringLiteral("return empty"), QStringLiteral("success, result <'null'>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        source(c.script);
        EXPECT_TRUE(lastLine().endsWith(QStringLiteral(": ") + c.rendering)) << lastLine().toStdString();
    }
    // A response without a descriptor differs from one that holds the empty value, which is logged
    // above as <'null'>.
    EXPECT_EQ(KesScriptRunnerService::renderResponse(
                  *KesScriptRunnerResponse::responseWithResultDescriptor(std::nullopt)),
              QStringLiteral("success, no result"));
}

TEST(KesLinuxScriptEngine, EveryRequestAnswersThatThereIsNoEngine)
{
    // Both log callbacks are null here, so the service must also run requests without anywhere to
    // log.
    std::deque<std::function<void()>> queued;
    KesScriptRunnerService service(
        std::make_shared<KesLinuxScriptEngine>(),
        [&](std::function<void()> block) { queued.push_back(std::move(block)); }, nullptr, nullptr);
    auto handler = KesScriptRunnerRequest::requestWithSource(QStringLiteral("on run\nend"));
    handler->setHandlerName(QStringLiteral("run"));
    const KesScriptRunnerRequestPtr requests[] = {
        KesScriptRunnerRequest::requestWithSource(QStringLiteral("display dialog \"hi\"")),
        KesScriptRunnerRequest::requestWithCompiledScriptPath(QStringLiteral("/tmp/x.scpt")), handler};
    for (const auto &request : requests) {
        KesScriptRunnerResponsePtr response;
        service.executeRequest(request, [&](KesScriptRunnerResponsePtr r) { response = r; });
        while (!queued.empty()) {
            // The block runs while still in the queue and is removed afterwards. That holds even
            // if it queues more, since push_back on a deque leaves references to existing elements
            // valid.
            queued.front()();
            queued.pop_front();
        }
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->isSuccess());
        // There is no error number to test for, so callers have to tell this case by
        // isEngineUnavailable().
        EXPECT_FALSE(response->errorNumber());
        EXPECT_EQ(response->errorMessage(), QStringLiteral("AppleScript is not available on this system"));
        EXPECT_TRUE(response->isEngineUnavailable());
    }
    EXPECT_EQ(service.cachedScriptCount(), 0);
}
