/*
 * These tests cover binary data and promises shared between scripts and native code. Typed arrays
 * are checked in three forms: a view of the engine's bytes, a copy the engine owns, and an array
 * laid over native memory with a release callback. Promise tests settle promises from C++ and
 * expect their reactions to have run by the time the outermost call returns. The last test checks
 * which signal the engine uses to suspend threads for garbage collection.
 */
#include "Platform/javascript/JSContext.h"

#include "EngineTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

using enginetest::EngineTest;
using platform::JSCall;
using platform::JSTypedArrayKind;
using platform::JSValue;

TEST_F(EngineTest, TypedArrayBytesAreTheViewsOwnBytesWithoutACopy)
{
    // sub covers indexes 3 up to but not including 6, so its bytes are 3, 4 and 5. words starts at
    // byte 2 and has two elements of two bytes each, so it covers bytes 2 to 5.
    eval(QStringLiteral("var whole = new Uint8Array([0, 1, 2, 3, 4, 5, 6, 7]);"
                        "var sub = whole.subarray(3, 6);"
                        "var words = new Uint16Array(whole.buffer, 2, 2);"));
    // The byte strings are given with their lengths because they may contain a zero byte, which
    // would otherwise end them early.
    const struct {
        const char *script;
        JSTypedArrayKind kind;
        QByteArray bytes;
    } cases[] = {
        {"whole", JSTypedArrayKind::Uint8, QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07", 8)},
        {"sub", JSTypedArrayKind::Uint8, QByteArray("\x03\x04\x05", 3)},
        {"words", JSTypedArrayKind::Uint16, QByteArray("\x02\x03\x04\x05", 4)},
        {"whole.buffer", JSTypedArrayKind::ArrayBuffer, QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07", 8)},
        {"new Uint8Array(0)", JSTypedArrayKind::Uint8, QByteArray()},
        {"[1, 2]", JSTypedArrayKind::None, QByteArray()},
        {"new DataView(whole.buffer)", JSTypedArrayKind::None, QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const JSValue value = eval(QString::fromUtf8(c.script));
        EXPECT_EQ(value.typedArrayKind(), c.kind);
        EXPECT_EQ(value.typedArrayBytes(), c.bytes);
    }

    // The view aliases the engine's buffer: a later write by the script shows through it.
    const QByteArray view = eval(QStringLiteral("sub")).typedArrayBytes();
    eval(QStringLiteral("sub[0] = 99"));
    // at() reads without detaching. A detached QByteArray would have its own copy and no longer
    // show the script's write.
    EXPECT_EQ(static_cast<unsigned char>(view.at(0)), 99);
}

TEST_F(EngineTest, Uint8ArrayFromDataIsACopyTheEngineOwns)
{
    QByteArray data("abc");
    m_context->globalObject().setProperty(QStringLiteral("a"), m_context->makeUint8Array(data));
    // Changing the source after the array was made must not reach the script, which still reads
    // abc. The script's write to a[1] must not come back either, so data ends as zbc.
    data[0] = 'z';
    EXPECT_EQ(eval(QStringLiteral("a instanceof Uint8Array && String.fromCharCode(...a)")).toString(),
              QStringLiteral("abc"));
    eval(QStringLiteral("a[1] = 66"));
    EXPECT_EQ(data, QByteArray("zbc"));
    EXPECT_EQ(m_context->makeUint8Array(QByteArray()).property(QStringLiteral("length")).toDouble(), 0);
}

TEST_F(EngineTest, TypedArrayOverNativeBytesSharesThemAndReleasesThemOnce)
{
    std::atomic<int> releases{0};
    enginetest::onFreshThread([&] {
        for (int i = 0; i < 8; ++i) {
            auto *bytes = static_cast<quint32 *>(std::malloc(2 * sizeof(quint32)));
            bytes[0] = 7;
            bytes[1] = 9;
            // From here on the engine shares the malloc block, and the callback is what frees it.
            // The block must not be freed anywhere else, and it stays readable below only because
            // the array is still alive.
            JSValue array = m_context->makeTypedArrayNoCopy(JSTypedArrayKind::Uint32, bytes,
                                                            2 * sizeof(quint32), [&, bytes] {
                                                                std::free(bytes);
                                                                ++releases;
                                                            });
            m_context->globalObject().setProperty(QStringLiteral("shared"), array);
            EXPECT_EQ(m_context->evaluateScript(QStringLiteral("shared[0] + shared[1]")).toDouble(), 16);
            m_context->evaluateScript(QStringLiteral("shared[1] = 40"));
            EXPECT_EQ(bytes[1], 40u);
        }
        // The global still refers to the last array of the loop. Clearing it leaves all eight open
        // to collection.
        m_context->evaluateScript(QStringLiteral("shared = null"));
    });
    EXPECT_EQ(releases.load(), 0);
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            enginetest::onFreshThread([&] { m_vm->collectGarbage(); });
            return releases.load() > 0;
        },
        10000));

    // A length that is no whole number of elements is refused, and the bytes are released at once.
    int refusedReleases = 0;
    // Six bytes are one and a half Int32 elements. The array sits on the stack, so its callback
    // only counts; it has to run on refusal too, since the caller has already handed the bytes
    // over.
    char odd[6] = {};
    EXPECT_TRUE(
        m_context->makeTypedArrayNoCopy(JSTypedArrayKind::Int32, odd, sizeof(odd), [&] { ++refusedReleases; })
            .isEmpty());
    EXPECT_EQ(refusedReleases, 1);
}

TEST_F(EngineTest, DeferredPromiseSettlesAndItsJobsRunWhenTheOutermostCallReturns)
{
    QStringList seen;
    m_context->globalObject().setProperty(
        QStringLiteral("note"), m_context->makeFunction(QStringLiteral("note"), [&](const JSCall &call) {
            seen.append(call.argument(0).toString());
            return JSValue();
        }));

    platform::JSDeferredPromise fulfilled = m_context->makeDeferredPromise();
    platform::JSDeferredPromise rejected = m_context->makeDeferredPromise();
    ASSERT_TRUE(fulfilled.promise.isPromise());
    m_context->globalObject().setProperty(QStringLiteral("p"), fulfilled.promise);
    m_context->globalObject().setProperty(QStringLiteral("q"), rejected.promise);
    eval(QStringLiteral(
        "p.then(v => note('then ' + v)); q.catch(e => note('catch ' + e.message)); note('queued')"));
    // Both promises are still pending, so only the script's own note has been seen.
    EXPECT_EQ(seen, QStringList{QStringLiteral("queued")});

    // This call comes from native code with no script running, so it is the outermost one. The
    // then reaction runs before it returns, without any event loop being pumped.
    fulfilled.resolve.call({m_context->makeNumber(5)});
    EXPECT_EQ(seen, (QStringList{QStringLiteral("queued"), QStringLiteral("then 5")}));
    rejected.reject.call({m_context->makeError(QStringLiteral("no"))});
    EXPECT_EQ(seen.last(), QStringLiteral("catch no"));
}

TEST_F(EngineTest, PromiseTestUsesTheContextsOwnPromise)
{
    EXPECT_TRUE(eval(QStringLiteral("Promise.resolve(1)")).isPromise());
    EXPECT_TRUE(eval(QStringLiteral("(async () => 1)()")).isPromise());
    // Having a then method is not enough: such an object can be awaited, but it is not a Promise.
    EXPECT_FALSE(eval(QStringLiteral("({then() {}})")).isPromise());
    EXPECT_FALSE(m_context->makeNumber(1).isPromise());

    // A script replacing the global does not change the answer either way.
    const JSValue real = eval(QStringLiteral("var real = Promise.resolve(2); real"));
    // From here on the global name leads to an ordinary function. The test must go by the
    // context's original constructor, so real still counts and an instance of the fake does not.
    eval(QStringLiteral("globalThis.Promise = function FakePromise() {}"));
    EXPECT_TRUE(real.isPromise());
    EXPECT_FALSE(eval(QStringLiteral("new Promise()")).isPromise());

    // A promise of another context is not one of this context's promises.
    platform::JSContextPtr other = platform::JSContext::create(m_vm);
    EXPECT_FALSE(other->evaluateScript(QStringLiteral("Promise.resolve(3)"))
                     .isInstanceOf(m_context->promiseConstructor()));
}

TEST(JSVirtualMachine, TheEngineSuspendsThreadsWithTheDocumentedSignal)
{
    if (std::getenv("JSC_SIGNAL_FOR_GC"))
        GTEST_SKIP() << "JSC_SIGNAL_FOR_GC chooses the signal";
    EXPECT_EQ(platform::JSVirtualMachine::garbageCollectionSuspendSignal(), SIGUSR1);
    auto vm = EngineTest::machine(1);
    // Running a script and then collecting puts the engine to work before its signal handler is
    // looked up.
    platform::JSContext::create(vm)->evaluateScript(QStringLiteral("[1, 2, 3].map(x => ({x}))"));
    vm->collectGarbage();
    struct sigaction action {};
    // With a null new action, sigaction only reports the current handler and changes nothing.
    ASSERT_EQ(sigaction(SIGUSR1, nullptr, &action), 0);
    // The default action for SIGUSR1 ends the process, and an ignored signal would never stop a
    // thread, so a handler must be installed.
    EXPECT_NE(action.sa_handler, SIG_DFL);
    EXPECT_NE(action.sa_handler, SIG_IGN);
}

} // namespace
