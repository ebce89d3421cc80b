#include "EngineTestSupport.h"

#include <atomic>
#include <thread>

namespace {

// Machine 2 is this file's alone: its check would end other tests' scripts.
class JSVirtualMachineTermination : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        m_machine->setTerminationCheck(0.02, [this] {
            m_checkThread = std::this_thread::get_id();
            ++m_checks;
            return m_end.load();
        });
    }
    void TearDown() override { m_machine->setTerminationCheck(0, nullptr); }

    platform::JSVirtualMachinePtr m_machine = machine(2);
    platform::JSContextPtr m_guarded = platform::JSContext::create(m_machine);
    std::atomic<bool> m_end{true};
    std::atomic<int> m_checks{0};
    std::thread::id m_checkThread;
};

} // namespace

TEST_F(JSVirtualMachineTermination, EndsScriptsThatNeverReturnAndTheMachineRunsOn)
{
    const char *const scripts[] = {
        "while (true) {}",
        "'use strict'; function spin() { return spin(); } spin();", // a proper tail call is a loop
        "for (;;) { try { while (true) {} } catch (e) {} }",        // no script can catch the end
        "const kept = []; for (;;) kept.push(new Array(1000).fill(1));",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        m_guarded->clearException();
        m_guarded->evaluateScript(QString::fromUtf8(script));
        EXPECT_TRUE(m_guarded->hasException());
        EXPECT_EQ(m_checkThread, std::this_thread::get_id());
        m_guarded->clearException();
        EXPECT_EQ(m_guarded->evaluateScript(QStringLiteral("6 * 7")).toInt32(), 42);
        EXPECT_FALSE(m_guarded->hasException());
    }
}

TEST_F(JSVirtualMachineTermination, ACheckThatSaysNoLetsTheScriptFinish)
{
    m_end = false;
    const platform::JSValue result = m_guarded->evaluateScript(
        QStringLiteral("const end = Date.now() + 600; let n = 0; while (Date.now() < end) ++n; 'finished'"));
    EXPECT_FALSE(m_guarded->hasException());
    EXPECT_EQ(result.toString(), QStringLiteral("finished"));
    EXPECT_GE(m_checks.load(), 2) << m_checks.load();

    // Removed, the check is never asked again.
    m_machine->setTerminationCheck(0, nullptr);
    m_checks = 0;
    m_guarded->evaluateScript(QStringLiteral("const stop = Date.now() + 80; while (Date.now() < stop) {}"));
    EXPECT_EQ(m_checks.load(), 0);
}

TEST_F(JSVirtualMachineTermination, AnEndInPromiseJobsIsDiscardedBeforeTheNextCall)
{
    // The loop runs in a promise job the engine runs on its way out of the call; the end reaches no caller.
    m_guarded->evaluateScript(QStringLiteral("globalThis.later = async () => { await null; for (;;) {} };"));
    m_guarded->globalObject().property(QStringLiteral("later")).call({});
    m_guarded->clearException();
    m_guarded->discardTermination();
    EXPECT_TRUE(m_guarded->globalObject().setProperty(QStringLiteral("after"), m_guarded->makeNumber(1)));
    EXPECT_FALSE(m_guarded->hasException());
    EXPECT_EQ(m_guarded->evaluateScript(QStringLiteral("after + 1")).toInt32(), 2);
}

TEST_F(JSVirtualMachineTermination, TheEnginesOptionsStayOutOfTheEnvironmentProgramsInherit)
{
    // Set through the engine's API: a program the user starts from here (a browser on the same engine)
    // must not inherit them. The loops above end, so the polling option took effect all the same.
    EXPECT_EQ(std::getenv("JSC_usePollingTraps"), nullptr);
    EXPECT_EQ(std::getenv("JSC_useJIT"), nullptr);
}
