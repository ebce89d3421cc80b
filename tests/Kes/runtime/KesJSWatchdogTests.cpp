// The watchdog's scope around the program's own reads of script values: a getter, a proxy trap or a
// toJSON that never returns, and many short getters that only together run too long, end within the
// scope's limit; the read gives nothing and the machine runs on.

#include "Kes/runtime/KesJSWatchdog.h"

#include "ScriptRunFixture.h"

#include <gtest/gtest.h>

#include <functional>

using runtimetest::ScriptRunFixture;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class KesJSWatchdogTests : public ScriptRunFixture {};

} // namespace

TEST_F(KesJSWatchdogTests, ReadsThatNeverReturnEndWithinTheScopesLimit)
{
    using Read = std::function<QString(const platform::JSValue &)>;
    // Converting to a variant walks the whole value, so nested getters and proxy traps run as
    // well. An invalid variant means that the read was cut short.
    const Read variant = [](const platform::JSValue &value) {
        return value.toVariant().isValid() ? QStringLiteral("value") : QStringLiteral("nothing");
    };
    // Every read answers with "nothing" when it was ended, whatever form that takes: an invalid
    // variant, a false, an undefined or a null. One check then serves all the cases.
    const struct {
        const char *source;
        Read read;
    } cases[] = {
        {"{title: 'T', get icon() { for (;;) {} }}", variant},
        {"[1, {get deep() { for (;;) {} }}]", variant},
        // Forty getters of 30 ms each: no single entry runs long enough for the engine to ask.
        {"Object.defineProperties({}, Object.fromEntries(Array.from({length: 40}, (_, i) => ['k' + i, "
         "{enumerable: true, get() { const end = Date.now() + 30; while (Date.now() < end) {} return i; "
         "}}])))",
         variant},
        {"new Proxy({}, {ownKeys() { for (;;) {} }})", variant},
        {"new Proxy({a: 1}, {get() { for (;;) {} }})", variant},
        {"new Proxy({}, {has() { for (;;) {} }})",
         [](const platform::JSValue &value) {
             return value.hasProperty(QStringLiteral("auth")) ? QStringLiteral("has")
                                                              : QStringLiteral("nothing");
         }},
        {"new Proxy({}, {get() { for (;;) {} }})",
         [](const platform::JSValue &value) {
             return value.property(QStringLiteral("action")).isUndefined() ? QStringLiteral("nothing")
                                                                           : QStringLiteral("value");
         }},
        {"{toJSON() { for (;;) {} }}",
         [](const platform::JSValue &value) {
             return value.toJSON().isNull() ? QStringLiteral("nothing") : QStringLiteral("value");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        // Evaluating only builds the object; the endless code starts when the read below touches
        // it.
        const std::shared_ptr<KesJSRef> ref = evaluate(QString::fromUtf8(c.source));
        ASSERT_TRUE(ref);
        struct Outcome {
            QString read;
            QString message;
            int after = 0;
        };
        const Outcome outcome = KesJSQueues::runSyncOnJSQueue([&] {
            const platform::JSValue value = ref->value();
            Outcome result;
            {
                // The forty getters need 40 x 30 ms = 1.2 s, so the 0.3 s limit falls after
                // roughly ten of them.
                KesJSWatchdog::Scope watch({0.3, std::nullopt});
                result.read = c.read(value);
                watch.hasEnded();
                result.message = watch.message();
            }
            // The ended read leaves its mark on the context. Both the termination and the
            // exception are dropped before the same context is asked for 6 * 7.
            value.context()->discardTermination();
            value.context()->clearException();
            result.after = value.context()->evaluateScript(QStringLiteral("6 * 7")).toInt32();
            return result;
        });
        EXPECT_EQ(outcome.read, QStringLiteral("nothing"));
        EXPECT_EQ(outcome.message, QStringLiteral("Script stopped: it ran longer than 0.3 s"));
        EXPECT_EQ(outcome.after, 42) << "the machine runs on";
    }
}

TEST_F(KesJSWatchdogTests, AReadInsideAnEndedCallsScopeSaysWhyTheCallEnded)
{
    const std::shared_ptr<KesJSRef> ref = evaluate(QStringLiteral("{get spin() { for (;;) {} }}"));
    const QString message = KesJSQueues::runSyncOnJSQueue([&] {
        // The outer limit of 0.2 s runs out long before the inner 60 s, so it is the outer scope
        // that ends the getter.
        KesJSWatchdog::Scope call({0.2, std::nullopt});
        KesJSWatchdog::Scope read({60, std::nullopt});
        ref->value().toVariant();
        ref->value().context()->discardTermination();
        ref->value().context()->clearException();
        // The inner scope is asked, after the termination has been discarded, and must still name
        // the outer limit of 0.2 s rather than its own.
        return read.message();
    });
    EXPECT_EQ(message, QStringLiteral("Script stopped: it ran longer than 0.2 s"));
}
