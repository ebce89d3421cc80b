// The script globals every context gets: their order as a shim sees it, a missing shim, and what the
// shipped shim script adds to the bare engine.

#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/api/KesExtensionPasteboard.h"
#include "Platform/bundle/Bundle.h"
#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "ScriptGlobalsFixture.h"
#include "TestHosts.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using runtimetest::ScriptGlobalsFixture;
using runtimetest::TestHost;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

/// An LZFSE stream of one uncompressed block, as the build wraps the shims.
QByteArray rawLzfse(const QByteArray &bytes)
{
    // The layout is the block magic "bvx-", a four-byte size, the bytes unchanged and the
    // end-of-stream magic "bvx$". Nothing is compressed, so the shim text a test writes is exactly
    // what a decoder has to give back.
    QByteArray stream("bvx-");
    const quint32 size = quint32(bytes.size());
    // Writes the size lowest byte first, whatever the byte order of the machine. A shim of 300
    // bytes (0x12c) gives 2c 01 00 00.
    for (int i = 0; i < 4; ++i)
        stream.append(char((size >> (8 * i)) & 0xff));
    return stream + bytes + QByteArray("bvx$");
}

/// A bundle whose resources are a temporary folder, optionally holding a shim script.
class ScopedShimBundle {
public:
    // Passing std::nullopt leaves the folder empty, which stands for a missing shim. Other bytes
    // are written as they are, so a test can also supply a file that is no LZFSE stream. The file
    // must be there before a context is made, so tests construct this object ahead of their first
    // evaluation.
    explicit ScopedShimBundle(const std::optional<QByteArray> &shim)
        : m_folder(kestest::makeTempDir()),
          m_scope(std::make_shared<platform::FakeBundle>(QVariantMap(), m_folder))
    {
        if (!shim)
            return;
        QFile file(m_folder + s("/_shims.js.lzfse"));
        // An EXPECT, because the ASSERT macros return from the function on failure and cannot be
        // used in a constructor. The local QFile closes when the constructor ends, so the content
        // is on disk before a script context looks for it.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*shim);
    }

private:
    // Must stay declared before m_scope: members are initialised in declaration order, and the
    // fake bundle is built from this path.
    QString m_folder;
    platform::ScopedMainBundle m_scope;
};

/// JSON of the expression in a new context of an untrusted host.
QString inNewContext(const QString &expression)
{
    // Each call makes its own host, so two calls in one test do not share a context and the shim
    // runs again for the second.
    const auto host = std::make_shared<TestHost>(s("globals"));
    // Evaluation and conversion to JSON both happen inside the block, so only a plain string
    // leaves the JS queue and no script value is touched from the test's thread.
    return KesJSQueues::runSyncOnJSQueue([&] {
        const platform::JSContextPtr context = KesJSContexts::contextForHost(host);
        const QString json = context->evaluateScript(expression).toJSON();
        // An expression that throws would leave its exception on the context; it is cleared before
        // the context is let go.
        context->clearException();
        return json;
    });
}

// The installer is a static setting of the runtime, so it outlives a context. Tests hold this
// object from before their first context to the end of their scope; the destructor sets null and
// does not restore an earlier installer.
struct PasteboardInstalled {
    PasteboardInstalled() { KesJSRuntime::setPasteboardInstaller(&KesExtensionPasteboard::extend); }
    ~PasteboardInstalled() { KesJSRuntime::setPasteboardInstaller(nullptr); }
};

} // namespace

// The order is proved by a snapshot: the shim stores what typeof yields while it runs, and the
// test compares that with the same names once the context is ready. Moving a global to the other
// side of the shim changes one of the two halves.
TEST(KesScriptGlobals, AShimRunsAfterUtilPasteboardAndTimersAndBeforeTheRest)
{
    runtimetest::Watchdog watchdog;
    PasteboardInstalled pasteboard;
    // The first four names must already exist when the shim runs, the next three must not, and the
    // last is a helper present only during the shim. The array goes on globalThis so that a later
    // evaluation can read it.
    const ScopedShimBundle bundle(rawLzfse(
        "globalThis.seenByShim = [typeof util, typeof pasteboard, typeof setTimeout, typeof clearInterval, "
        "typeof $, typeof XMLHttpRequest, typeof RichString, typeof __kestrixDebugLog];"));
    // The inner array is the shim's snapshot, and the four values after it are the finished
    // context. $, XMLHttpRequest and RichString go from "undefined" to "function", while
    // __kestrixDebugLog goes the other way.
    EXPECT_EQ(inNewContext(s("[seenByShim, typeof $, typeof XMLHttpRequest, typeof RichString, "
                             "typeof __kestrixDebugLog]")),
              s("[[\"object\",\"object\",\"function\",\"function\",\"undefined\",\"undefined\",\"undefined\","
                "\"function\"],\"function\",\"function\",\"function\",\"undefined\"]"));
    // RichString is a getter only, hidden and fixed; the shim's helper is gone again.
    EXPECT_EQ(inNewContext(s("(() => { const d = Object.getOwnPropertyDescriptor(globalThis, 'RichString');"
                             " return [typeof d.get, d.set === undefined, d.enumerable, d.configurable,"
                             " Object.keys(globalThis).includes('__kestrixDebugLog')]; })()")),
              s("[\"function\",true,false,false,false]"));
}

// Three ways to fail, each in its own block, so that the log and the bundle of one case are gone
// before the next begins: no file, a file that cannot be decompressed, and a script that throws.
TEST(KesScriptGlobals, AMissingOrBrokenShimIsLoggedAndTheOtherGlobalsStay)
{
    runtimetest::Watchdog watchdog;
    PasteboardInstalled pasteboard;
    // typeof yields "undefined" for a missing global instead of throwing, so one lost global shows
    // up as one differing entry and the other eight can still be compared.
    const QString globals = s("[typeof util, typeof pasteboard, typeof setTimeout, typeof clearTimeout, "
                              "typeof setInterval, typeof clearInterval, typeof $, typeof XMLHttpRequest, "
                              "typeof RichString]");
    const QString expected = s("[\"object\",\"object\",\"function\",\"function\",\"function\",\"function\","
                               "\"function\",\"function\",\"function\"]");
    {
        platform::ScopedRecordingSystemLog log;
        const ScopedShimBundle bundle(std::nullopt);
        EXPECT_EQ(inNewContext(globals), expected);
        // Stops here on an empty log, since first() on an empty list is not allowed.
        ASSERT_FALSE(log.lines().isEmpty());
        // Here the failure has to be the first line logged; the two cases below accept it anywhere
        // in the log.
        EXPECT_TRUE(log.lines().first().contains(s("Failed to decompress _shims.js.lzfse!: ")))
            << log.lines().join('\n').toStdString();
    }
    {
        platform::ScopedRecordingSystemLog log;
        // These bytes lack the "bvx" start of an LZFSE block, so the file is found and read but
        // cannot be decoded. The logged prefix is the same as for a missing file.
        const ScopedShimBundle bundle(QByteArray("not lzfse"));
        EXPECT_EQ(inNewContext(globals), expected);
        EXPECT_TRUE(log.lines().join('\n').contains(s("Failed to decompress _shims.js.lzfse!: ")));
    }
    {
        // One that throws half-way leaves what it did and nothing pending.
        platform::ScopedRecordingSystemLog log;
        // The assignment comes before the throw, so half being 1 afterwards shows that the script
        // ran up to the error and was not undone.
        const ScopedShimBundle bundle(rawLzfse("globalThis.half = 1; throw new Error('shim broke');"));
        // RichString is installed after the shim, so its presence shows that the setup went on
        // past the exception.
        EXPECT_EQ(inNewContext(s("[half, typeof RichString]")), s("[1,\"function\"]"));
        EXPECT_TRUE(log.lines().join('\n').contains(s("shim broke")));
    }
}

// A null host selects the internal context, which is used on its own queue. None of the globals
// that a host's context receives may appear there.
TEST(KesScriptGlobals, TheInternalContextStaysBare)
{
    runtimetest::Watchdog watchdog;
    const QString seen = KesJSQueues::runSyncOnInternalJSQueue([] {
        return KesJSContexts::contextForHost(nullptr)
            ->evaluateScript(s("[typeof util, typeof setTimeout, typeof $, typeof RichString].join()"))
            .toString();
    });
    EXPECT_EQ(seen, s("undefined,undefined,undefined,undefined"));
}

TEST(KesScriptGlobals, AScriptsFrameStaysOutOfTheInternalContext)
{
    // A script waiting on the internal queue (the compiler, the helpers) may have that queue's block run
    // on its own thread, its frame still innermost there.
    runtimetest::Watchdog watchdog;
    // Collects inconsistency reports while the test runs; the last line requires that there were
    // none.
    runtimetest::RecordedInconsistencies reports;
    KesJSRuntime::sharedInstance();
    const auto host = std::make_shared<TestHost>(s("framed"));
    // The methods object is created on the JS queue in the host's own context and wrapped in a
    // KesJSRef, which can then be held outside the block.
    const std::shared_ptr<KesJSRef> methods = KesJSQueues::runSyncOnJSQueue(
        [&] { return KesJSRef::refWithValue(KesJSContexts::contextForHost(host)->makeObject()); });
    const KesRuntimeFramePtr frame =
        KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::Harness, s("f"), methods);
    // The time stamp makes the source text differ from run to run, so a result kept for an equal
    // source could not answer in place of a real evaluation.
    const QString script =
        s("module.exports = typeof kestrix + ':%1';").arg(QDateTime::currentMSecsSinceEpoch());
    // The nesting is the point: the frame is innermost on the JS queue while that thread waits for
    // the internal queue's block. The module must still find no kestrix global.
    const QString seen = KesJSQueues::runSyncOnJSQueue([&] {
        return KesJSRuntime::sharedInstance().withFrame(frame, [&] {
            return KesJSQueues::runSyncOnInternalJSQueue(
                [&] { return KesJSCore::requireInternal(QString(), script).toString(); });
        });
    });
    // Only the start is compared because the rest is the time stamp. Any other type of kestrix
    // would change the word before the colon.
    EXPECT_TRUE(seen.startsWith(s("undefined:"))) << seen.toStdString();
    EXPECT_EQ(reports.messages(), QStringList());
}

// These tests install no shim bundle of their own, unlike those above.
class KesShippedShims : public ScriptGlobalsFixture {};

TEST_F(KesShippedShims, CompleteTheEngineWithoutShowingInTheGlobalKeys)
{
    // The path /a/../b resolves to /b. The blob joins "h" (1 byte), "é" (2), byte 33 (1) and the
    // nested "?" (1) to 5 bytes, 68 c3 a9 21 3f, and slice(1, 3) cuts out c3 a9. The last entry is
    // an empty list because none of the added names is enumerable on globalThis.
    EXPECT_EQ(
        resultJSON(runBody(
            s("const u = new URL('https://user@example.com:8080/a/../b?x=1&y=%C3%A9#f');"
              "const p = new URLSearchParams({a: '1', b: 'two words'}); p.append('c', '\u00e9');"
              "const b = new Blob(['h\u00e9', new Uint8Array([33]), new Blob(['?'])], {type: 'Text/Plain'});"
              "return [u.hostname, u.port, u.pathname, u.searchParams.get('y'), p.toString(),"
              " btoa('hi'), atob('aGk='), Array.from(new TextEncoder().encode('\u00e9')),"
              " new TextDecoder().decode(new Uint8Array([0xe2, 0x82, 0xac])),"
              " b.size, b.type, b.buffer.toString('base64'), b.slice(1, 3).buffer.toString('hex'),"
              " b instanceof Blob,"
              " Object.keys(globalThis).filter(k => ['URL', 'URLSearchParams', 'TextEncoder', 'TextDecoder',"
              " 'atob', 'btoa', 'Blob', 'console'].includes(k))];"))),
        s("[\"example.com\",\"8080\",\"/b\",\"\u00e9\",\"a=1&b=two+words&c=%C3%A9\",\"aGk=\",\"hi\","
          "[195,169],\"\u20ac\",5,\"text/plain\",\"aMOpIT8=\",\"c3a9\",true,[]]"));
    // Blob text and bytes are promises, as in browsers.
    EXPECT_EQ(resultText(runBody(s("return new Blob(['a', 'b']).text();"))), s("ab"));
}

TEST_F(KesShippedShims, TheWebGlobalsAreSetUpOnFirstUseOrReplacedUnused)
{
    runtimetest::Watchdog watchdog;
    const auto host = std::make_shared<runtimetest::TestHost>(s("lazy"));
    // kind tells a getter from a plain value through the property descriptor, because reading the
    // global itself would set it off. btoa is assigned before anything is used.
    const QString seen = KesJSQueues::runSyncOnJSQueue([&] {
        const platform::JSContextPtr context = KesJSContexts::contextForHost(host);
        return context
            ->evaluateScript(
                s("const kind = n => Object.getOwnPropertyDescriptor(globalThis, n).get ? 'lazy' : 'value';"
                  "const before = [kind('URL'), kind('atob')]; btoa = 'mine';"
                  "const used = [new URLSearchParams('a=1').get('a'), kind('URL'), kind('atob'), btoa];"
                  "JSON.stringify([before, used])"))
            .toString();
    });
    // Using URLSearchParams alone turned URL and atob into plain values too, so the first use sets
    // up more than the name that was read. The script's own btoa survived that setup.
    EXPECT_EQ(seen, s(R"([["lazy","lazy"],["1","value","value","mine"]])"));
}

TEST_F(KesShippedShims, ConsoleWritesToTheDebugOutputOfTheRunningHost)
{
    // Only the message text 'bad' is passed to console.error, so the "Error: " expected below is
    // added by the console. %d cuts 42.7 to 42, and the object left over after the format's two
    // placeholders is appended as JSON.
    runBody(s("console.log('n=%d s=%s', 42.7, 'x', {a: [1]}); console.error(new Error('bad').message);"
              " console.assert(1 === 2, 'sums');"));
    const QStringList messages = m_recording->messages();
    EXPECT_TRUE(messages.contains(s("n=42 s=x {\"a\":[1]}"))) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.contains(s("Error: bad")));
    EXPECT_TRUE(messages.contains(s("Assertion failed: sums")));
}

TEST_F(KesShippedShims, StackFramesInTheShimsNameTheirOwnLines)
{
    // The error is caught and returned as a value, so its stack can be read afterwards.
    const std::shared_ptr<KesJSRef> error =
        evaluate(s("(() => { try { new Blob(5); } catch (e) { return e; } })()"));
    ASSERT_TRUE(error);
    // The stack is read from a script value, so this runs on the JS queue; a stack that cannot be
    // parsed becomes an empty list and fails the next check.
    const QStringList frames = KesJSQueues::runSyncOnJSQueue(
        [&] { return KesJSHelper::parseStack(error->value()).value_or(QStringList()); });
    ASSERT_FALSE(frames.isEmpty());
    // The Blob constructor of the shims threw: its frame's line is the line of the shim text that throws.
    const QStringList position = frames.first().split(QLatin1Char(':'));
    // The frame must split into exactly three parts, the first two being file name and line,
    // before they are indexed.
    ASSERT_EQ(position.size(), 3) << frames.join('|').toStdString();
    EXPECT_EQ(position[0], s("_shims.js.lzfse"));
    const int line = position[1].toInt();
    // Reads the shim from the main bundle and unpacks it, so the reported line is checked against
    // the text itself and no line number has to be kept up to date here.
    QFile shim(platform::Bundle::main()->resourcePath() + s("/_shims.js.lzfse"));
    ASSERT_TRUE(shim.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines =
        KesJSHelper::decompress(shim.readAll()).value_or(QByteArray()).split('\n');
    // Lines count from 1. toInt gives 0 for text that is no number, so this check also catches
    // that, and together with the next one it keeps lines[line - 1] within the list.
    ASSERT_GE(line, 1) << frames.join('|').toStdString();
    ASSERT_LE(line, lines.size());
    EXPECT_TRUE(lines[line - 1].contains("Failed to construct 'Blob'")) << lines[line - 1].constData();
}
