// AppleScripts and shortcuts from scripts: what Linux answers (through the real script runner too), the
// success and failure paths a fake runner drives, argument refusals, package files, the Reminders
// permission and the frames that refuse.

#include "Kes/runtime/api/KesRunAppleScript.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "Kes/actions/KesScriptRunnerConnection.h"
#include "Kes/runtime/api/KesScriptRunnerClient.h"
#include "Platform/reminders/RemindersAccess.h"
#include "Platform/reminders/fake/FakeRemindersAccess.h"

#include "Kes/runtime/OutsideScriptsFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

using runtimetest::OutsideScriptsFixture;

namespace {

// Decodes as UTF-8, which the accented script source in the package file test depends on.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds a 'doub' descriptor from the raw bytes of the double in the machine's own byte order. The
// optional result is dereferenced unchecked, so this type and data must be accepted.
KesAppleEventDescriptor doubleDescriptor(double value)
{
    QByteArray data(sizeof value, '\0');
    std::memcpy(data.data(), &value, sizeof value);
    return *KesAppleEventDescriptor::rawDescriptor(KesFourCharCode("doub"), data);
}

// Puts a fake runner behind the scripting calls. The executor appends to m_requests and tests read
// it through requests(), both under m_mutex, so a test may look at the list whichever thread the
// executor ran on.
class KesRunAppleScriptTests : public OutsideScriptsFixture {
protected:
    using Answer = std::function<void(const KesScriptRunnerClient::Completion &completion)>;

    void TearDown() override
    {
        // The executor and the shared reminders access outlive a single test. The executor
        // installed by answerWith() captures this, so it has to go before the fixture does, or a
        // later request would reach a destroyed object.
        KesScriptRunnerClient::setExecutor(nullptr);
        platform::RemindersAccess::setShared(nullptr);
        OutsideScriptsFixture::TearDown();
    }

    /// A runner that records each request and answers it as the block says.
    void answerWith(Answer answer)
    {
        // The answer is captured by value because the executor is called after this method has
        // returned. Calling answerWith() again replaces the executor but keeps the requests
        // recorded so far.
        KesScriptRunnerClient::setExecutor([this, answer](const KesScriptRunnerRequestPtr &request,
                                                          const KesCancellationTokenPtr &,
                                                          KesScriptRunnerClient::Completion completion) {
            {
                // The lock covers only the append. It is released before the answer runs, since a
                // completion that led back to requests() or to another request would otherwise
                // block on this non-recursive mutex. Recording first also means a settled promise
                // finds its request already in the list.
                std::lock_guard lock(m_mutex);
                m_requests.append(request);
            }
            answer(completion);
        });
    }
    void answerResult(const std::optional<KesAppleEventDescriptor> &result)
    {
        // An empty optional is passed on as it is, which lets tests tell a script without a result
        // from one that returned an empty descriptor.
        answerWith([result](const KesScriptRunnerClient::Completion &completion) {
            completion(KesScriptRunnerResponse::responseWithResultDescriptor(result),
                       KesScriptRunnerClient::Status::Answered, QString());
        });
    }
    QList<KesScriptRunnerRequestPtr> requests()
    {
        // Returns a copy made under the lock, so callers can index it without holding the mutex.
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    /// JSON of what the promise settles with: "resolved <value as JSON>" or the error's message, number,
    /// signal and pane.
    QString settled(const QString &promise, KesRuntimePhase phase = KesRuntimePhase::Action)
    {
        // Success gives a string and failure an array, so the two can't be confused. There are two
        // layers of JSON: a result of t becomes the text resolved "t", which resultJSON then
        // quotes again with escapes. Properties the error lacks are undefined and show as null in
        // the array. A call that throws instead of returning a promise is not caught by these
        // handlers; such cases go through thrownIn().
        return resultJSON(
            runAsync(s("return %1.then(r => 'resolved ' + JSON.stringify(r), e => [e.message, e.errorNumber,"
                       " e.__kestrixSignal, e.__kestrixPermissionPane]);")
                         .arg(promise),
                     phase));
    }

    std::mutex m_mutex;
    QList<KesScriptRunnerRequestPtr> m_requests;
};

} // namespace

TEST_F(KesRunAppleScriptTests, LinuxAnswersThatAppleScriptIsNotAvailable)
{
    // The file must exist, because a missing one throws before any runner is asked and the file
    // call would then not reach the answer tested here.
    writeFile(s("a.applescript"), "return 1");
    const QString unavailable = s(R"(["AppleScript is not available on this system",null,null,null])");
    // Without a runner client, and through the program's own runner process.
    EXPECT_EQ(settled(s("kestrix.runAppleScript('return 1')")), unavailable);
    // The executor's copy of this pointer keeps the connection alive for as long as the executor
    // is installed.
    const std::shared_ptr<KesScriptRunnerConnection> connection = KesScriptRunnerConnection::create();
    KesScriptRunnerClient::setExecutor([connection](const KesScriptRunnerRequestPtr &request,
                                                    const KesCancellationTokenPtr &stopToken,
                                                    KesScriptRunnerClient::Completion completion) {
        connection->executeRequest(request, stopToken,
                                   [completion](KesScriptRunnerResponsePtr response,
                                                KesScriptRunnerStatus status, const QString &reason) {
                                       // The status crosses by number from one enum to the other,
                                       // so both must give the same value to the same state.
                                       completion(response, KesScriptRunnerClient::Status(int(status)),
                                                  reason);
                                   });
    });
    for (const char *call :
         {"kestrix.runAppleScript('return 1')", "kestrix.runAppleScriptFile('a.applescript')",
          "kestrix.runShortcut('Make PDF', {input: 'text'})"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(settled(s(call)), unavailable);
    }
    KesScriptRunnerClient::setExecutor(nullptr);
}

TEST_F(KesRunAppleScriptTests, ResultsBecomeScriptValues)
{
    // A double, a text and a record with unreadable data, in one list. The record has no script
    // value and leaves null in its place, so the items around it keep their positions.
    answerResult(KesAppleEventDescriptor::listDescriptor(
        {doubleDescriptor(2.5), KesAppleEventDescriptor::textDescriptor(s("x")),
         *KesAppleEventDescriptor::rawDescriptor(KesFourCharCode("reco"), QByteArray("\x01\x02", 2))}));
    // The unknown option is skipped without an error, and the handler name and parameters reach
    // the request as given.
    EXPECT_EQ(settled(s("kestrix.runAppleScript('return {2.5, \"x\", {a:1}}', {handler: 'go',"
                        " parameters: ['a', true], ignored: 1})")),
              s("\"resolved [2.5,\\\"x\\\",null]\""));
    // Must be an ASSERT, since first() on an empty list is not allowed.
    ASSERT_EQ(requests().size(), 1);
    const KesScriptRunnerRequestPtr request = requests().first();
    EXPECT_EQ(request->source(), s("return {2.5, \"x\", {a:1}}"));
    EXPECT_EQ(request->handlerName(), s("go"));
    EXPECT_EQ(request->parameters(),
              (QList<KesAppleEventDescriptor>{KesAppleEventDescriptor::textDescriptor(s("a")),
                                              KesAppleEventDescriptor::booleanDescriptor(true)}));

    // No result and an empty descriptor both read as undefined. The two booleans are told by their
    // type code alone and carry no data. The integer 0x100000007 is 4294967296 + 7, and 7 comes
    // back because just the low 32 bits are kept.
    const struct {
        std::optional<KesAppleEventDescriptor> result;
        const char *expected;
    } cases[] = {
        {std::nullopt, "\"resolved undefined\""},
        {KesAppleEventDescriptor(), "\"resolved undefined\""},
        {*KesAppleEventDescriptor::rawDescriptor(KesFourCharCode("true"), {}), "\"resolved true\""},
        {*KesAppleEventDescriptor::rawDescriptor(KesFourCharCode("fals"), {}), "\"resolved false\""},
        {KesAppleEventDescriptor::integerDescriptor(0x100000007), "\"resolved 7\""},
        {KesAppleEventDescriptor::textDescriptor(s("t")), "\"resolved \\\"t\\\"\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        answerResult(c.result);
        EXPECT_EQ(settled(s("kestrix.runAppleScript('x')")), s(c.expected));
    }
}

TEST_F(KesRunAppleScriptTests, ShortcutsRunThroughAHandlerWithTheNameAndInput)
{
    answerResult(KesAppleEventDescriptor::textDescriptor(s("done")));
    EXPECT_EQ(settled(s("kestrix.runShortcut('Make PDF', {input: 'text'})")), s("\"resolved \\\"done\\\"\""));
    EXPECT_EQ(settled(s("kestrix.runShortcut('Other')")), s("\"resolved \\\"done\\\"\""));
    ASSERT_EQ(requests().size(), 2);
    // The source holds neither the name nor the input. Both travel as handler parameters, so
    // quotes or line breaks in them can't change the script.
    EXPECT_EQ(
        requests()[0]->source(),
        s("on runShortcut(theShortcut,theText)\n"
          "tell application \"Shortcuts Events\" to return run shortcut theShortcut with input theText\n"
          "end runShortcut"));
    EXPECT_EQ(requests()[0]->handlerName(), s("runShortcut"));
    EXPECT_EQ(requests()[0]->parameters(),
              (QList<KesAppleEventDescriptor>{KesAppleEventDescriptor::textDescriptor(s("Make PDF")),
                                              KesAppleEventDescriptor::textDescriptor(s("text"))}));
    // Without an input the second parameter is still sent, as an empty text, because the handler
    // is declared with two.
    EXPECT_EQ(requests()[1]->parameters()->at(1), KesAppleEventDescriptor::textDescriptor(s("")));
    EXPECT_TRUE(m_recording->messages().contains(s("Using AppleScript to run shortcut Make PDF")));
    EXPECT_TRUE(m_recording->messages().contains(
        s("Script called 'runShortcut' with arg 'Make PDF' and arg2 '{\"input\":\"text\"}'")));
}

TEST_F(KesRunAppleScriptTests, FailuresOfTheRunnerAndTheScriptReject)
{
    // A stopped run resolves with undefined instead of rejecting. For the other states without a
    // response, a reason is used as the message when there is one and a general sentence when it
    // is empty. In an answered error, -1743 adds the permission signal but no pane, and a missing
    // message gets its own default while the number is kept.
    const struct {
        KesScriptRunnerClient::Status status;
        KesScriptRunnerResponsePtr response;
        const char *reason, *expected;
    } cases[] = {
        {KesScriptRunnerClient::Status::Stopped, nullptr, "", "\"resolved undefined\""},
        {KesScriptRunnerClient::Status::Failed, nullptr, "The runner went away",
         R"(["The runner went away",null,null,null])"},
        {KesScriptRunnerClient::Status::TimedOut, nullptr, "",
         R"(["The script runner could not run the script.",null,null,null])"},
        {KesScriptRunnerClient::Status::Answered,
         KesScriptRunnerResponse::responseWithErrorNumber(-1743, s("Not allowed")), "",
         R"(["Not allowed",-1743,"permissionRequired",null])"},
        {KesScriptRunnerClient::Status::Answered,
         KesScriptRunnerResponse::responseWithErrorNumber(-2753, QString()), "",
         R"(["Unknown AppleScript error.",-2753,null,null])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        // The row is captured by reference, which works because settled() waits for the outcome
        // before the loop moves on.
        answerWith([&c](const KesScriptRunnerClient::Completion &completion) {
            completion(c.response, c.status, s(c.reason));
        });
        EXPECT_EQ(settled(s("kestrix.runAppleScript('x')")), s(c.expected));
    }
}

TEST_F(KesRunAppleScriptTests, RefusedArgumentsThrowBeforeAnythingIsSent)
{
    answerResult(std::nullopt);
    // This file is present so that its refusal can come only from the extension.
    writeFile(s("notes.txt"), "x");
    // A handler of the wrong kind, such as 5, counts as no handler. The missing.SCPT row gets as
    // far as the file lookup, which shows that the extension is compared without regard to case.
    const struct {
        const char *expression, *message;
    } cases[] = {
        {"kestrix.runAppleScript('x', {parameters: ['a']})",
         "A handler name is required when giving parameters"},
        {"kestrix.runAppleScript('x', {handler: 5, parameters: ['a']})",
         "A handler name is required when giving parameters"},
        {"kestrix.runAppleScript('x', {handler: 'h', parameters: [1]})",
         "Parameters must be strings or booleans"},
        {"kestrix.runAppleScript('x', {handler: 'h', parameters: [null]})",
         "Parameters must be strings or booleans"},
        {"kestrix.runAppleScript('x', {permissions: ['calendar']})", "Unknown permission 'calendar'"},
        {"kestrix.runAppleScript('')", "Empty script"},
        {"kestrix.runAppleScript()", "Empty script"},
        {"kestrix.runAppleScriptFile('')", "A file path is required"},
        {"kestrix.runAppleScriptFile(['a.scpt'])", "A file path is required"},
        {"kestrix.runAppleScriptFile('notes.txt')",
         "AppleScript file must have 'applescript' or 'scpt' extension"},
        {"kestrix.runAppleScriptFile('missing.applescript')", "No file 'missing.applescript' in the package"},
        {"kestrix.runAppleScriptFile('missing.SCPT')", "No file 'missing.SCPT' in the package"},
        {"kestrix.runShortcut('')", "A shortcut name is required"},
        {"kestrix.runShortcut('n', {input: 5})", "input must be a string"},
        // Parameters and permissions of the wrong kind are not used at all.
        {"kestrix.runAppleScript('x', {parameters: []})", "no throw"},
        {"kestrix.runAppleScript('x', {parameters: 'a', permissions: 'calendar'})", "no throw"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        // thrownIn() gives "no throw" when the call returns normally, which the last two rows
        // expect.
        EXPECT_EQ(thrownIn(s(c.expression)), s(c.message));
    }
    // The two accepted calls at the end of the table account for both requests; the fourteen
    // refused ones sent nothing.
    EXPECT_EQ(requests().size(), 2);
}

TEST_F(KesRunAppleScriptTests, PackageFilesAreReadOrHandedOverByPath)
{
    answerResult(std::nullopt);
    // The bytes c3 a9 are one UTF-8 character, so the source compared below also proves the
    // decoding. The mixed-case extension must be accepted as well.
    writeFile(s("Script.AppleScript"), "return \"caf\xc3\xa9\"");
    writeFile(s("compiled.scpt"), "FasdUAS");
    EXPECT_EQ(settled(s("kestrix.runAppleScriptFile('Script.AppleScript')")), s("\"resolved undefined\""));
    EXPECT_EQ(settled(s("kestrix.runAppleScriptFile('compiled.scpt', {handler: 'run'})")),
              s("\"resolved undefined\""));
    ASSERT_EQ(requests().size(), 2);
    EXPECT_EQ(requests()[0]->source(), s("return \"caf\u00e9\""));
    // A request carries either source text or a path. A null path marks the text form, while a
    // compiled script is named by its full path in the package folder.
    EXPECT_TRUE(requests()[0]->compiledScriptPath().isNull());
    EXPECT_EQ(requests()[1]->compiledScriptPath(), m_folder + s("/compiled.scpt"));
    EXPECT_EQ(requests()[1]->handlerName(), s("run"));
}

TEST_F(KesRunAppleScriptTests, RemindersAreAskedForBeforeTheScriptRuns)
{
    answerResult(KesAppleEventDescriptor::textDescriptor(s("ran")));
    const QString refused = s(R"(["Reminders permission is denied",null,"permissionRequired",1])");
    // The permission is named twice on purpose: duplicates are kept, and each entry is checked in
    // turn.
    const QString call = s("kestrix.runAppleScript('x', {permissions: ['reminders', 'reminders']})");
    // Linux has no reminders: always refused, the script never sent.
    EXPECT_EQ(settled(call), refused);
    EXPECT_TRUE(requests().isEmpty());

    using Status = platform::RemindersAccess::Status;
    // Only an undetermined status leads to a request, once per entry, hence 2, even when the first
    // is refused. The first two rows would grant if asked, which shows that a settled refusal is
    // not asked about again. Write-only access is enough to run.
    const struct {
        Status status;
        bool grants;
        bool runs;
        int asked;
    } cases[] = {
        {Status::Restricted, true, false, 0},   {Status::Denied, true, false, 0},
        {Status::Authorized, false, true, 0},   {Status::WriteOnly, false, true, 0},
        {Status::NotDetermined, true, true, 2}, {Status::NotDetermined, false, false, 2},
    };
    for (const auto &c : cases) {
        // Joins status and grant into one number, so the two undetermined rows can be told apart
        // in a failure.
        SCOPED_TRACE(int(c.status) * 10 + c.grants);
        // A new fake for each row starts its request count at zero, while the recorded script
        // requests add up over the loop and need the difference taken below.
        auto access = std::make_shared<platform::FakeRemindersAccess>(c.status, c.grants);
        platform::RemindersAccess::setShared(access);
        const qsizetype before = requests().size();
        EXPECT_EQ(settled(call), c.runs ? s("\"resolved \\\"ran\\\"\"") : refused);
        EXPECT_EQ(requests().size() - before, c.runs ? 1 : 0);
        EXPECT_EQ(access->requestCount(), c.asked);
    }
}

TEST_F(KesRunAppleScriptTests, FramesDecideWhoMayRunScripts)
{
    answerResult(KesAppleEventDescriptor::textDescriptor(s("ok")));
    // Stays off for the rest of the test, so the shortcut below succeeds without it.
    useEntitlement(false);
    EXPECT_EQ(thrownIn(s("kestrix.runAppleScript('x')")),
              s("Using runAppleScript requires the 'script' entitlement"));
    // Nothing here writes a.scpt, yet the message is about the entitlement: that check comes
    // before the file lookup, and it names runAppleScript for both calls.
    EXPECT_EQ(thrownIn(s("kestrix.runAppleScriptFile('a.scpt')")),
              s("Using runAppleScript requires the 'script' entitlement"));
    // A shortcut needs no entitlement.
    EXPECT_EQ(settled(s("kestrix.runShortcut('S')")), s("\"resolved \\\"ok\\\"\""));
    EXPECT_EQ(thrownIn(s("kestrix.runShortcut('S')"), KesRuntimePhase::Population),
              s("Method may not be called at this time"));

    // The routines themselves, reached in a frame that allows no asynchronous work.
    KesJSQueues::runSyncOnJSQueue([this] {
        const platform::JSContextPtr context = m_global->value().context();
        const auto direct = [&](const char *name, platform::JSNativeFunction function) {
            context->globalObject().setProperty(s(name), context->makeFunction(s(name), std::move(function)));
        };
        // In this phase the kestrix methods refuse with their own message before reaching these
        // routines. Calling the routine from a plain global function gets past that and exercises
        // its own check. An empty promise is turned into undefined so that the engine gets a
        // proper value.
        direct("directAppleScript", [](const platform::JSCall &call) {
            const platform::JSValue promise = KesRunAppleScript(s("x"), std::nullopt, call.argument(0));
            return promise.isEmpty() ? call.undefinedValue() : promise;
        });
        direct("directShortcut", [](const platform::JSCall &call) {
            const platform::JSValue promise = KesRunShortcut(s("S"), call.argument(0));
            return promise.isEmpty() ? call.undefinedValue() : promise;
        });
    });
    // The wording differs from the method's "may not be called" message above, which shows that
    // the routine itself refused.
    EXPECT_EQ(thrownIn(s("directAppleScript()"), KesRuntimePhase::Population),
              s("runAppleScript may not be used at this time"));
    EXPECT_EQ(thrownIn(s("directShortcut()"), KesRuntimePhase::Population),
              s("runShortcut may not be used at this time"));
}

TEST(KesRunAppleScript, ParametersAndPermissionsOfConfigurations)
{
    platform::ScopedRecordingSystemLog log;
    const QList<KesAppleEventDescriptor> descriptors =
        KesAppleEventDescriptorsForParameters({s("hi"), true, 3, QVariantMap()});
    EXPECT_EQ(descriptors, (QList<KesAppleEventDescriptor>{KesAppleEventDescriptor::textDescriptor(s("hi")),
                                                           KesAppleEventDescriptor::booleanDescriptor(true),
                                                           KesAppleEventDescriptor::textDescriptor(s("???")),
                                                           KesAppleEventDescriptor::textDescriptor(s(""))}));
    EXPECT_TRUE(log.lines().join(s("\n")).contains(s("Don't know how to deal with non-boolean number!")));
    // Unknown names and values that are not strings are dropped, while order and duplicates stay.
    EXPECT_EQ(KesFilterScriptPermissions({s("reminders"), s("calendar"), 1, s("reminders")}),
              (QStringList{s("reminders"), s("reminders")}));
    EXPECT_TRUE(KesIsAppleEventNotPermittedError(-1743));
    EXPECT_FALSE(KesIsAppleEventNotPermittedError(-1728));
}
