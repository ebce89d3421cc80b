// The script-runner client against real runner processes: the tests' runner (the tests' engine), the
// product's runner (no engine on Linux), and fake runners written as shell scripts that misbehave.

#include "Kes/actions/KesScriptRunnerConnection.h"
#include "KesTestScriptEngine.h"
#include "ScriptRunner/protocol/KesScriptRunnerInterface.h"
#include "XVKit/XVTask.h"
#include "Kes/runtime/RuntimeTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using Status = KesScriptRunnerStatus;

namespace {

// One completion, recorded from whichever thread calls it.
struct Outcome {
    // Held while the completion writes the fields and while wait() checks calls. The tests read
    // the rest without it, once wait() has succeeded or when the completion ran on their own
    // thread.
    std::mutex mutex;
    std::condition_variable changed;
    // A count and not a flag, so that a request completed twice would show.
    int calls = 0;
    KesScriptRunnerResponsePtr response;
    // Starts as a status that no test expects from an Outcome, so a completion that never came
    // cannot pass for a result.
    Status status = Status::TimedOut;
    QString reason;
    std::thread::id thread;

    // The callback captures this, so the Outcome must stay alive until its request completes; the
    // tests therefore wait for each one before they return.
    KesScriptRunnerCompletion completion()
    {
        return [this](KesScriptRunnerResponsePtr r, Status s, const QString &why) {
            std::lock_guard lock(mutex);
            ++calls;
            response = std::move(r);
            status = s;
            reason = why;
            thread = std::this_thread::get_id();
            changed.notify_all();
        };
    }
    bool wait(int ms = 10000)
    {
        std::unique_lock lock(mutex);
        // The condition is checked before sleeping, so a completion that came earlier is not
        // missed, and a spurious wake-up does not end the wait. False means the time ran out.
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return calls > 0; });
    }
};

// Polls every 5 ms for states that nobody signals, such as the end of a process. The condition is
// tried before the deadline is looked at, so one that already holds succeeds even with no time
// left.
bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that has
    // not been reaped still exists, so true also means it was collected. Pid 0 must be excluded
    // because kill() would take it as the caller's own process group.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0;
}

KesScriptRunnerRequestPtr source(const QString &text)
{
    return KesScriptRunnerRequest::requestWithSource(text);
}

// A fake runner: records each launch, then runs the body (sh, with the socket as descriptor 3).
QString writeFakeRunner(const QString &dir, const QString &body)
{
    const QString path = dir + QStringLiteral("/fake-runner");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The launch is logged before the body runs, so a runner that exits at once is counted too.
    // Both placeholders are filled in a single call, which leaves percent signs in the inserted
    // text alone.
    file.write(QStringLiteral("#!/bin/sh\necho launched >> '%1.launches'\n%2\n").arg(path, body).toUtf8());
    file.close();
    // The execute permission lets the client start the file directly through its #! line.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// One line per launch; a log that does not exist means the runner was never started.
int launches(const QString &fakeRunner)
{
    QFile file(fakeRunner + QStringLiteral(".launches"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

class ScriptRunnerClientTest : public ::testing::Test {
protected:
    // The tests' own runner is the default here; a test that needs another one sets a new path
    // before its first request.
    ScriptRunnerClientTest() { client->setRunnerExecutablePath(QStringLiteral(KES_TEST_SCRIPT_RUNNER)); }
    // Declared before client, so it is set up before the client is created and torn down after the
    // client is destroyed.
    runtimetest::ScopedMemoryDefaults defaults;
    std::shared_ptr<KesScriptRunnerConnection> client = KesScriptRunnerConnection::create();
    QString dir = kestest::makeTempDir();
};

} // namespace

TEST_F(ScriptRunnerClientTest, ARequestIsNumberedPingedAndAnswered)
{
    auto first = source(QStringLiteral("return text hello"));
    Outcome outcome;
    // A null token means the request cannot be cancelled.
    client->executeRequest(first, nullptr, outcome.completion());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.status, Status::Answered);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->resultDescriptor()->stringValue(), QStringLiteral("hello"));
    EXPECT_TRUE(outcome.reason.isNull());
    // An answer implies that the ping came first and succeeded, so the runner is marked as
    // checked.
    EXPECT_TRUE(client->runnerKnownGood());
    const qint32 pid = client->runnerPid();
    EXPECT_GT(pid, 0);

    // Later requests take the next numbers and go to the same, already checked runner.
    auto second = KesScriptRunnerRequest::requestWithSource(QStringLiteral("on greet\nreturn params\nend"));
    second->setHandlerName(QStringLiteral("greet"));
    second->setParameters(
        QList<KesAppleEventDescriptor>{KesAppleEventDescriptor::textDescriptor(QStringLiteral("x"))});
    KesScriptRunnerResponsePtr response;
    // A limit of 0 means waiting without a limit.
    EXPECT_EQ(client->executeRequestAndWait(second, 0, &response), Status::Answered);
    // The number is assigned when the request is executed, so consecutive requests of one client
    // differ by one.
    EXPECT_EQ(second->requestId(), first->requestId() + 1);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->resultDescriptor()->numberOfItems(), 1);
    EXPECT_EQ(client->runnerPid(), pid);

    // The request object can be sent again. A missing handler is still Answered: what goes wrong
    // in the script is told by the response, while the status only tells whether an answer came.
    second->setHandlerName(QStringLiteral("absent"));
    EXPECT_EQ(client->executeRequestAndWait(second, 0, &response), Status::Answered);
    EXPECT_TRUE(response->isHandlerNotFound());
    EXPECT_EQ(client->pendingCount(), 0);
}

TEST_F(ScriptRunnerClientTest, AnAlreadyCancelledTokenStopsTheRequestAtOnceWithoutARunner)
{
    auto token = std::make_shared<KesCancellationToken>();
    token->cancel();
    Outcome outcome;
    client->executeRequest(source(QStringLiteral("return text never")), token, outcome.completion());
    EXPECT_EQ(outcome.calls, 1); // synchronously, on this thread
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    EXPECT_EQ(outcome.status, Status::Stopped);
    EXPECT_EQ(outcome.reason, QStringLiteral("Stopped by user"));
    EXPECT_FALSE(outcome.response);
    // Pid 0 means no runner was started: the token is checked before any launch.
    EXPECT_EQ(client->runnerPid(), 0);
    EXPECT_EQ(client->pendingCount(), 0);

    // Cancelling a finished request does nothing.
    auto later = std::make_shared<KesCancellationToken>();
    Outcome done;
    client->executeRequest(source(QStringLiteral("return text ok")), later, done.completion());
    ASSERT_TRUE(done.wait());
    const qint32 pid = client->runnerPid();
    // The request has left the client by now, so its token must no longer have the power to kill
    // the runner that other requests share.
    later->cancel();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.status, Status::Answered);
    EXPECT_EQ(client->runnerPid(), pid);
    EXPECT_FALSE(processGone(pid));
}

TEST_F(ScriptRunnerClientTest, StoppingARunningScriptKillsTheRunnerAndFailsTheOthersInIt)
{
    auto token = std::make_shared<KesCancellationToken>();
    Outcome stopped, bystander;
    // Both scripts sleep longer than the ten seconds Outcome::wait allows, so a completion in time
    // can only come from the kill.
    client->executeRequest(source(QStringLiteral("sleep 20000\nreturn text late")), token,
                           stopped.completion());
    // Waits for the ping to be answered, so that the second script goes to the same running
    // process and shares its fate.
    ASSERT_TRUE(waitFor([&] { return client->runnerKnownGood(); }));
    client->executeRequest(source(QStringLiteral("sleep 20000\nreturn text later")), nullptr,
                           bystander.completion());
    const qint32 pid = client->runnerPid();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // both are in the runner now
    EXPECT_EQ(client->pendingCount(), 2);

    token->cancel();
    ASSERT_TRUE(stopped.wait());
    ASSERT_TRUE(bystander.wait());
    // A script cannot be stopped by itself: cancelling kills the process, which fails both
    // requests for the same reason. Only the status tells them apart, Stopped for the one whose
    // token was cancelled and NoAnswer for the other.
    EXPECT_EQ(stopped.status, Status::Stopped);
    EXPECT_EQ(stopped.reason, QStringLiteral("Script runner stopped unexpectedly"));
    EXPECT_EQ(bystander.status, Status::NoAnswer);
    EXPECT_EQ(bystander.reason, QStringLiteral("Script runner stopped unexpectedly"));
    // Checked without polling: by the time the completions have run, the process must already be
    // gone and reaped.
    EXPECT_TRUE(processGone(pid));
    // Counts the runners lost so far, here the one that was killed.
    EXPECT_EQ(client->generation(), 1u);

    // The next request pings a new runner first.
    KesScriptRunnerResponsePtr response;
    EXPECT_EQ(client->executeRequestAndWait(source(QStringLiteral("return text again")), 0, &response),
              Status::Answered);
    EXPECT_GT(client->runnerPid(), 0);
    EXPECT_NE(client->runnerPid(), pid);
}

TEST_F(ScriptRunnerClientTest, AWaitThatTimesOutAnswersThreeAndItsLateCompletionIsHarmless)
{
    // Filled in beforehand to show that a timeout empties the caller's response and leaves no old
    // answer in it.
    KesScriptRunnerResponsePtr response =
        KesScriptRunnerResponse::responseWithResultString(QStringLiteral("stale"));
    {
        // Under AddressSanitizer a completion writing into this frame after it is gone would fail the test.
        EXPECT_EQ(client->executeRequestAndWait(source(QStringLiteral("sleep 600\nreturn text late")), 0.1,
                                                &response),
                  Status::TimedOut);
        EXPECT_FALSE(response);
    }
    // The timed-out wait has returned, but the client may still be busy with the script. Once
    // nothing is pending, the late answer must not have reached the caller's response.
    ASSERT_TRUE(waitFor([&] { return client->pendingCount() == 0; }));
    EXPECT_FALSE(response);

    // Without a limit it waits for the script.
    EXPECT_EQ(
        client->executeRequestAndWait(source(QStringLiteral("sleep 300\nreturn text slow")), 0, &response),
        Status::Answered);
    EXPECT_EQ(response->resultDescriptor()->stringValue(), QStringLiteral("slow"));
}

// Any fault in the ping's answer makes the runner unusable: the client kills it, tries one new
// runner, and then gives the request up with NoAnswer.
TEST_F(ScriptRunnerClientTest, ARunnerThatBreaksTheProtocolIsClosedAndKilled)
{
    // A ping answered with a malformed payload, with an oversized frame, and with another process id.
    const struct {
        const char *name;
        // The backslashes are doubled so that the octal escapes reach the shell, whose printf
        // turns them into bytes; zero bytes could not be written into the script's text directly.
        const char *frame;
    } cases[] = {
        {"malformed", "\\145\\000\\000\\000\\001\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000X"},
        {"oversized", "\\145\\000\\000\\000\\377\\377\\377\\377\\001\\000\\000\\000\\000\\000\\000\\000"},
        {"other pid",
         "\\145\\000\\000\\000\\025\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000"
         "M\\001\\000\\000\\000\\003\\000\\000\\000pidI\\001\\000\\000\\000\\000\\000\\000\\000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString caseDir = dir + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(caseDir));
        // The script notes its pid, reads 16 bytes so that its reply follows the client's ping,
        // sends the frame and turns into sleep. Because exec keeps the pid, the file names the
        // process the client has to kill, and the second launch overwrites it with its own. The
        // sleep keeps the process from ending by itself too soon.
        const QString runner = writeFakeRunner(
            caseDir,
            QStringLiteral("echo $$ > '%2/pid'\nhead -c 16 <&3 >/dev/null\nprintf '%1' >&3\nexec sleep 30")
                .arg(QLatin1String(c.frame), caseDir));
        // A new connection for each case, so that the failures of one do not count against the
        // next.
        auto connection = KesScriptRunnerConnection::create();
        connection->setRunnerExecutablePath(runner);
        KesScriptRunnerResponsePtr response;
        EXPECT_EQ(connection->executeRequestAndWait(source(QStringLiteral("return text x")), 10, &response),
                  Status::NoAnswer);
        EXPECT_FALSE(response);
        EXPECT_EQ(launches(runner), 2); // two pings, each to a new runner
        QFile pidFile(caseDir + QStringLiteral("/pid"));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(waitFor([&] { return processGone(pidFile.readAll().trimmed().toLongLong()); }));
    }
}

TEST_F(ScriptRunnerClientTest, ARunnerThatEndsAtOnceIsNotRelaunchedInALoop)
{
    const QString runner = writeFakeRunner(dir, QStringLiteral("exit 1"));
    client->setRunnerExecutablePath(runner);
    client->setRelaunchPolicy({10000, 60000, 60000, 5});
    KesScriptRunnerResponsePtr response;
    Outcome first;
    client->executeRequest(source(QStringLiteral("return text x")), nullptr, first.completion());
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(first.status, Status::NoAnswer);
    EXPECT_EQ(first.reason, QStringLiteral("Could not start the script runner"));
    // The first attempt and a single retry; after that the request fails instead of trying on.
    EXPECT_EQ(launches(runner), 2);
    // Within the back-off the next requests fail at once, without starting the runner again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client->executeRequestAndWait(source(QStringLiteral("return text x")), 10, &response),
                  Status::NoAnswer);
    // Still two launches: the three requests were refused without touching the runner.
    EXPECT_EQ(launches(runner), 2);

    // A separate client, because the first one is backing off and would refuse before looking at
    // the path. A file that cannot be started ends in the same NoAnswer.
    auto missing = KesScriptRunnerConnection::create();
    missing->setRunnerExecutablePath(dir + QStringLiteral("/no-such-runner"));
    EXPECT_EQ(missing->executeRequestAndWait(source(QStringLiteral("return text x")), 10, &response),
              Status::NoAnswer);
}

TEST_F(ScriptRunnerClientTest, TheProductRunnerAnswersThatLinuxHasNoEngine)
{
    client->setRunnerExecutablePath({}); // Helper/KestrixScriptRunner beside the test
    // Stops here if the product's runner was not built beside the test, since each request below
    // would fail for that reason alone.
    ASSERT_TRUE(QFile::exists(KesScriptRunnerConnection::defaultRunnerExecutablePath()));
    auto handler = source(QStringLiteral("on run\nend"));
    handler->setHandlerName(QStringLiteral("run"));
    // Source text, a compiled script and a handler call all get a normal answer that carries the
    // error, so a missing engine is not confused with a broken runner. Nothing here creates the
    // script file; the answer is about the engine all the same.
    for (const auto &request :
         {source(QStringLiteral("display dialog \"hi\"")),
          KesScriptRunnerRequest::requestWithCompiledScriptPath(QStringLiteral("/tmp/x.scpt")), handler}) {
        KesScriptRunnerResponsePtr response;
        EXPECT_EQ(client->executeRequestAndWait(request, 10, &response), Status::Answered);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->errorMessage(), QStringLiteral("AppleScript is not available on this system"));
        EXPECT_TRUE(response->isEngineUnavailable());
    }
}

TEST_F(ScriptRunnerClientTest, WithTheRunnerDisabledScriptsRunInThisProcess)
{
    // Set after the client was created, so the client must look at the setting later than its
    // construction.
    defaults.defaults().setBool(true, QStringLiteral("DisableScriptRunnerXPC"));
    // Points to no file, so a request that tried to start a runner would fail instead of being
    // answered.
    client->setRunnerExecutablePath(dir + QStringLiteral("/no-such-runner"));
    EXPECT_TRUE(client->disabled());

    // This system's engine: the same message as the runner, with no runner and no request number.
    auto request = source(QStringLiteral("display dialog \"hi\""));
    KesScriptRunnerResponsePtr response;
    EXPECT_EQ(client->executeRequestAndWait(request, 0, &response), Status::Answered);
    EXPECT_TRUE(response->isEngineUnavailable());
    // Numbers belong to the exchange with a runner; a request run in this process keeps its
    // initial 0.
    EXPECT_EQ(request->requestId(), 0u);

    auto engine = std::make_shared<KesTestScriptEngine>();
    // Replaces the system's engine with the tests' own, so that scripts can really run from here
    // on.
    client->setInProcessEngine(engine);
    auto handler = source(QStringLiteral("on shout\nreturn text LOUD\nend"));
    handler->setHandlerName(QStringLiteral("shout"));
    // Text that does not compile and a request without any script both end in NoAnswer with the
    // same reason. They never ran, unlike a script that runs and then fails.
    const struct {
        KesScriptRunnerRequestPtr request;
        Status status;
        QString result;
        QString reason;
    } cases[] = {
        {source(QStringLiteral("return text inside")), Status::Answered, QStringLiteral("inside"), QString()},
        {source(QStringLiteral("return int 5")), Status::Answered, QStringLiteral(""), QString()},
        {handler, Status::Answered, QStringLiteral("LOUD"), QString()},
        {source(QStringLiteral("!uncompilable")), Status::NoAnswer, QString(),
         QStringLiteral("Could not load script")},
        {std::make_shared<KesScriptRunnerRequest>(), Status::NoAnswer, QString(),
         QStringLiteral("Could not load script")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason.toStdString() + c.result.toStdString());
        Outcome outcome;
        client->executeRequest(c.request, nullptr, outcome.completion());
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.reason, c.reason);
        // A null result marks the rows that could not load a script and so have no response to
        // look into.
        if (!c.result.isNull()) {
            ASSERT_TRUE(outcome.response);
            EXPECT_EQ(outcome.response->resultDescriptor()->stringValue(), c.result);
        }
    }
    auto failing = source(QStringLiteral("error -2700 nope"));
    // An error raised by the script counts as an answer; its number, -2700, arrives in the
    // response.
    EXPECT_EQ(client->executeRequestAndWait(failing, 0, &response), Status::Answered);
    EXPECT_EQ(response->errorNumber(), -2700);

    // A token cancelled while the script ran stops it when it ends.
    auto token = std::make_shared<KesCancellationToken>();
    Outcome stopped;
    client->executeRequest(source(QStringLiteral("sleep 300\nreturn text done")), token,
                           stopped.completion());
    // There is no process to kill here, so the script sleeps to its end and its result is then
    // discarded. The reason is "Stopped by user", not the lost-runner text that a kill produces.
    token->cancel();
    ASSERT_TRUE(stopped.wait());
    EXPECT_EQ(stopped.status, Status::Stopped);
    EXPECT_EQ(stopped.reason, QStringLiteral("Stopped by user"));
    // None of the requests above started a runner.
    EXPECT_EQ(client->runnerPid(), 0);
}

// Talks to the runner directly over a socket, because the client would not send such frames. One
// bad frame is enough: the runner closes without replying and exits with status 3.
TEST(KesScriptRunnerService, AMalformedFrameClosesTheRunnersConnection)
{
    const struct {
        const char *name;
        QByteArray frame;
    } cases[] = {
        {"malformed", kesrunner::encodeFrame(kesrunner::Execute, 1, QByteArray("M\1\0\0\0"))},
        {"oversized",
         kesrunner::encodeFrame(kesrunner::Execute, 1, QByteArray()).replace(4, 4, "\xff\xff\xff\xff")},
        {"a reply from the application",
         kesrunner::encodeMessage(kesrunner::PingReply, 1, kesrunner::pingReplyValue(1))},
        {"unknown request key",
         kesrunner::encodeMessage(kesrunner::Execute, 1,
                                  KesRunnerValue::Map{{QStringLiteral("shell"), QStringLiteral("x")}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        // Close-on-exec keeps the test's end, fds[0], out of the runner. The other end is handed
        // over explicitly under the descriptor number the runner expects.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        XVTask task(QUrl::fromLocalFile(QStringLiteral(KES_TEST_SCRIPT_RUNNER)), {});
        task.addInheritedDescriptor(fds[1], kScriptRunnerSocketFd);
        ASSERT_TRUE(task.launch({}));
        ::close(fds[1]);
        // MSG_NOSIGNAL turns a socket already closed by the runner into a failed check instead of
        // a SIGPIPE that would end the whole test program.
        ASSERT_EQ(::send(fds[0], c.frame.constData(), std::size_t(c.frame.size()), MSG_NOSIGNAL),
                  c.frame.size());
        char byte;
        // Zero means the stream ended. That can be seen only because this process closed its copy
        // of fds[1] after the launch; otherwise the socket would stay open and recv() would block.
        EXPECT_EQ(::recv(fds[0], &byte, 1, 0), 0); // closed without an answer
        ASSERT_TRUE(task.waitForExit(std::chrono::seconds(10)));
        EXPECT_EQ(task.terminationStatus(), 3);
        ::close(fds[0]);
    }
}

TEST(KesScriptRunnerService, TheRunnerServesOnlyTheApplicationThatStartedIt)
{
    // Started without the socket: it refuses to run.
    XVTask alone(QUrl::fromLocalFile(KesScriptRunnerConnection::defaultRunnerExecutablePath()), {});
    ASSERT_TRUE(alone.launch({}));
    ASSERT_TRUE(alone.waitForExit(std::chrono::seconds(10)));
    // Its own exit status, distinct from the 3 that follows a bad frame.
    EXPECT_EQ(alone.terminationStatus(), 2);

    // Its parent is not the one it was started for (the parent ended before the death signal was armed).
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // This process is the real parent, so its pid plus one can never match. The runner must notice
    // the difference at startup and leave, even though its socket is in order.
    XVTask orphan(QUrl::fromLocalFile(QStringLiteral(KES_TEST_SCRIPT_RUNNER)),
                  {QStringLiteral("--parent-pid"), QString::number(::getpid() + 1)});
    orphan.addInheritedDescriptor(fds[1], kScriptRunnerSocketFd);
    ASSERT_TRUE(orphan.launch({}));
    ::close(fds[1]);
    ASSERT_TRUE(orphan.waitForExit(std::chrono::seconds(10)));
    // Having lost its application is no error, so the runner ends with 0.
    EXPECT_EQ(orphan.terminationStatus(), 0);
    char byte;
    // End of stream without a byte: the runner left before sending anything.
    EXPECT_EQ(::recv(fds[0], &byte, 1, 0), 0);
    ::close(fds[0]);
}
