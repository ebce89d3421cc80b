/*
 * Checks which script context a runtime host is given and how contexts are created, named,
 * extended and collected. Trusted hosts share one context, another host gets a new one for each
 * request, and a null host stands for the program's internal context, which lives in a separate
 * virtual machine. Work on the runtime machine goes through the JS queue and work on the internal
 * one through its own queue, which is why the tests wrap their calls in blocks run there. Shared
 * contexts and the context extender outlast a single test, so a test has to undo what it installs.
 */
#include "Kes/runtime/KesJSContexts.h"

#include "Kes/runtime/KesJSQueues.h"
#include "RuntimeTestSupport.h"
#include "TestHosts.h"

#include "Kes/shell/core/KesDeveloperSettings.h"
#include "Platform/javascript/JSNativeClass.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using platform::JSContextPtr;
using runtimetest::RecordedInconsistencies;
using runtimetest::TestHost;
using runtimetest::Watchdog;

TEST(KesJSContexts, ContextTable)
{
    Watchdog watchdog;
    const auto trustedA = std::make_shared<TestHost>(QStringLiteral("a"), true);
    const auto trustedB = std::make_shared<TestHost>(QStringLiteral("b"), true);
    const auto untrusted = std::make_shared<TestHost>(QStringLiteral("com.example.unsigned"));

    KesJSQueues::runSyncOnJSQueue([&] {
        const JSContextPtr shared = KesJSContexts::contextForHost(trustedA);
        // A different host object with a different identifier still gets the same context; trust
        // decides, not identity.
        EXPECT_EQ(KesJSContexts::contextForHost(trustedB), shared);
        EXPECT_EQ(shared->name(), QStringLiteral("Extensions Shared Context"));
        EXPECT_EQ(shared->virtualMachine(), KesJSContexts::runtimeVirtualMachine());

        const JSContextPtr first = KesJSContexts::contextForHost(untrusted);
        // The same untrusted host asked twice gets two contexts, so a caller that needs its
        // globals again must keep the context it was given.
        const JSContextPtr second = KesJSContexts::contextForHost(untrusted);
        EXPECT_NE(first, second);
        EXPECT_NE(first, shared);
        EXPECT_EQ(first->name(), QStringLiteral("JS Host: com.example.unsigned"));
        // The name comes from the host's identifier, so two separate contexts can carry the same
        // one; it doesn't identify a context.
        EXPECT_EQ(second->name(), first->name());
        EXPECT_EQ(first->virtualMachine(), KesJSContexts::runtimeVirtualMachine());

        // Globals of one are not globals of the other.
        first->evaluateScript(QStringLiteral("var mine = 1"));
        // `typeof` answers "undefined" for a name that was never declared, where reading the name
        // directly would throw.
        EXPECT_EQ(second->evaluateScript(QStringLiteral("typeof mine")).toString(),
                  QStringLiteral("undefined"));
        EXPECT_EQ(shared->evaluateScript(QStringLiteral("typeof mine")).toString(),
                  QStringLiteral("undefined"));

        const JSContextPtr shims = KesJSContexts::serviceShimsContext();
        EXPECT_EQ(shims, KesJSContexts::serviceShimsContext());
        EXPECT_EQ(shims->name(), QStringLiteral("Service Shims Context"));
        EXPECT_EQ(shims->virtualMachine(), KesJSContexts::runtimeVirtualMachine());
    });

    // A separate block, because the internal context belongs to the internal queue and not to the
    // one used above.
    KesJSQueues::runSyncOnInternalJSQueue([] {
        const JSContextPtr internal = KesJSContexts::contextForHost(nullptr);
        EXPECT_EQ(internal, KesJSContexts::contextForHost(nullptr));
        // Made as "Internal Shared Context"; the built-in helper modules rename it when they load their
        // first module, which an earlier test in the process may have made them do.
        EXPECT_TRUE(internal->name() == QStringLiteral("Internal Shared Context") ||
                    internal->name() == QStringLiteral("Internal Utils"))
            << internal->name().toStdString();
        EXPECT_EQ(internal->virtualMachine(), KesJSContexts::internalVirtualMachine());
        EXPECT_NE(KesJSContexts::internalVirtualMachine(), KesJSContexts::runtimeVirtualMachine());
    });
}

// Relies on the host being untrusted: each request makes a new context, so the second one is
// created under the changed setting. A shared context would simply be returned again.
TEST(KesJSContexts, ContextsKeepTheInspectionSettingTheyWereMadeWith)
{
    Watchdog watchdog;
    runtimetest::ScopedMemoryDefaults defaults;
    const auto host = std::make_shared<TestHost>(QStringLiteral("inspect"));
    defaults.defaults().setBool(false, KesEnableJSInspectionKey);
    const JSContextPtr before =
        KesJSQueues::runSyncOnJSQueue([&] { return KesJSContexts::contextForHost(host); });
    defaults.defaults().setBool(true, KesEnableJSInspectionKey);
    const JSContextPtr after =
        KesJSQueues::runSyncOnJSQueue([&] { return KesJSContexts::contextForHost(host); });
    // Both are examined after the setting was switched on, so a false for the first shows that the
    // change did not reach an existing context.
    KesJSQueues::runSyncOnJSQueue([&] {
        EXPECT_FALSE(before->isInspectable());
        EXPECT_TRUE(after->isInspectable());
    });
}

TEST(KesJSContexts, EveryNewContextIsExtendedBeforeItIsHandedOut)
{
    Watchdog watchdog;
    // Atomic because the extender runs on the JS queue while the test thread reads the results.
    std::atomic<int> extended{0};
    std::atomic<bool> unnamedWhileExtended{false};
    KesJSContexts::setContextExtender([&](const JSContextPtr &context) {
        // The extender runs before the context gets its name, so an extender can't tell contexts
        // apart by name.
        unnamedWhileExtended = context->name().isNull();
        context->globalObject().setProperty(QStringLiteral("extended"), context->makeBoolean(true));
        ++extended;
    });
    const auto host = std::make_shared<TestHost>(QStringLiteral("extended"));
    const QString seen = KesJSQueues::runSyncOnJSQueue([&] {
        const JSContextPtr context = KesJSContexts::contextForHost(host);
        // The first script run in the new context already sees the property, so extending was
        // finished before the context was returned.
        return context->evaluateScript(QStringLiteral("typeof extended")).toString() + u'/' + context->name();
    });
    // The extender is process-wide and captures this test's locals by reference. Left in place, it
    // would touch dead variables when a later test creates a context.
    KesJSContexts::setContextExtender(nullptr);
    EXPECT_EQ(seen, QStringLiteral("boolean/JS Host: extended"));
    EXPECT_EQ(extended.load(), 1);
    EXPECT_TRUE(unnamedWhileExtended.load());
}

// Being on some JS queue is not enough: it has to be the queue that owns the context.
TEST(KesJSContexts, ContextsUsedOffTheirQueueAreReported)
{
#ifdef NDEBUG
    GTEST_SKIP() << "queue affinity is checked in debug builds";
#endif
    Watchdog watchdog;
    RecordedInconsistencies reports;
    const auto host = std::make_shared<TestHost>(QStringLiteral("off-queue"));
    // Called on the test's own thread, which is no JS queue.
    KesJSContexts::contextForHost(host);
    // Runs on the runtime queue, but a null host means the internal context, so this is reported
    // as well.
    KesJSQueues::runSyncOnJSQueue([] { KesJSContexts::contextForHost(nullptr); });
    EXPECT_EQ(reports.messages(),
              (QStringList{QStringLiteral("A runtime host's context used off its JS queue"),
                           QStringLiteral("The internal shared context used off its JS queue")}));
}

TEST(KesJSContexts, CollectGarbageReturnsAtOnceAndCollectsOnTheQueues)
{
    Watchdog watchdog;
    const auto host = std::make_shared<TestHost>(QStringLiteral("garbage"));
    auto cls = platform::JSNativeClass::create(QStringLiteral("Garbage"));
    std::atomic<int> released{0};
    std::atomic<int> releasedOffQueue{0};
    for (int round = 0; round < 8; ++round) {
        // The context is local to the block, so nothing here holds the four wrappers once it ends.
        // Eight rounds make 32 objects in total.
        KesJSQueues::jsQueue()->async([&] {
            const JSContextPtr context = KesJSContexts::contextForHost(host);
            for (int i = 0; i < 4; ++i)
                context->wrapperForObject(std::make_shared<runtimetest::Tracked>([&] {
                                              ++released;
                                              // A release on any other thread is counted
                                              // separately and must not happen.
                                              if (!KesIsOnJSQueue())
                                                  ++releasedOffQueue;
                                          }),
                                          cls);
        });
    }
    // An empty synchronous block waits until the rounds queued before it have run; they refer to
    // locals of this test.
    KesJSQueues::runSyncOnJSQueue([] {});

    // With the runtime queue suspended, the call still returns: the collection only waits there.
    // The engine may already have collected some wrappers on its own, so count from here.
    KesJSQueues::suspendFunctions();
    const int releasedBefore = released.load();
    KesJSContexts::collectGarbage();
    // The condition is never true, so this waits the full 100 ms and gives a collection that
    // wrongly ignored the suspension time to show.
    kestest::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(released.load(), releasedBefore);
    // Must come before the loop below, whose synchronous blocks wait for this queue to run.
    KesJSQueues::resumeFunctions();

    // One collection need not free anything, as the engine may still see some objects as
    // reachable, so it is repeated until the count rises or ten seconds pass.
    const bool collected = kestest::pumpUntil(
        [&] {
            KesJSContexts::collectGarbage();
            KesJSQueues::runSyncOnJSQueue([] {});
            KesJSQueues::runSyncOnJSQueue([] {}); // the releases the collection queued
            // If the engine had freed all 32 before the count was taken, it could not rise any
            // further; the second condition accepts that case.
            return released.load() > releasedBefore || released.load() == 32;
        },
        10000);
    EXPECT_TRUE(collected);
    EXPECT_EQ(releasedOffQueue.load(), 0);
}

} // namespace
