/*
 * Exercises the internal JavaScript helpers: calling functions of bundled modules and one-off
 * scripts, decompressing data, turning error stacks into module lines, and passing bytes and
 * exceptions between native code and script. The typed KesJSHelper calls are made straight from
 * the test thread, whereas code that touches contexts or values directly runs inside
 * runSyncOnInternalJSQueue. The internal context and its record of loaded modules last for the
 * whole process, so tests use names of their own and clear exceptions they provoke. Failures show
 * as a null or empty result, with the detail in lastError for script calls.
 */
#include "Kes/runtime/KesJSHelper.h"

#include "JSModuleTestSupport.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Platform/javascript/JSCall.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Writes the low byte first, whatever the machine's own byte order: 1000 is 0x3e8 and becomes e8
// 03 00 00.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

/// An LZVN stream of `size` bytes 'a': a literal, a match at distance 1, then match-only opcodes.
QByteArray lzfseOfRepeatedA(qsizetype size)
{
    // The literal gives 1 byte and the first match 10 more, which is the 11 subtracted below; size
    // must therefore be at least 11. The match also sets distance 1, which the following opcodes
    // reuse.
    QByteArray payload = QByteArray::fromHex("e161") + QByteArray::fromHex("3801"); // 'a', then M10 D1
    qsizetype left = size - 11;
    while (left >= 16) {
        // A long match stores its length less 16 in one byte, so it covers 16 to 271 bytes. For
        // size 1000, 989 bytes are left: three matches of 271 and one of 176.
        const qsizetype match = std::min<qsizetype>(left, 271);
        payload += char(0xf0);
        payload += char(match - 16);
        left -= match;
    }
    // A short match keeps its length of 1 to 15 in the opcode's low bits. A remainder of 0 must be
    // skipped, because 0xf0 on its own is the long-match opcode and would swallow the next byte as
    // a length.
    if (left > 0)
        payload += char(0xf0 | left);
    payload += QByteArray::fromHex("0600000000000000");
    // The block header holds the decoded size and then the payload size, and "bvx$" closes the
    // stream.
    return "bvxn" + le32(quint32(size)) + le32(quint32(payload.size())) + payload + "bvx$";
}

class JSHelperTest : public ::testing::Test {
protected:
    // Exists from before a test's body until after it, since gtest builds a new fixture object for
    // each test.
    jsmodtest::Watchdog m_watchdog;
};

TEST_F(JSHelperTest, CallsModuleFunctionsWithTypedResults)
{
    const QString html = QStringLiteral("text/html; charset=utf-8");
    // The last argument is a key path into the returned object: "parameters.charset" steps through
    // parameters to its charset.
    EXPECT_EQ(KesJSHelper::callStringFunction(QStringLiteral("parse"), QStringLiteral("content-type"), {html},
                                              QStringLiteral("parameters.charset")),
              QStringLiteral("utf-8"));
    EXPECT_EQ(KesJSHelper::callStringFunction(QStringLiteral("parse"), QStringLiteral("content-type"), {html},
                                              QStringLiteral("type")),
              QStringLiteral("text/html"));
    // A path whose first step does not exist gives a null string instead of an exception.
    EXPECT_TRUE(KesJSHelper::callStringFunction(QStringLiteral("parse"), QStringLiteral("content-type"),
                                                {html}, QStringLiteral("missing.charset"))
                    .isNull());
    // Loading the first module named the internal shared context after the helper modules.
    KesJSQueues::runSyncOnInternalJSQueue(
        [] { EXPECT_EQ(KesJSContexts::contextForHost(nullptr)->name(), QStringLiteral("Internal Utils")); });
    // No function name: the module itself is called.
    EXPECT_EQ(
        KesJSHelper::callStringFunction(QString(), QStringLiteral("rot13-cipher"), {QStringLiteral("Hello")}),
        QStringLiteral("Uryyb"));
    EXPECT_EQ(KesJSHelper::callStringFunction(QStringLiteral("kebabCase"), QStringLiteral("case-anything"),
                                              {QStringLiteral("someKeyName")}),
              QStringLiteral("some-key-name"));
    EXPECT_TRUE(KesJSHelper::callBoolFunction(QStringLiteral("test"), QStringLiteral("linkifyjs"),
                                              {QStringLiteral("example.com")}));
    EXPECT_FALSE(KesJSHelper::callBoolFunction(QStringLiteral("test"), QStringLiteral("linkifyjs"),
                                               {QStringLiteral("no link")}));
    // Results of another kind read as a failure.
    EXPECT_FALSE(
        KesJSHelper::callBoolFunction(QString(), QStringLiteral("rot13-cipher"), {QStringLiteral("x")}));
    // Script numbers arrive as doubles, which is why the expected value is 1.0.
    EXPECT_EQ(KesJSHelper::callDictionaryFunction(QStringLiteral("load"), QStringLiteral("js-yaml"),
                                                  {QStringLiteral("a: 1\nb: [x]")}),
              std::optional<QVariantMap>(QVariantMap{
                  {QStringLiteral("a"), 1.0}, {QStringLiteral("b"), QVariantList{QStringLiteral("x")}}}));
    // The YAML here loads as an object, not an array. The answer is nullopt, so a caller can tell
    // a wrong kind of result from an empty list.
    EXPECT_EQ(KesJSHelper::callArrayFunction(QStringLiteral("load"), QStringLiteral("js-yaml"),
                                             {QStringLiteral("a: 1")}),
              std::nullopt);
    const std::optional<QVariantList> links = KesJSHelper::callArrayFunction(
        QStringLiteral("find"), QStringLiteral("linkifyjs"), {QStringLiteral("a.com and b.org")});
    ASSERT_TRUE(links.has_value());
    EXPECT_EQ(links->size(), 2);

    // A throwing call leaves the error's name and message; the next successful call clears it.
    EXPECT_TRUE(
        KesJSHelper::callStringFunction(QStringLiteral("transpile"), {QStringLiteral("let = ;")}).isNull());
    EXPECT_TRUE(KesJSHelper::lastError().startsWith(QStringLiteral("SyntaxError: ")))
        << KesJSHelper::lastError().toStdString();
    EXPECT_FALSE(KesJSHelper::callStringFunction(QStringLiteral("transpile"), {QStringLiteral("let a = 1;")})
                     .isNull());
    EXPECT_TRUE(KesJSHelper::lastError().isNull());
}

TEST_F(JSHelperTest, AModuleThatFailedToLoadStaysFailed)
{
    jsmodtest::TestResources resources;
    const QVariantList none;
    const QString before = KesJSHelper::callStringFunction(QStringLiteral("f"), QStringLiteral("late"), none);
    EXPECT_TRUE(before.isNull());
    // The file appears later, but the failed load is remembered for the process.
    resources.addModule(QStringLiteral("late.js"), "module.exports = {f: () => 'loaded'};");
    EXPECT_TRUE(KesJSHelper::callStringFunction(QStringLiteral("f"), QStringLiteral("late"), none).isNull());
    // A module under a new name loads from the same resources. This shows that added files are
    // found, and that "late" fails because of its remembered failure.
    resources.addModule(QStringLiteral("fresh.js"), "module.exports = {f: () => 'loaded'};");
    EXPECT_EQ(KesJSHelper::callStringFunction(QStringLiteral("f"), QStringLiteral("fresh"), none),
              QStringLiteral("loaded"));
}

TEST_F(JSHelperTest, OneOffScriptsAreEvaluatedOnceAndReportFailures)
{
    // The script's define names js-yaml as a dependency, and its factory returns the function that
    // is then called with the arguments.
    const QString yaml = QStringLiteral("define(['js-yaml'], (yaml) => (text) => yaml.load(text))");
    EXPECT_EQ(KesJSHelper::callCachedScriptFunction(yaml, {QStringLiteral("k: v")}),
              QVariant(QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}));
    // A script of its own: the internal context lives for the process, and another test (or an earlier
    // repetition) may have evaluated and then forgotten a script of the same text.
    const QString counter = QStringLiteral("evaluated_") + QUuid::createUuid().toString(QUuid::Id128);
    // The counter goes up when the script is evaluated, while the returned function just reads it.
    // If the second call evaluated the text again, it would return 2 instead of 1.
    const QString counting = QStringLiteral("globalThis.%1 = (globalThis.%1 || 0) + 1;"
                                            "define(() => () => globalThis.%1)")
                                 .arg(counter);
    EXPECT_EQ(KesJSHelper::callCachedScriptFunction(counting, {}), QVariant(1.0));
    EXPECT_EQ(KesJSHelper::callCachedScriptFunction(counting, {}), QVariant(1.0));

    EXPECT_FALSE(KesJSHelper::callCachedScriptFunction(
                     QStringLiteral("define(() => () => { throw new RangeError('too far'); })"), {})
                     .isValid());
    EXPECT_EQ(KesJSHelper::lastError(), QStringLiteral("RangeError: too far"));
    // A null result reads as an invalid QVariant, just as a throw does. lastError tells them
    // apart: it is null here because the call itself succeeded.
    EXPECT_FALSE(
        KesJSHelper::callCachedScriptFunction(QStringLiteral("define(() => () => null)"), {}).isValid());
    EXPECT_TRUE(KesJSHelper::lastError().isNull());
    EXPECT_FALSE(KesJSHelper::callCachedScriptFunction(QStringLiteral("module.exports = 5"), {}).isValid());
    EXPECT_EQ(KesJSHelper::lastError(), QStringLiteral("script did not evaluate to a callable"));
}

// callValueFunction expects its caller to be on the internal queue already. From the test thread
// it returns an empty value and reports the misuse once, without running the function.
TEST_F(JSHelperTest, CallsOffTheInternalQueueAreRefused)
{
    QStringList reports;
    KesJSQueues::setInconsistencyHandlerForTesting([&](const QString &message) { reports.append(message); });
    EXPECT_TRUE(
        KesJSHelper::callValueFunction(QStringLiteral("transpile"), QString(), {}, QString()).isEmpty());
    // The handler refers to the local list, so it is removed before that list goes out of scope.
    KesJSQueues::setInconsistencyHandlerForTesting(nullptr);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Internal helper call off the internal JS queue")});
}

TEST_F(JSHelperTest, DecompressRefusesEmptyAndTooLargeResults)
{
    EXPECT_EQ(KesJSHelper::decompress(QByteArray()), std::nullopt);
    EXPECT_EQ(KesJSHelper::decompress(QByteArrayLiteral("bvx$")), std::nullopt); // decodes to nothing
    EXPECT_EQ(KesJSHelper::decompress(QByteArrayLiteral("not lzfse")), std::nullopt);
    EXPECT_EQ(KesJSHelper::decompress(lzfseOfRepeatedA(1000)),
              std::optional<QByteArray>(QByteArray(1000, 'a')));
    // The limit is exclusive: one byte less is accepted, while the exact limit and one byte more
    // are refused. The streams stay small because two bytes of input stand for up to 271 bytes of
    // output.
    const std::optional<QByteArray> below =
        KesJSHelper::decompress(lzfseOfRepeatedA(KesJSHelper::kDecompressLimitBytes - 1));
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(below->size(), KesJSHelper::kDecompressLimitBytes - 1);
    EXPECT_EQ(KesJSHelper::decompress(lzfseOfRepeatedA(KesJSHelper::kDecompressLimitBytes)), std::nullopt);
    EXPECT_EQ(KesJSHelper::decompress(lzfseOfRepeatedA(KesJSHelper::kDecompressLimitBytes + 1)),
              std::nullopt);
}

TEST_F(JSHelperTest, ParsesStacksInModuleLines)
{
    KesJSQueues::runSyncOnInternalJSQueue([] {
        const platform::JSContextPtr context = KesJSContexts::contextForHost(nullptr);
        // A located frame is cut to file name, line and column, with the line moved back by five,
        // so 12 becomes 7. The native frame and the empty last line are dropped, and "global
        // code", which has no location, is kept as it is.
        const platform::JSValue made = context->evaluateScript(QStringLiteral(
            "({stack: 'run@file:///tmp/Kestrix/abc.js:12:3\\nmap@[native code]\\nglobal code\\n'})"));
        EXPECT_EQ(KesJSHelper::parseStack(made),
                  std::optional<QStringList>({QStringLiteral("abc.js:7:3"), QStringLiteral("global code")}));
        EXPECT_EQ(KesJSHelper::parseStack(context->evaluateScript(QStringLiteral("({stack: 1})"))),
                  std::nullopt);

        // A real error thrown on line 2 of a module's source.
        const platform::JSValue failing = KesJSCore::requireInternal(
            QString(), QStringLiteral("module.exports = () => {\n  throw new Error('x');\n};"));
        // Clears any earlier exception, so that the one read after the call is sure to come from
        // this call. It is cleared again afterwards because later users share the context.
        context->clearException();
        failing.call();
        const std::optional<QStringList> frames = KesJSHelper::parseStack(context->exception());
        context->clearException();
        ASSERT_TRUE(frames.has_value());
        ASSERT_FALSE(frames->isEmpty());
        EXPECT_TRUE(frames->first().contains(QStringLiteral(":2:"))) << frames->join('|').toStdString();
    });
}

TEST_F(JSHelperTest, NativeFunctionsThrowAndShareTypedArrayBytes)
{
    {
        platform::ScopedRecordingSystemLog log;
        // No script call is in progress, so there is no context to throw in; the message is
        // formatted and logged instead.
        KesThrowJSException(QStringLiteral("no script %@"), 42);
        EXPECT_EQ(log.lines()
                      .filter(QStringLiteral("Internal error: no JS context to throw in: no script 42"))
                      .size(),
                  1);
    }
    EXPECT_TRUE(KesDataFromTypedArray(platform::JSValue(), false).isNull());
    // A typed array needs a context to live in, and outside a script call there is none, so the
    // value is empty.
    EXPECT_TRUE(KesTypedArrayFromData(QByteArray("x")).isEmpty());

    KesJSQueues::runSyncOnInternalJSQueue([] {
        const platform::JSContextPtr context = KesJSContexts::contextForHost(nullptr);
        const platform::JSValue global = context->globalObject();
        global.setProperty(QStringLiteral("fail"),
                           context->makeFunction(QStringLiteral("fail"), [](const platform::JSCall &call) {
                               KesThrowJSException(QStringLiteral("refused %@"), call.argument(0).toString());
                               return platform::JSValue();
                           }));
        // Returns the bytes as hex, or script null when the value is refused. The second argument
        // is the strict flag: when true, an Int16Array is turned down.
        global.setProperty(QStringLiteral("bytes"),
                           context->makeFunction(QStringLiteral("bytes"), [](const platform::JSCall &call) {
                               const QByteArray data =
                                   KesDataFromTypedArray(call.argument(0), call.argument(1).toBool());
                               return data.isNull()
                                          ? call.context()->nullValue()
                                          : call.context()->makeString(QString::fromLatin1(data.toHex()));
                           }));
        global.setProperty(QStringLiteral("array"),
                           context->makeFunction(QStringLiteral("array"), [](const platform::JSCall &) {
                               // No context is passed in; the function uses the one belonging to
                               // the call in progress, which is why it works here and not in the
                               // check above.
                               return KesTypedArrayFromData(QByteArray::fromHex("0a0b0c"));
                           }));
        const QString results = context
                                    ->evaluateScript(QStringLiteral(R"JS((() => {
            // In a function: the shared context keeps no bindings for a later run.
            const buffer = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]).buffer;
            let message;
            try { fail('this'); } catch (e) { message = e.message; }
            const made = array();
            return [message,
             bytes(new Uint8Array(buffer, 2, 3), true),
             bytes(new Int16Array(buffer, 4, 1), true),
             bytes(new Int16Array(buffer, 4, 1), false),
             bytes(buffer, false),
             bytes({}, false),
             made instanceof Uint8Array ? Array.from(made).join() : 'not a Uint8Array'].join('|');
        })())JS"))
                                    .toString();
        // join turns null into an empty field, so empty fields are refusals. The Uint8Array view
        // at offset 2 with length 3 gives 030405, not the whole buffer. The Int16Array is refused
        // under the strict flag and gives 0506 without it. The bare buffer and the plain object
        // are refused even without the flag.
        EXPECT_EQ(results, QStringLiteral("refused this|030405||0506|||10,11,12"));
    });
}

} // namespace
