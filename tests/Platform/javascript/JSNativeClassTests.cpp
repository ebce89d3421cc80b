/*
 * These tests expose C++ objects to scripts through JSNativeClass and check identity, type checks
 * and lifetime. A class description collects methods, properties and perhaps a constructor, and a
 * context then turns it into a script constructor or into wrappers around shared_ptr objects. The
 * description must be complete before its first use, since later additions are ignored. A wrapper
 * shares ownership of its native object until the garbage collector takes it, and the object is
 * then released on the machine's release queue, not on the collecting thread.
 */
#include "Platform/javascript/JSNativeClass.h"

#include "EngineTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using enginetest::EngineTest;
using platform::JSCall;
using platform::JSContext;
using platform::JSContextPtr;
using platform::JSNativeClass;
using platform::JSValue;

struct Counter {
    int value = 0;
};

// Tells where and whether it was destroyed.
struct Tracked {
    // The callback runs in the destructor, on whichever thread drops the last reference. That lets
    // the collection tests check the queue from inside it.
    explicit Tracked(std::function<void()> onDestroy) : m_onDestroy(std::move(onDestroy)) {}
    ~Tracked() { m_onDestroy(); }
    std::function<void()> m_onDestroy;
};

// Builds a fresh description on each call, so two results are separate classes even though both
// are named Counter. Tests have to keep one result and pass that same one to constructorForClass,
// wrapperForObject and nativeObject.
std::shared_ptr<JSNativeClass> makeCounterClass()
{
    auto cls = JSNativeClass::create(QStringLiteral("Counter"));
    cls->addMethod<Counter>(QStringLiteral("increment"), [](Counter &self, const JSCall &call) {
        // The argument count is tested rather than the value, so increment() adds 1 while
        // increment(0) adds nothing.
        self.value += call.argumentCount() > 0 ? call.argument(0).toInt32() : 1;
        return call.context()->makeNumber(self.value);
    });
    cls->addProperty<Counter>(
        QStringLiteral("value"),
        [](Counter &self, const JSContextPtr &context) { return context->makeNumber(self.value); },
        [](Counter &self, const JSValue &value) { self.value = value.toInt32(); });
    // No setter is given, which makes the property read-only for scripts.
    cls->addProperty<Counter>(QStringLiteral("doubled"), [](Counter &self, const JSContextPtr &context) {
        return context->makeNumber(self.value * 2);
    });
    // The shared_ptr returned here becomes the native object behind the new wrapper. With no
    // argument, undefined converts to 0, so the count starts at 0.
    cls->setConstructor<Counter>([](const JSCall &call) {
        auto counter = std::make_shared<Counter>();
        counter->value = call.argument(0).toInt32();
        return counter;
    });
    return cls;
}

TEST_F(EngineTest, OneWrapperPerNativeObjectPerContext)
{
    const auto cls = makeCounterClass();
    const auto counter = std::make_shared<Counter>();
    JSContextPtr other = JSContext::create(m_vm);

    JSValue first = m_context->wrapperForObject(counter, cls);
    // A property set by hand marks this wrapper. Finding it again below shows that the second
    // request returned the existing wrapper and not a new one that looks alike.
    first.setProperty(QStringLiteral("tag"), m_context->makeString(QStringLiteral("mine")));
    JSValue again = m_context->wrapperForObject(counter, cls);
    EXPECT_TRUE(again.isStrictEqual(first));
    EXPECT_EQ(again.property(QStringLiteral("tag")).toString(), QStringLiteral("mine"));

    // The other context, in the same machine, gets a wrapper of its own: nothing set on one shows on the
    // other, and its prototype is its own too.
    JSValue foreign = other->wrapperForObject(counter, cls);
    EXPECT_FALSE(foreign.isStrictEqual(first));
    EXPECT_TRUE(foreign.property(QStringLiteral("tag")).isUndefined());
    other->globalObject().setProperty(QStringLiteral("c"), foreign);
    // This patches the prototype in the other context only. The same method called in the first
    // context must still reach the C++ lambda and return 1, not 'patched'.
    other->evaluateScript(QStringLiteral("Object.getPrototypeOf(c).increment = () => 'patched'"));
    m_context->globalObject().setProperty(QStringLiteral("c"), first);
    EXPECT_EQ(eval(QStringLiteral("c.increment()")).toDouble(), 1);

    // Both wrap the same native object.
    EXPECT_EQ(foreign.nativeObject<Counter>(cls), counter);
    EXPECT_EQ(counter->value, 1);
    // A null native pointer becomes the script value null, so no wrapper ever stands for a missing
    // object.
    EXPECT_TRUE(m_context->wrapperForObject(nullptr, cls).isNull());
}

TEST_F(EngineTest, NativeClassMethodsPropertiesAndConstructor)
{
    const auto cls = makeCounterClass();
    m_context->globalObject().setProperty(QStringLiteral("Counter"), m_context->constructorForClass(cls));
    const auto run = [&](const char *script) {
        return eval(QString::fromUtf8(script)).toString();
    };

    // The count goes from 5 to 6 with the plain increment and to 9 with increment(3). Since var
    // makes c a global, the later evaluations go on using the same object.
    EXPECT_EQ(run("var c = new Counter(5); c.increment(); c.increment(3); c.value"), QStringLiteral("9"));
    EXPECT_EQ(run("c.value = 20; c.doubled"), QStringLiteral("40"));
    // Writing to a property without a setter is silently ignored in non-strict code, so doubled
    // stays at 20 * 2 = 40.
    EXPECT_EQ(run("c.doubled = 1; c.doubled"), QStringLiteral("40"));
    EXPECT_EQ(run("c instanceof Counter"), QStringLiteral("true"));
    EXPECT_EQ(run("({}) instanceof Counter"), QStringLiteral("false"));
    EXPECT_EQ(run("Object.prototype.toString.call(c)"), QStringLiteral("[object Counter]"));
    EXPECT_EQ(run("c.constructor === Counter && Counter.name"), QStringLiteral("Counter"));
    // The map holds the class's properties, read through their getters, but not its methods.
    // Script numbers arrive as doubles, hence 20.0 and 40.0.
    EXPECT_EQ(eval(QStringLiteral("c")).toVariantMap(),
              (QVariantMap{{QStringLiteral("value"), 20.0}, {QStringLiteral("doubled"), 40.0}}));
    EXPECT_EQ(eval(QStringLiteral("c")).nativeObject<Counter>(cls)->value, 20);

    // The native object behind "new" is the one later wrapped again.
    JSValue constructed = eval(QStringLiteral("c"));
    // An object made by the script's new is registered like one wrapped from C++, so wrapping its
    // native object again must give back the same wrapper.
    EXPECT_TRUE(m_context->wrapperForObject(constructed.nativeObject(cls), cls).isStrictEqual(constructed));
}

TEST_F(EngineTest, NativeClassRefusesForeignThisAndCallsWithoutNew)
{
    const auto cls = makeCounterClass();
    auto plain = JSNativeClass::create(QStringLiteral("Plain"));
    plain->addMethod(QStringLiteral("touch"), [](const JSNativeClass::Object &, const JSCall &call) {
        return call.context()->makeBoolean(true);
    });
    JSValue global = m_context->globalObject();
    global.setProperty(QStringLiteral("Counter"), m_context->constructorForClass(cls));
    global.setProperty(QStringLiteral("Plain"), m_context->constructorForClass(plain));
    // p is a genuine wrapper, but of another class. It shows that methods check for their own
    // class and not just for some native object, which matters because the lambda gets a typed
    // reference to it.
    global.setProperty(QStringLiteral("p"), m_context->wrapperForObject(std::make_shared<int>(1), plain));

    const struct {
        const char *script;
        const char *message;
    } cases[] = {
        {"Counter.prototype.increment.call({})",
         "Counter.increment called on an object that is not a Counter"},
        {"Counter.prototype.increment.call(p)",
         "Counter.increment called on an object that is not a Counter"},
        {"Object.getOwnPropertyDescriptor(Counter.prototype, 'value').get.call(p)",
         "Counter.value read on an object that is not a Counter"},
        {"Counter(1)", "Class constructor Counter cannot be invoked without 'new'"},
        {"new Plain()", "Illegal constructor"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // The slot keeps an exception until it is cleared. Without this, a case that failed to
        // throw would still find the previous case's error.
        m_context->clearException();
        eval(QString::fromUtf8(c.script));
        ASSERT_TRUE(m_context->hasException());
        EXPECT_EQ(m_context->exception().property(QStringLiteral("name")).toString(),
                  QStringLiteral("TypeError"));
        EXPECT_EQ(exceptionMessage(m_context), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(eval(QStringLiteral("p instanceof Plain && p.touch()")).toString(), QStringLiteral("true"));
}

TEST_F(EngineTest, ClassIsSealedOnFirstUse)
{
    auto cls = JSNativeClass::create(QStringLiteral("Late"));
    cls->addMethod(QStringLiteral("early"),
                   [](const JSNativeClass::Object &, const JSCall &call) { return call.undefinedValue(); });
    m_context->globalObject().setProperty(QStringLiteral("x"),
                                          m_context->wrapperForObject(std::make_shared<int>(0), cls));
    cls->addMethod(QStringLiteral("late"),
                   [](const JSNativeClass::Object &, const JSCall &call) { return call.undefinedValue(); });
    // The second addMethod came after the first wrapper was made, so it is dropped without an
    // error and only 'early' remains.
    EXPECT_EQ(cls->methods().size(), 1);
    EXPECT_EQ(eval(QStringLiteral("typeof x.early + typeof x.late")).toString(),
              QStringLiteral("functionundefined"));
}

TEST_F(EngineTest, CollectedWrappersReleaseTheirNativeObjectsOnTheReleaseQueue)
{
    // The collector scans stacks conservatively and may keep an object because of a stray value.
    // The test makes many and asks only that at least one is released.
    constexpr int kObjects = 16;
    auto cls = JSNativeClass::create(QStringLiteral("Tracked"));
    std::atomic<int> released{0};
    std::atomic<int> releasedOffQueue{0};

    // Made and dropped on threads of their own, so no stale pointer on a stack keeps them alive.
    enginetest::onFreshThread([&] {
        for (int i = 0; i < kObjects; ++i) {
            auto object = std::make_shared<Tracked>([&, queue = m_releaseQueue] {
                ++released;
                if (!queue->isCurrent())
                    ++releasedOffQueue;
            });
            m_context->wrapperForObject(object, cls);
        }
    });
    EXPECT_EQ(released.load(), 0); // the wrappers hold them
    const bool collected = kestest::pumpUntil(
        [&] {
            enginetest::onFreshThread([&] { m_vm->collectGarbage(); });
            // Collection only hands the objects to the release queue. Waiting for the queue here
            // lets the count include what this round collected.
            drainReleaseQueue();
            return released.load() > 0;
        },
        10000);
    EXPECT_TRUE(collected);
    EXPECT_EQ(releasedOffQueue.load(), 0);
}

TEST_F(EngineTest, ClosuresOfCollectedFunctionsAreReleasedOnTheReleaseQueue)
{
    constexpr int kFunctions = 16;
    std::atomic<int> released{0};
    std::atomic<int> releasedOffQueue{0};
    enginetest::onFreshThread([&] {
        for (int i = 0; i < kFunctions; ++i) {
            auto capture = std::make_shared<Tracked>([&, queue = m_releaseQueue] {
                ++released;
                if (!queue->isCurrent())
                    ++releasedOffQueue;
            });
            // The returned function is dropped at once. The closure then holds the only lasting
            // reference to capture, so the Tracked object dies exactly when the engine gives up
            // the closure.
            m_context->makeFunction(QStringLiteral("f"),
                                    [capture](const JSCall &call) { return call.undefinedValue(); });
        }
    });
    const bool collected = kestest::pumpUntil(
        [&] {
            // Collecting from a new thread keeps the leftovers of this test's own stack frames out
            // of the collecting call.
            enginetest::onFreshThread([&] { m_vm->collectGarbage(); });
            drainReleaseQueue();
            return released.load() > 0;
        },
        10000);
    EXPECT_TRUE(collected);
    EXPECT_EQ(releasedOffQueue.load(), 0);
}

} // namespace
