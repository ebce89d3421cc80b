/*
 * Checks how a reference to a script value or a native object may be made, carried between
 * threads, read and dropped, when values may be touched only on the runtime queue. The tests build
 * references from contexts that belong to test hosts, then read or free them on and off that
 * queue. A reference to a value stays tied to the context it came from, while a reference to a
 * native object can be shown in whichever context asks.
 */
#include "Kes/runtime/KesJSRef.h"

#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSQueues.h"
#include "RuntimeTestSupport.h"
#include "TestHosts.h"

#include "Kes/actions/core/KesExecutionResult.h"
#include "Platform/javascript/JSNativeClass.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using runtimetest::RecordedInconsistencies;
using runtimetest::TestHost;
using runtimetest::Watchdog;

TEST(KesJSRef, ValueIsReadOnlyOnTheRuntimeQueue)
{
    Watchdog watchdog;
    RecordedInconsistencies reports;
    const auto host = std::make_shared<TestHost>(QStringLiteral("ref"));
    std::shared_ptr<KesJSRef> ref = KesJSQueues::runSyncOnJSQueue([&] {
        // An empty value gives no reference at all, so a null pointer is the sign to test for.
        EXPECT_EQ(KesJSRef::refWithValue(platform::JSValue()), nullptr);
        const platform::JSValue value =
            KesJSContexts::contextForHost(host)->evaluateScript(QStringLiteral("({answer: 42})"));
        auto made = KesJSRef::refWithValue(value);
        EXPECT_TRUE(made->value().isStrictEqual(value));
        return made;
    });
    ASSERT_NE(ref, nullptr);

    // Travelling with a result is fine; reading it off the queue is not.
    auto result = KesExecutionResult::success();
    result->setJsRef(ref);
    EXPECT_TRUE(result->jsRef()->value().isEmpty());
    // The whole list is compared, so exactly one report may exist: the off-queue read just above.
    // The earlier value() call on the queue must have added none.
    EXPECT_EQ(reports.messages(),
              QStringList{QStringLiteral("KesJSRef value read off the JS queue; returning nil")});
    EXPECT_FALSE(ref->uncheckedValue().isEmpty());

    // Written on the runtime queue and read by the test's thread, hence atomic. The answer is
    // stored before the flag, so whoever sees the flag also sees 42.
    std::atomic<double> answer{0};
    std::atomic<bool> done{false};
    KesJSQueues::jsQueue()->async([ref, &answer, &done] {
        answer = ref->value().property(QStringLiteral("answer")).toDouble();
        done = true;
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return done.load(); }));
    EXPECT_EQ(answer.load(), 42);
}

TEST(KesJSRef, FreedOffTheQueueItsValueIsReleasedOnTheRuntimeQueue)
{
    Watchdog watchdog;
    constexpr int kRefs = 8;
    const auto host = std::make_shared<TestHost>(QStringLiteral("release"));
    auto cls = platform::JSNativeClass::create(QStringLiteral("Held"));
    std::atomic<int> released{0};
    std::atomic<int> releasedOffQueue{0};

    std::vector<std::shared_ptr<KesJSRef>> refs = KesJSQueues::runSyncOnJSQueue([&] {
        std::vector<std::shared_ptr<KesJSRef>> made;
        const platform::JSContextPtr context = KesJSContexts::contextForHost(host);
        for (int i = 0; i < kRefs; ++i) {
            // The test keeps no pointer to the object after each pass, so its life hangs on the
            // wrapper and the reference to it.
            auto object = std::make_shared<runtimetest::Tracked>([&] {
                ++released;
                if (!KesIsOnJSQueue())
                    ++releasedOffQueue;
            });
            made.push_back(KesJSRef::refWithValue(context->wrapperForObject(object, cls)));
        }
        return made;
    });

    // Freed on the main thread while the runtime queue cannot run: a full collection finds every value
    // still held, since the last release waits in a block on that queue.
    KesJSQueues::suspendFunctions();
    // The queue must be suspended before this, or it could let go of the values before the
    // collection and make the zero count below a matter of luck.
    refs.clear();
    std::thread([] { KesJSContexts::runtimeVirtualMachine()->collectGarbage(); }).join();
    EXPECT_EQ(released.load(), 0);
    // Must come before the polling, whose synchronous blocks need a running queue.
    KesJSQueues::resumeFunctions();

    // Each poll queues a collection, then makes two empty round trips so that it, and work it
    // queues in turn, can finish. One release out of eight ends the wait.
    const bool collected = kestest::pumpUntil(
        [&] {
            KesJSQueues::jsQueue()->async([] { KesJSContexts::runtimeVirtualMachine()->collectGarbage(); });
            KesJSQueues::runSyncOnJSQueue([] {});
            KesJSQueues::runSyncOnJSQueue([] {});
            return released.load() > 0;
        },
        10000);
    EXPECT_TRUE(collected);
    EXPECT_EQ(releasedOffQueue.load(), 0);
}

} // namespace

namespace {

struct Named {
    QString name;
};

TEST(KesJSRef, ANativeObjectIsShownInEveryContextThroughItsOwnWrapper)
{
    Watchdog watchdog;
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("Named"));
        c->addProperty<Named>(QStringLiteral("name"), [](Named &self, const platform::JSContextPtr &context) {
            return context->makeString(self.name);
        });
        return platform::JSNativeClassPtr(c);
    }();
    EXPECT_EQ(KesJSRef::refWithNativeObject(nullptr, cls), nullptr);
    auto object = std::make_shared<Named>(Named{QStringLiteral("shared")});
    const std::shared_ptr<KesJSRef> ref = KesJSRef::refWithNativeObject(object, cls);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->nativeObject(), object);
    // Untrusted hosts get contexts of their own: each sees the one object through its own wrapper.
    const auto one = std::make_shared<TestHost>(QStringLiteral("one"));
    const auto two = std::make_shared<TestHost>(QStringLiteral("two"));
    KesJSQueues::runSyncOnJSQueue([&] {
        const platform::JSContextPtr first = KesJSContexts::contextForHost(one);
        const platform::JSContextPtr second = KesJSContexts::contextForHost(two);
        // Were the contexts the same, the checks below would prove nothing. A failure here leaves
        // only the lambda.
        ASSERT_NE(first, second);
        const platform::JSValue a = ref->valueInContext(first), b = ref->valueInContext(second);
        EXPECT_EQ(a.context(), first);
        EXPECT_EQ(b.context(), second);
        // Asking twice in one context gives the identical wrapper, so script comparisons by
        // identity hold.
        EXPECT_TRUE(a.isStrictEqual(ref->valueInContext(first)));
        EXPECT_EQ(b.property(QStringLiteral("name")).toString(), QStringLiteral("shared"));
        // A held value belongs to its own context only.
        const std::shared_ptr<KesJSRef> held = KesJSRef::refWithValue(first->makeObject());
        EXPECT_FALSE(held->valueInContext(first).isEmpty());
        EXPECT_TRUE(held->valueInContext(second).isEmpty());
    });
}

} // namespace
