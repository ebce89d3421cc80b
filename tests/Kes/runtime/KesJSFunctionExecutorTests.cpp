#include "Kes/runtime/KesJSFunctionExecutor.h"

#include "ScriptRunFixture.h"

#include <gtest/gtest.h>

using runtimetest::ScriptRunFixture;

namespace {

class KesJSFunctionExecutorTests : public ScriptRunFixture {};

} // namespace

TEST_F(KesJSFunctionExecutorTests, ValuesAndFulfilledPromisesBecomeSuccess)
{
    KesExecutionResultPtr result = run(callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 'hello' }")));
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess);
    EXPECT_EQ(result->text(), QStringLiteral("hello"));

    result = run(callOf(QStringLiteral("f"), QStringLiteral("{ f: async () => ({ n: 3 }) }")));
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess);
    EXPECT_EQ(result->value().toMap().value(QStringLiteral("n")).toInt(), 3);

    // A thenable that is not one of the context's promises is a plain value.
    result = run(
        callOf(QStringLiteral("f"), QStringLiteral("{ f: () => ({ then() { log.push('then'); }, k: 1 }) }")));
    EXPECT_EQ(result->value().toMap().value(QStringLiteral("k")).toInt(), 1);
    EXPECT_EQ(json(QStringLiteral("log")), QStringLiteral("[]"));

    // Population results stay script values.
    result =
        run(callOf(QStringLiteral("f"), QStringLiteral("{ f: () => [1, 2] }"), KesRuntimePhase::Population));
    EXPECT_FALSE(result->value().isValid());
    ASSERT_TRUE(result->jsRef());
    EXPECT_EQ(KesJSQueues::runSyncOnJSQueue([&] { return result->jsRef()->value().toJSON(); }),
              QStringLiteral("[1,2]"));
}

TEST_F(KesJSFunctionExecutorTests, FailuresAreClassified)
{
    struct Case {
        const char *thrown;
        KesExecutionStatus status;
        bool notSignedIn;
        qint64 pane;
    };
    const Case cases[] = {
        {"new Error('boom')", KesExecutionStatusError, false, 0},
        {"new Error('Not Signed In')", KesExecutionStatusSettingsError, true, 0},
        {"new Error('SETTINGS ERROR: no key')", KesExecutionStatusSettingsError, false, 0},
        {"Object.assign(new Error('x'), { __kestrixSignal: 'signInRequired' })",
         KesExecutionStatusSettingsError, true, 0},
        {"Object.assign(new Error('x'), { __kestrixSignal: 'settingsRequired' })",
         KesExecutionStatusSettingsError, false, 0},
        {"Object.assign(new Error('x'), { __kestrixSignal: 'other' })", KesExecutionStatusError, false, 0},
        {"Object.assign(new Error('x'), { response: { status: 403 } })", KesExecutionStatusSettingsError,
         true, 0},
        {"Object.assign(new Error('x'), { response: { status: 500 } })", KesExecutionStatusError, false, 0},
        {"Object.assign(new Error('x'), { __kestrixSignal: 'permissionRequired', __kestrixPermissionPane: 1, "
         "response: { status: 401 } })",
         KesExecutionStatusPermissionError, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.thrown);
        for (const char *form : {"{ f() { throw %1; } }", "{ f() { return Promise.reject(%1); } }"}) {
            SCOPED_TRACE(form);
            KesExecutionResultPtr result = run(
                callOf(QStringLiteral("f"), QString::fromLatin1(form).arg(QString::fromLatin1(c.thrown))));
            EXPECT_EQ(result->status(), c.status);
            EXPECT_EQ(result->isNotSignedIn(), c.notSignedIn);
            EXPECT_EQ(result->permissionPane(), c.pane);
            EXPECT_TRUE(result->failureReason().startsWith(QStringLiteral("Error: ")));
            EXPECT_TRUE(result->jsRef());
        }
    }

    KesExecutionResultPtr result = run(callOf(QString(), QStringLiteral("{ notAFunction: 1 }")));
    EXPECT_EQ(result->status(), KesExecutionStatusError);
    EXPECT_TRUE(result->failureReason().contains(QStringLiteral("Failed to invoke anonymous as function")));
    result = run(callOf(QStringLiteral("missing"), QStringLiteral("{}")));
    EXPECT_EQ(result->status(), KesExecutionStatusError);
}

TEST_F(KesJSFunctionExecutorTests, ArgumentOrderFollowsTheHostsBuild)
{
    for (qint64 version : {qint64(3748), qint64(3749)}) {
        SCOPED_TRACE(version);
        makeContext(std::make_shared<runtimetest::VersionedHost>(version));
        KesEventPtr event = KesEvent::mockEvent();
        event->setSelection(evaluate(QStringLiteral("{ tag: 'input' }")));
        event->setContext(evaluate(QStringLiteral("{ tag: 'context' }")));
        KesJSFunctionExecutor::Call call =
            callOf(QStringLiteral("f"),
                   QStringLiteral(
                       "{ f: (...a) => a.map(x => x === undefined ? 'undefined' : (x.tag || 'options')) }"),
                   KesRuntimePhase::Population);
        call.event = event;
        KesExecutionResultPtr result = run(std::move(call));
        ASSERT_EQ(result->status(), KesExecutionStatusSuccess);
        const QString order =
            KesJSQueues::runSyncOnJSQueue([&] { return result->jsRef()->value().toJSON(); });
        EXPECT_EQ(order, version == 3748 ? QStringLiteral("[\"input\",\"context\",\"options\"]")
                                         : QStringLiteral("[\"input\",\"options\",\"context\"]"));
    }
}

TEST_F(KesJSFunctionExecutorTests, ImmediateFailuresAndMissingEvents)
{
    KesJSFunctionExecutor::Call call =
        callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 1 }"), KesRuntimePhase::Action);
    call.event = nullptr;
    KesExecutionResultPtr immediate;
    call.completion = [&](const KesExecutionResultPtr &result) {
        immediate = result;
    };
    KesJSFunctionExecutor::execute(std::move(call));
    ASSERT_TRUE(immediate); // at once, on this thread
    EXPECT_EQ(immediate->failureReason(), QStringLiteral("Internal error: no event"));

    call = callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 1 }"));
    call.host = nullptr;
    immediate.reset();
    call.completion = [&](const KesExecutionResultPtr &result) {
        immediate = result;
    };
    KesJSFunctionExecutor::execute(std::move(call));
    ASSERT_TRUE(immediate);
    EXPECT_EQ(immediate->failureReason(), QStringLiteral("Internal error: no runtime host"));

    // The auth phase needs no event.
    call = callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 'ok' }"), KesRuntimePhase::Auth);
    call.event = nullptr;
    EXPECT_EQ(run(std::move(call))->text(), QStringLiteral("ok"));
}

TEST_F(KesJSFunctionExecutorTests, StopTokenEndsAPromiseThatNeverSettles)
{
    auto frame = KesRuntimeFrame::frameWithHost(m_host, KesRuntimePhase::Harness, QStringLiteral("f"));
    auto state = KesRuntimeInvocationState::stateWithMethodsEnabled(true, 0);
    frame->setState(state);
    KesJSFunctionExecutor::Call call =
        callOf(QStringLiteral("f"), QStringLiteral("{ f: () => new Promise(() => {}) }"));
    call.frame = frame;
    start(std::move(call));
    ASSERT_TRUE(kestest::pumpUntil([&] {
        return KesJSQueues::runSyncOnJSQueue([] { return true; }) &&
               KesRuntimeInvocation::allFunctionWaitingCount() == 1;
    }));
    EXPECT_FALSE(m_result);
    state->stopToken()->cancel();
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(m_result->status(), KesExecutionStatusStopped);
    EXPECT_EQ(m_result->failureReason(), QStringLiteral("Stopped by user"));
}

TEST_F(KesJSFunctionExecutorTests, RootDebugNameIsTheTextAfterTheLastFor)
{
    struct Case {
        QString name;
        QString expected;
    } const cases[] = {
        {QStringLiteral("greet"), QStringLiteral("greet")},
        {QStringLiteral("zero delay timer for greet"), QStringLiteral("greet")},
        {QStringLiteral("a for b for c"), QStringLiteral("c")},
    };
    for (const Case &c : cases) {
        KesJSFunctionExecutor::Call call = callOf(QStringLiteral("f"), QStringLiteral("{ f: () => 0 }"));
        call.debugName = c.name;
        call.container = KesJSQueues::runSyncOnJSQueue([&] {
            platform::JSContextPtr context = m_global->value().context();
            platform::JSValue object = context->makeObject();
            object.setProperty(QStringLiteral("f"),
                               context->makeFunction(QStringLiteral("f"), [](const platform::JSCall &jsCall) {
                                   return jsCall.context()->makeString(
                                       KesJSFunctionExecutor::currentRootDebugName());
                               }));
            return KesJSRef::refWithValue(object);
        });
        EXPECT_EQ(run(std::move(call))->text(), c.expected);
    }
    EXPECT_TRUE(
        KesJSQueues::runSyncOnJSQueue([] { return KesJSFunctionExecutor::currentRootDebugName(); }).isNull());
}
