#pragma once

// Runs script functions through the function executor in a context of its own and waits for their
// results on the main thread.

#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"

#include "RuntimeTestSupport.h"
#include "TestHosts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace runtimetest {

class VersionedHost : public TestHost {
public:
    explicit VersionedHost(qint64 version = 0) : TestHost(QStringLiteral("scripted")), m_version(version) {}
    qint64 requiredSoftwareVersion() const override { return m_version; }

private:
    qint64 m_version;
};

class ScriptRunFixture : public testing::Test {
protected:
    void SetUp() override { makeContext(std::make_shared<VersionedHost>()); }
    // The runtime queue may still be inside its post of a completion; the application must outlive it.
    void TearDown() override
    {
        KesJSQueues::runSyncOnJSQueue([] {});
    }

    void makeContext(KesRuntimeHostPtr host)
    {
        m_host = std::move(host);
        KesJSRuntime::sharedInstance();
        m_global = KesJSQueues::runSyncOnJSQueue([this] {
            platform::JSContextPtr context = KesJSContexts::contextForHost(m_host);
            KesJSRuntime::installTimerGlobals(context);
            context->evaluateScript(QStringLiteral("var log = [];"));
            return KesJSRef::refWithValue(context->globalObject());
        });
    }

    /// The value of the expression, evaluated in the fixture's context.
    std::shared_ptr<KesJSRef> evaluate(const QString &source)
    {
        return KesJSQueues::runSyncOnJSQueue([&] {
            platform::JSContextPtr context = m_global->value().context();
            platform::JSValue value =
                context->evaluateScript(QStringLiteral("(") + source + QStringLiteral(")"));
            EXPECT_FALSE(context->hasException()) << context->exception().toString().toStdString();
            context->clearException();
            return KesJSRef::refWithValue(value);
        });
    }

    /// The expression's value as JSON.
    QString json(const QString &expression)
    {
        const std::shared_ptr<KesJSRef> value = evaluate(expression);
        return KesJSQueues::runSyncOnJSQueue([&] { return value ? value->value().toJSON() : QString(); });
    }

    void start(KesJSFunctionExecutor::Call call)
    {
        m_result.reset();
        call.completion = [this](const KesExecutionResultPtr &result) {
            EXPECT_FALSE(m_result) << "completed twice";
            m_result = result;
        };
        KesJSFunctionExecutor::execute(std::move(call));
    }

    KesJSFunctionExecutor::Call callOf(const QString &name, const QString &containerSource,
                                       KesRuntimePhase phase = KesRuntimePhase::Harness)
    {
        KesJSFunctionExecutor::Call call;
        call.functionName = name;
        call.container = evaluate(containerSource);
        call.event = KesEvent::mockEvent();
        call.phase = phase;
        call.debugName = name.isNull() ? QStringLiteral("anonymous") : name;
        call.host = m_host;
        return call;
    }

    /// Runs the call and waits for its one completion.
    KesExecutionResultPtr run(KesJSFunctionExecutor::Call call)
    {
        start(std::move(call));
        EXPECT_TRUE(waitForResult());
        return m_result;
    }

    bool waitForResult()
    {
        return kestest::pumpUntil([this] { return m_result != nullptr; }, 20000);
    }

    Watchdog m_watchdog;
    KesRuntimeHostPtr m_host;
    std::shared_ptr<KesJSRef> m_global;
    KesExecutionResultPtr m_result;
};

} // namespace runtimetest
