/*
 * These tests pin down how a script context and native code call each other. Scripts reach native
 * lambdas made with makeFunction, and native code reaches scripts through evaluateScript and
 * JSValue::call. Failures travel in both directions through the context's exception slot, which
 * holds the last uncaught exception until it is cleared or replaced. The last test checks the
 * border between contexts, where primitives pass and objects become undefined. Native functions
 * often capture test locals by reference, so scripts may call them only while the test body runs.
 */
#include "Platform/javascript/JSContext.h"

#include "EngineTestSupport.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using enginetest::EngineTest;
using platform::JSCall;
using platform::JSContext;
using platform::JSContextPtr;
using platform::JSValue;

TEST_F(EngineTest, CurrentContextIsThatOfTheInnermostNativeFunction)
{
    EXPECT_EQ(JSContext::current(), nullptr);
    JSContextPtr other = JSContext::create(m_vm);
    std::vector<JSContext *> seen;
    // A non-null start value, never dereferenced, so that the null expected later can only have
    // been written by the other thread.
    JSContext *seenOnAnotherThread = reinterpret_cast<JSContext *>(1);

    other->globalObject().setProperty(QStringLiteral("inner"),
                                      other->makeFunction(QStringLiteral("inner"), [&](const JSCall &call) {
                                          seen.push_back(JSContext::current().get());
                                          EXPECT_EQ(call.context(), other);
                                          return JSValue();
                                      }));
    m_context->globalObject().setProperty(
        QStringLiteral("outer"), m_context->makeFunction(QStringLiteral("outer"), [&](const JSCall &) {
            seen.push_back(JSContext::current().get());
            // This call enters a second context from inside a native function of the first.
            // Current must switch to the inner context for the nested call and be back on the
            // outer one afterwards, which gives the order outer, other, outer in seen.
            other->evaluateScript(QStringLiteral("inner()"));
            seen.push_back(JSContext::current().get());
            // The stack belongs to the thread: another thread is outside any call meanwhile.
            std::thread([&] { seenOnAnotherThread = JSContext::current().get(); }).join();
            return JSValue();
        }));

    eval(QStringLiteral("outer()"));
    EXPECT_EQ(seen, (std::vector<JSContext *>{m_context.get(), other.get(), m_context.get()}));
    EXPECT_EQ(seenOnAnotherThread, nullptr);
    EXPECT_EQ(JSContext::current(), nullptr);
}

TEST_F(EngineTest, ExceptionSlotKeepsTheLastUncaughtExceptionUntilCleared)
{
    const JSValue result = eval(QStringLiteral("throw new Error('first')"));
    // A failed evaluation returns the script value undefined, which is different from an empty
    // JSValue. Callers therefore can't detect a failure with isEmpty and have to look at the
    // exception slot.
    EXPECT_TRUE(result.isUndefined());
    EXPECT_FALSE(result.isEmpty());
    EXPECT_EQ(exceptionMessage(m_context), QStringLiteral("first"));

    // A call that succeeds leaves the slot alone; the next failure replaces it.
    EXPECT_EQ(eval(QStringLiteral("6 * 7")).toDouble(), 42);
    // Because success does not clear the slot, hasException alone does not say that the latest
    // call failed. Code that wants to know has to clear the slot before the call.
    EXPECT_EQ(exceptionMessage(m_context), QStringLiteral("first"));
    eval(QStringLiteral("null.x"));
    EXPECT_EQ(m_context->exception().property(QStringLiteral("name")).toString(),
              QStringLiteral("TypeError"));

    m_context->clearException();
    EXPECT_FALSE(m_context->hasException());
    // With nothing in the slot, exception() gives an empty value rather than undefined, so a
    // script that throws undefined can be told apart from no exception.
    EXPECT_TRUE(m_context->exception().isEmpty());
}

TEST_F(EngineTest, NativeFunctionThrowsWhatItLeavesInTheSlot)
{
    bool slotEmptyOnEntry = false;
    m_context->globalObject().setProperty(
        QStringLiteral("refuse"), m_context->makeFunction(QStringLiteral("refuse"), [&](const JSCall &call) {
            // The slot still holds 'outer' from the earlier evaluation when refuse runs, yet the
            // function must see an empty one. Otherwise that old exception would look like
            // something the function itself had left there to throw.
            slotEmptyOnEntry = !call.context()->hasException();
            return call.throwError(QStringLiteral("Refused: %1").arg(call.argument(0).toString()));
        }));

    // The outer native code's exception survives the nested native call.
    eval(QStringLiteral("throw new Error('outer')"));
    // The script catches the error itself, so nothing uncaught reaches the slot. Afterwards it
    // must hold 'outer' again, put back once the nested native call is over.
    const JSValue caught = eval(QStringLiteral("(() => { try { refuse('x'); return 'no throw'; } catch (e) { "
                                               "return (e instanceof Error) + ':' + e.message; } })()"));
    EXPECT_TRUE(slotEmptyOnEntry);
    EXPECT_EQ(caught.toString(), QStringLiteral("true:Refused: x"));
    EXPECT_EQ(exceptionMessage(m_context), QStringLiteral("outer"));

    // Uncaught, it reaches the native caller through the slot.
    m_context->clearException();
    eval(QStringLiteral("refuse('y')"));
    EXPECT_EQ(exceptionMessage(m_context), QStringLiteral("Refused: y"));
}

TEST_F(EngineTest, ExceptionOfAScriptCalledFromNativeCodePropagatesUnlessCleared)
{
    JSValue thrower = eval(QStringLiteral("(function () { throw new Error('from script'); })"));
    m_context->globalObject().setProperty(
        QStringLiteral("relay"), m_context->makeFunction(QStringLiteral("relay"), [&](const JSCall &call) {
            // The script's exception lands in the slot and native code simply carries on. What the
            // slot holds when the lambda returns decides the outcome: with false it is still full,
            // so the script sees a throw and the returned string is dropped; with true it was
            // cleared, so the string comes through.
            thrower.call();
            if (call.argument(0).toBool())
                call.context()->clearException();
            return call.context()->makeString(QStringLiteral("returned"));
        }));
    const auto run = [&](const char *script) {
        return eval(QString::fromUtf8(script)).toString();
    };
    EXPECT_EQ(run("(() => { try { return relay(false); } catch (e) { return 'caught ' + e.message; } })()"),
              QStringLiteral("caught from script"));
    EXPECT_EQ(run("(() => { try { return relay(true); } catch (e) { return 'caught ' + e.message; } })()"),
              QStringLiteral("returned"));
}

TEST_F(EngineTest, CppExceptionsBecomeScriptErrors)
{
    // A C++ exception must not unwind through the engine's frames, so the wrapper turns it into a
    // script error the caller can catch, with what() behind the prefix "Internal error: ".
    m_context->globalObject().setProperty(
        QStringLiteral("fails"),
        m_context->makeFunction(QStringLiteral("fails"),
                                [](const JSCall &) -> JSValue { throw std::runtime_error("disk on fire"); }));
    const JSValue caught =
        eval(QStringLiteral("(() => { try { fails(); } catch (e) { return e.message; } })()"));
    EXPECT_EQ(caught.toString(), QStringLiteral("Internal error: disk on fire"));
}

TEST_F(EngineTest, ErrorsCarryTheSourceUrlAndLineOfTheEvaluation)
{
    const QString url = QStringLiteral("file:///packages/demo/Config.js");
    m_context->evaluateScript(QStringLiteral("\n\nthrow new Error('here')"), url, 10);
    ASSERT_TRUE(m_context->hasException());
    const JSValue error = m_context->exception();
    EXPECT_EQ(error.property(QStringLiteral("sourceURL")).toString(), url);
    EXPECT_EQ(error.property(QStringLiteral("line")).toDouble(), 12);
    EXPECT_TRUE(error.property(QStringLiteral("stack")).toString().contains(url));

    m_context->clearException();
    // A failed syntax check returns false and also leaves its SyntaxError in the slot, just as a
    // failed evaluation would. The slot is cleared first so that the error read below can't be the
    // earlier one.
    EXPECT_FALSE(m_context->checkScriptSyntax(QStringLiteral("function (")));
    EXPECT_EQ(m_context->exception().property(QStringLiteral("name")).toString(),
              QStringLiteral("SyntaxError"));
}

TEST_F(EngineTest, NameAndInspectableFlag)
{
    // A context that was never named has a null name, not merely an empty one.
    EXPECT_TRUE(m_context->name().isNull());
    m_context->setName(QStringLiteral("JS Host: demo"));
    EXPECT_EQ(m_context->name(), QStringLiteral("JS Host: demo"));

    EXPECT_FALSE(m_context->isInspectable());
    EXPECT_TRUE(JSContext::create(m_vm, true)->isInspectable());
}

TEST_F(EngineTest, NativeFunctionsAreFunctionsToScripts)
{
    m_context->globalObject().setProperty(
        QStringLiteral("describe"),
        m_context->makeFunction(QStringLiteral("describe"), [](const JSCall &call) {
            QStringList parts{call.thisValue().property(QStringLiteral("tag")).toString()};
            for (const JSValue &argument : call.arguments())
                parts.append(argument.toString());
            // Index 5 lies past the arguments of each call below, and reading it gives undefined
            // instead of failing. That is where the trailing "undefined" in the expected strings
            // comes from.
            parts.append(call.argument(5).typeOf());
            return call.context()->makeString(parts.join(u','));
        }));
    const auto run = [&](const char *script) {
        return eval(QString::fromUtf8(script)).toString();
    };
    EXPECT_EQ(run("typeof describe"), QStringLiteral("function"));
    EXPECT_EQ(run("describe.name"), QStringLiteral("describe"));
    EXPECT_EQ(run("describe.call({tag: 't'}, 1, 'two')"), QStringLiteral("t,1,two,undefined"));
    EXPECT_EQ(run("describe.apply({tag: 'a'}, [3])"), QStringLiteral("a,3,undefined"));
    // The bound argument comes before the one given at the call, so the function receives 4 and
    // then 5, with the bound object as this.
    EXPECT_EQ(run("describe.bind({tag: 'b'}, 4)(5)"), QStringLiteral("b,4,5,undefined"));
}

TEST_F(EngineTest, ObjectsNeverCrossContextsButPrimitivesAreCopied)
{
    platform::ScopedRecordingSystemLog log;
    JSContextPtr sameMachine = JSContext::create(m_vm);
    // Machine 0 belongs to the fixture's own context, so index 1 gives a context in a different
    // machine.
    JSContextPtr otherMachine = JSContext::create(EngineTest::machine(1));
    const JSValue secret = eval(QStringLiteral("({ secret: 1 })"));
    const JSValue text = eval(QStringLiteral("'plain text'"));

    for (const JSContextPtr &target : {sameMachine, otherMachine}) {
        SCOPED_TRACE(target == sameMachine ? "same machine" : "other machine");
        JSValue global = target->globalObject();
        global.setProperty(QStringLiteral("leaked"), secret);
        global.setProperty(QStringLiteral("copied"), text);
        global.setProperty(QStringLiteral("number"), m_context->makeNumber(7));
        // The refused store does not raise an error in the script: reading the property just gives
        // undefined.
        EXPECT_EQ(target->evaluateScript(QStringLiteral("typeof leaked")).toString(),
                  QStringLiteral("undefined"));
        EXPECT_EQ(target->evaluateScript(QStringLiteral("copied + number")).toString(),
                  QStringLiteral("plain text7"));

        // As an argument, a return value of a native function, an array element and an exception too.
        JSValue identity = target->evaluateScript(QStringLiteral("(x) => typeof x"));
        EXPECT_EQ(identity.call({secret}).toString(), QStringLiteral("undefined"));
        target->globalObject().setProperty(
            QStringLiteral("fetch"),
            target->makeFunction(QStringLiteral("fetch"), [&](const JSCall &) { return secret; }));
        EXPECT_EQ(target->evaluateScript(QStringLiteral("typeof fetch()")).toString(),
                  QStringLiteral("undefined"));
        EXPECT_EQ(target->makeArray({secret}).propertyAtIndex(0).typeOf(), QStringLiteral("undefined"));
        target->setException(secret);
        // Refusing the foreign object leaves the slot empty, so the target does not report an
        // exception it can't show.
        EXPECT_FALSE(target->hasException());
    }
    // The loop tries to pass the object across in five ways for each target, ten in all, and at
    // least eight log lines must mention a refusal.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Refused")).size() >= 8);
}

} // namespace
