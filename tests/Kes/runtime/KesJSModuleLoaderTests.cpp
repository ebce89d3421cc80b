/*
 * Loads small JavaScript, TypeScript and JSON modules through KesJSCore::requireImpl and checks
 * which file a name picks, what it exports, how long an instance is kept and how a failure is
 * worded. A test describes a package as a map from path to bytes, wraps it in a host, and may add
 * built-in modules to a resource folder of its own. Loads run on the runtime queue, and their
 * results come back to the test as plain strings. Where globals or instances must outlive one
 * load, the test works inside a single new context instead.
 */
#include "Kes/runtime/KesJSModuleLoader.h"
#include "Kes/runtime/KesJSRuntime.h"

#include "JSModuleTestSupport.h"
#include "Kes/runtime/KesHarnessRuntimeHost.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSTranspiler.h"

#include <QFile>
#include <QUrl>

#include <QUuid>

#include <gtest/gtest.h>

namespace {

using jsmodtest::MemoryPackage;
using jsmodtest::TestHost;

// Writes the lowest byte first, whatever the byte order of the machine: 32 becomes 20 00 00 00 in
// hex.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    // The result has four bytes for any value, small ones too, as the length field in lzfseRaw has
    // a fixed width.
    return bytes;
}

/// An LZFSE stream of one raw block.
QByteArray lzfseRaw(const QByteArray &bytes)
{
    // The length counts the payload alone, without the two four-byte markers. For "module.exports
    // = 'built-in pick'" it is 32. The closing marker ends the stream, so no second block is
    // looked for.
    return "bvx-" + le32(quint32(bytes.size())) + bytes + "bvx$";
}

// The result of a load as plain text, so that it can be compared after the queue block has ended
// and no script value has to leave the runtime queue.
struct Outcome {
    std::string json;  ///< JSON of the exports, "undefined" when the load gave undefined
    std::string error; ///< the description of the error out-parameter, empty without one
};

// Common ground of the loader tests. Its helpers are static and keep nothing between calls; what a
// test shares between loads is the host or the context it passes in.
class ModuleLoaderTest : public ::testing::Test {
protected:
    // The default version lies above 3929, from which the @kestrix scope is kept, so a test that
    // doesn't care about versions gets the newer behaviour. An empty map gives a package without
    // files, which leaves the built-in folder to answer.
    static std::shared_ptr<TestHost> hostWith(QMap<QString, QByteArray> files, qint64 version = 3942)
    {
        return std::make_shared<TestHost>(std::make_shared<MemoryPackage>(std::move(files)), version);
    }

    // Reads the script value, so it has to run in the block that made it, as load does. The two
    // fields are filled independently of each other, which lets a test check that a failed load
    // gave undefined as well as an error.
    static Outcome outcome(const platform::JSValue &value, const KesErrorPtr &error)
    {
        Outcome o;
        o.json = value.isUndefined() ? "undefined" : value.toJSON().toStdString();
        o.error = error ? error->localizedDescription().toStdString() : std::string();
        return o;
    }

    /// A top-level load on the runtime queue, in the context the host gets (a new one per load here).
    static Outcome load(const KesRuntimeHostPtr &host, const QString &path, bool strictExports = false,
                        const QString &script = QString())
    {
        // The error and the value both live and die inside this block; what crosses back to the
        // calling thread is the pair of strings.
        return KesJSQueues::runSyncOnJSQueue([&] {
            KesErrorPtr error;
            // The null argument is the context: the load is left to find the host's own. Path and
            // script are passed on as they come, even when both or neither are set, because those
            // cases are tested too.
            const platform::JSValue value = KesJSCore::requireImpl(path, script, host, QString(), QString(),
                                                                   QString(), nullptr, strictExports, &error);
            return outcome(value, error);
        });
    }

    /// Runs the block on the runtime queue with a new context of the runtime machine.
    template <typename F> static void inNewContext(F block)
    {
        // The context lasts as long as the block, so counters kept on globalThis start from
        // nothing in each call. Calls may be nested, since a synchronous call from the runtime
        // queue onto itself runs without waiting for itself.
        KesJSQueues::runSyncOnJSQueue([&] {
            const platform::JSContextPtr context =
                KesJSContexts::createContextInVirtualMachine(KesJSContexts::runtimeVirtualMachine());
            block(context);
        });
    }

    // To be called from a block of inNewContext, as it doesn't change to the runtime queue itself.
    // It asks for no error, so a test that checks a message uses load instead.
    static platform::JSValue loadIn(const platform::JSContextPtr &context, const KesRuntimeHostPtr &host,
                                    const QString &path, const QString &script = QString())
    {
        return KesJSCore::requireImpl(path, script, host, QString(), QString(), QString(), context, false,
                                      nullptr);
    }

    // Declared before the resources, so it is made before them and destroyed after them, and
    // covers their setting up and clearing away too.
    jsmodtest::Watchdog m_watchdog;
    jsmodtest::TestResources m_resources;
};

// The value a case gives tells which file was picked, since each candidate exports a text of its
// own. An exact name comes before one with a suffix, .js comes before .ts, and the package comes
// before the built-in folder.
TEST_F(ModuleLoaderTest, TriesEachCandidateInThePackageThenInTheBuiltInFolder)
{
    // There is a pick in the package as well, so this one must lose. The built-in files are stored
    // compressed, which also takes the loader through unpacking when it reaches only.js.lzfse.
    m_resources.addModule(QStringLiteral("pick.js.lzfse"), lzfseRaw("module.exports = 'built-in pick'"));
    m_resources.addModule(QStringLiteral("only.js.lzfse"), lzfseRaw("module.exports = 'built-in only'"));
    const auto host = hostWith({
        {QStringLiteral("mod"), "module.exports = 'no extension'"},
        {QStringLiteral("mod.js"), "module.exports = 'mod.js'"},
        {QStringLiteral("pick.js"), "module.exports = 'package pick'"},
        {QStringLiteral("order.ts"), "export default 'ts';"},
        {QStringLiteral("order.js"), "module.exports = 'js';"},
        {QStringLiteral("data.json"), "{\"from\": \"json\"}"},
    });
    const struct {
        const char *name;
        const char *json;
        const char *loading; ///< the "Loading" line of the host's debug output
    } cases[] = {
        // A file without an extension has no body: its exports stay an empty object.
        {"mod", "{}", "require(mod): Loading <package>/mod"},
        {"pick", "\"package pick\"", "require(pick): Loading <package>/pick.js"},
        {"order", "\"js\"", "require(order): Loading <package>/order.js"},
        {"data", "{\"from\":\"json\"}", "require(data): Loading <package>/data.json"},
        {"only", "\"built-in only\"", "require(only): Loading "},
    };
    // The host's log grows over all the cases. The lines stay apart because each expected text
    // starts with the name that was asked for.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(host, QString::fromLatin1(c.name)).json, c.json);
        EXPECT_TRUE(host->logs().filter(QString::fromLatin1(c.loading)).size() > 0)
            << host->logs().join('\n').toStdString();
    }
    // The table leaves the folder of the built-in module open, so the file name at the end of that
    // line is checked here.
    EXPECT_TRUE(host->logs().filter(QStringLiteral("only.js.lzfse")).size() > 0);
}

// Covers the ways a name could point elsewhere: parent steps, an absolute path, and a symbolic
// link whose own name looks harmless.
TEST_F(ModuleLoaderTest, NamesNeverLeaveThePackageOrTheBuiltInFolder)
{
    // One level above the built-in folder, so the file really exists and a name that got there
    // would export 'secret' rather than fail.
    const QString outside = m_resources.bundlesFolder() + QStringLiteral("/../secret.js");
    jsmodtest::writeFile(outside, "module.exports = 'secret'");
    m_resources.addModule(QStringLiteral("inside.js"), "module.exports = 'inside'");
    ASSERT_TRUE(QFile::link(outside, m_resources.bundlesFolder() + QStringLiteral("/escape.js")));
    ASSERT_TRUE(QFile::link(m_resources.bundlesFolder() + QStringLiteral("/inside.js"),
                            m_resources.bundlesFolder() + QStringLiteral("/alias.js")));
    const auto host = hostWith({
        {QStringLiteral("lib/util.js"), "module.exports = require('./helper')"},
        {QStringLiteral("lib/helper.js"), "module.exports = 'helper'"},
        {QStringLiteral("deep/a.js"), "module.exports = require('../../secret')"},
        {QStringLiteral("main.js"), "module.exports = 'main'"},
    });
    // './helper' is resolved against the folder of the module that asks, lib, and not against the
    // root of the package.
    EXPECT_EQ(load(host, QStringLiteral("lib/util")).json, "\"helper\"");
    EXPECT_EQ(load(host, QStringLiteral("alias")).json, "\"inside\""); // a link that stays inside is fine

    // A row has either a name or a script; the null one becomes a null QString, as giving both is
    // an error of its own.
    const struct {
        const char *name;
        const char *script;
        const char *error;
    } refused[] = {
        // A relative name in a top-level given script has no module to be relative to.
        {nullptr, "module.exports = require('./main')", "require(./main): File not found"},
        {"deep/a", nullptr, "require(../../secret): File not found"},
        {"escape", nullptr, "require(escape): File not found"},
        {"sub/../../secret", nullptr, "require(sub/../../secret): File not found"},
        {"../secret", nullptr, "require(../secret): File not found"},
        {"/etc/hostname", nullptr, "require: Path starting with / is not allowed"},
    };
    // For deep/a the message names ../../secret, the name that failed, and not the module first
    // asked for: the nested failure ends the outer load as well.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.error);
        const Outcome o = load(host, c.name ? QString::fromLatin1(c.name) : QString(), false,
                               c.script ? QString::fromLatin1(c.script) : QString());
        EXPECT_EQ(o.json, "undefined");
        EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
    }

    // The harness's folder reader refuses a link out of its folder too.
    const QString folder = kestest::makeTempDir();
    // The link is a proper entry of the folder and has the right suffix, so what makes the load
    // fail is where it leads.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link.js")));
    const auto harness = std::make_shared<KesHarnessRuntimeHost>(QUrl::fromLocalFile(folder));
    EXPECT_NE(load(harness, QStringLiteral("link")).error.find("require(link): File not found"),
              std::string::npos);
}

// Both spellings exist as built-in files with different exports, so the value shows which one was
// looked up. The versions 3928 and 3929 are the two sides of the limit.
TEST_F(ModuleLoaderTest, TheKestrixScopeIsDroppedForOlderHostsAndWithoutAHost)
{
    m_resources.addModule(QStringLiteral("scoped.js"), "module.exports = 'unscoped'");
    m_resources.addModule(QStringLiteral("@kestrix/scoped.js"), "module.exports = 'scoped'");
    EXPECT_EQ(load(hostWith({}, 3928), QStringLiteral("@kestrix/scoped")).json, "\"unscoped\"");
    EXPECT_EQ(load(hostWith({}, 3929), QStringLiteral("@kestrix/scoped")).json, "\"scoped\"");
    // The internal require takes no host, so there is no version to compare, and the scope is
    // dropped as for an old host.
    const QString internal = KesJSQueues::runSyncOnInternalJSQueue(
        [] { return KesJSCore::requireInternal(QStringLiteral("@kestrix/scoped"), QString()).toString(); });
    EXPECT_EQ(internal, QStringLiteral("unscoped"));
}

// Without these checks such modules would either require each other without end or see half-filled
// exports. A module that names itself gets its own message, apart from longer cycles.
TEST_F(ModuleLoaderTest, SelfRequiresAndCyclesEndWithAClearError)
{
    const auto host = hostWith({
        {QStringLiteral("self.js"), "module.exports = require('./self.js')"},
        {QStringLiteral("a.js"), "module.exports = require('./b')"},
        {QStringLiteral("b.js"), "module.exports = require('./a')"},
    });
    const Outcome self = load(host, QStringLiteral("self"));
    EXPECT_NE(self.error.find("require(./self.js): A module may not require itself"), std::string::npos)
        << self.error;
    // The chain shows names as they were written: a from the top-level call, then ./b and ./a from
    // the two requires.
    const Outcome cycle = load(host, QStringLiteral("a"));
    EXPECT_EQ(cycle.json, "undefined");
    EXPECT_NE(cycle.error.find("require(./a): Circular dependency (a -> ./b -> ./a)"), std::string::npos)
        << cycle.error;
}

// The modules count their own runs on globalThis, so a number tells how often a body was evaluated
// in that context, while strict equality tells whether two requires gave one instance.
TEST_F(ModuleLoaderTest, CachesPackageModulesPerLoadAndBuiltInModulesPerContext)
{
    m_resources.addModule(QStringLiteral("shared.js"),
                          "globalThis.sharedRuns = (globalThis.sharedRuns || 0) + 1; module.exports = {};");
    // main asks for the same file under two spellings, './counter' and 'counter.js'. They must end
    // at one cache entry, or n would be 2 and same false already in the first load.
    const auto host = hostWith({
        {QStringLiteral("counter.js"),
         "globalThis.runs = (globalThis.runs || 0) + 1; module.exports = {n: globalThis.runs};"},
        {QStringLiteral("main.js"), "const a = require('./counter'); const b = require('counter.js');\n"
                                    "module.exports = {same: a === b, n: a.n, shared: require('shared')};"},
    });
    // Both loads have to share one context, because the built-in instance and the run counters
    // belong to it.
    inNewContext([&](const platform::JSContextPtr &context) {
        const platform::JSValue first = loadIn(context, host, QStringLiteral("main"));
        const platform::JSValue second = loadIn(context, host, QStringLiteral("main"));
        EXPECT_EQ(first.toJSON(), QStringLiteral("{\"same\":true,\"n\":1,\"shared\":{}}"));
        // A new top-level load gets its own instances of the package's modules...
        EXPECT_EQ(second.property(QStringLiteral("n")).toInt32(), 2);
        // ...and the one instance of a built-in module of its context.
        EXPECT_TRUE(first.property(QStringLiteral("shared"))
                        .isStrictEqual(second.property(QStringLiteral("shared"))));
        // Two loads of main required shared, yet its body ran once.
        EXPECT_EQ(context->evaluateScript(QStringLiteral("sharedRuns")).toInt32(), 1);
        // The tags of a top-level load are there but not enumerable.
        EXPECT_TRUE(first.property(QStringLiteral("_moduleCachePrefix"))
                        .toString()
                        .startsWith(QStringLiteral("key#")));
        EXPECT_FALSE(first.ownKeys().contains(QStringLiteral("_moduleCacheKey")));

        // A given script without a host is evaluated once per context; with a host, on every load.
        const QString script = QStringLiteral("globalThis.scriptRuns = (globalThis.scriptRuns || 0) + 1;"
                                              "module.exports = {};");
        loadIn(context, nullptr, QString(), script);
        loadIn(context, nullptr, QString(), script);
        EXPECT_EQ(context->evaluateScript(QStringLiteral("scriptRuns")).toInt32(), 1);
        // The count stands at 1 after the two loads without a host; these two add one each, which
        // makes 3.
        loadIn(context, host, QString(), script);
        loadIn(context, host, QString(), script);
        EXPECT_EQ(context->evaluateScript(QStringLiteral("scriptRuns")).toInt32(), 3);
    });
}

// Forgetting removes the cache entry of one context. Exports already handed out stay valid, so the
// old object can still be compared with the new one.
TEST_F(ModuleLoaderTest, AForgottenBuiltInModuleLoadsAfreshOnlyInThatContext)
{
    m_resources.addModule(QStringLiteral("counted.js"),
                          "globalThis.countedRuns = (globalThis.countedRuns || 0) + 1; module.exports = {};");
    const auto host = hostWith({{QStringLiteral("main.js"), "module.exports = require('counted');"}});
    inNewContext([&](const platform::JSContextPtr &context) {
        // A second context of the same machine, alive at the same time, shows that the entry is
        // dropped in one of them and not in the machine as a whole.
        inNewContext([&](const platform::JSContextPtr &other) {
            // Nothing cached yet, and names that are no built-in module, are nothing to forget.
            EXPECT_FALSE(KesJSModuleLoader::forgetBuiltInModule(context, QStringLiteral("counted")));
            const platform::JSValue first = loadIn(context, host, QStringLiteral("main"));
            loadIn(other, host, QStringLiteral("main"));
            // counted is cached by now, so a false here means the name was refused, not that the
            // cache was empty. The true that follows shows that none of these calls dropped the
            // entry.
            for (const char *name : {"missing", "main", "../counted", "/counted.js"})
                EXPECT_FALSE(KesJSModuleLoader::forgetBuiltInModule(context, QString::fromLatin1(name)))
                    << name;

            // The name as `require` takes it, with or without the file's suffix.
            EXPECT_TRUE(KesJSModuleLoader::forgetBuiltInModule(context, QStringLiteral("counted.js")));
            // The entry went with the call before. That the shorter spelling finds nothing either
            // shows that both stand for one entry.
            EXPECT_FALSE(KesJSModuleLoader::forgetBuiltInModule(context, QStringLiteral("counted")));
            // The package has only main.js, which requires counted again: its body runs a second
            // time and makes a new exports object.
            const platform::JSValue second = loadIn(context, host, QStringLiteral("main"));
            EXPECT_EQ(context->evaluateScript(QStringLiteral("countedRuns")).toInt32(), 2);
            EXPECT_FALSE(first.isStrictEqual(second));
            // The other context keeps its instance.
            loadIn(other, host, QStringLiteral("main"));
            EXPECT_EQ(other->evaluateScript(QStringLiteral("countedRuns")).toInt32(), 1);
        });
    });
}

// Positions count from 1 in the file as its author wrote it, although the loader wraps the text
// before it is evaluated.
TEST_F(ModuleLoaderTest, NativeCallersGetErrorsWithTheSourceLine)
{
    const auto host = hostWith({
        {QStringLiteral("bad.ts"), "const a: number = 1;\nconst b = 2;\nconst c = ;\n"},
        {QStringLiteral("twice.js"), "let a = 1;\nlet a = 2;\n"},
        {QStringLiteral("throws.js"), "const x = 1;\n\nthrow new Error('boom');\n"},
        {QStringLiteral("catches.js"),
         "try { require('./missing'); } catch (e) { module.exports = e.message; }"},
    });
    const Outcome ts = load(host, QStringLiteral("bad.ts"));
    EXPECT_EQ(ts.json, "undefined");
    // In "const c = ;" the semicolon stands where an expression should be, as the 11th character
    // of the third line.
    EXPECT_NE(ts.error.find("require(bad.ts): TS transpile: Expression expected. (line 3, column 11)"),
              std::string::npos)
        << ts.error;
    // The engine's syntax error (the transpiler's parser accepts the text), counted in the file's lines.
    const Outcome twice = load(host, QStringLiteral("twice"));
    // rfind with position 0 looks at the start alone, so the message must begin with this text;
    // the column after the line is left open.
    EXPECT_EQ(
        twice.error.rfind("require(twice): JS syntax: Cannot declare a let variable twice: 'a'. (line 2", 0),
        0u)
        << twice.error;
    const Outcome thrown = load(host, QStringLiteral("throws"));
    EXPECT_NE(thrown.error.find("Error: boom (line 3)\nthrows.js:3:"), std::string::npos) << thrown.error;
    // A failure of a nested require reaches the script as an exception it can catch.
    EXPECT_EQ(load(host, QStringLiteral("catches")).json, "\"require(./missing): File not found\"");

    EXPECT_EQ(load(host, QString()).error, "require: No path or script supplied");
    // The package has no module a, yet the error isn't "File not found": the arguments are checked
    // before any file is looked for.
    EXPECT_EQ(load(host, QStringLiteral("a"), false, QStringLiteral("1")).error,
              "require: Both path and script supplied");
}

// The same mixed file is loaded in both modes, so the flag alone makes the difference.
TEST_F(ModuleLoaderTest, StrictExportsRefuseADefaultMixedWithNamedExports)
{
    const auto host = hostWith({
        {QStringLiteral("mixed.ts"), "export default { a: 1 };\nexport const b = 2;\n"},
        {QStringLiteral("single.ts"), "export default { a: 1 };\n"},
        {QStringLiteral("named.ts"), "export const b = 2;\n"},
    });
    const Outcome strict = load(host, QStringLiteral("mixed"), true);
    EXPECT_EQ(strict.json, "undefined");
    EXPECT_EQ(strict.error, "Export a default extension object or named members, not both.");
    // Without strict exports the default object becomes the whole result, and the named b is
    // dropped without an error.
    EXPECT_EQ(load(host, QStringLiteral("mixed"), false).json, "{\"a\":1}");
    EXPECT_EQ(load(host, QStringLiteral("single"), true).json, "{\"a\":1}");
    EXPECT_EQ(load(host, QStringLiteral("named"), true).json, "{\"b\":2}");
}

// Covers the forms of define used here: a plain object, a factory that fills exports, and a named
// module with dependencies whose factory returns its exports.
TEST_F(ModuleLoaderTest, DefineBuildsAmdModulesOnlyWhileTheirLoadRuns)
{
    const auto host = hostWith({
        {QStringLiteral("plain.js"), "define({x: 1});"},
        {QStringLiteral("filled.js"), "define(['exports'], function (e) { e.y = 2; });"},
        {QStringLiteral("deps.js"), "define('deps', ['require', 'module', './plain'], function (r, m, p) {\n"
                                    "  return {z: p.x, amd: typeof define.amd, same: r('./plain') === p,\n"
                                    "          module: typeof m.exports};\n});"},
        {QStringLiteral("late.js"), "module.exports = {later: () => { try { define({}); return 'accepted'; }"
                                    " catch (e) { return e.message; } }};"},
    });
    EXPECT_EQ(load(host, QStringLiteral("plain")).json, "{\"x\":1}");
    EXPECT_EQ(load(host, QStringLiteral("filled")).json, "{\"y\":2}");
    // z comes from plain.js by way of the dependency list. The require handed to the factory gives
    // the same instance, so the list and a direct call share the cache of the load.
    EXPECT_EQ(load(host, QStringLiteral("deps")).json,
              "{\"z\":1,\"amd\":\"object\",\"same\":true,\"module\":\"object\"}");
    inNewContext([&](const platform::JSContextPtr &context) {
        const platform::JSValue late = loadIn(context, host, QStringLiteral("late"));
        // The load has returned by the time later runs, so define has no module to fill; it
        // throws, and the script hands back the message.
        EXPECT_EQ(late.invokeMethod(QStringLiteral("later")).toString(),
                  QStringLiteral("define() was called outside the initial script evaluation"));
    });
}

// The line separators are legal inside JSON strings but have long been line breaks in JavaScript,
// so a loader that pasted the text into a script could lose or break them.
TEST_F(ModuleLoaderTest, JsonModulesKeepEveryCharacter)
{
    // Raw U+2028, U+2029 and U+0085 inside strings, apostrophes, backslash escapes and line breaks between
    // the members.
    const QString text =
        QStringLiteral("{\n  \"s\": \"a\u2028b\u2029c\u0085d\",\r\n  \"q\": \"it's \\\\ \\\" \\n\",\n"
                       "  \"n\": [1, 2.5, null, true]\n}\n");
    const auto host = hostWith(
        {{QStringLiteral("data.json"), text.toUtf8()}, {QStringLiteral("broken.json"), "{'no': 1}"}});
    inNewContext([&](const platform::JSContextPtr &context) {
        // Read as native values and not through toJSON, so the characters are compared themselves
        // and not an escaped form of them.
        const QVariantMap data = loadIn(context, host, QStringLiteral("data.json")).toVariantMap();
        EXPECT_EQ(data.value(QStringLiteral("s")).toString(), QStringLiteral("a\u2028b\u2029c\u0085d"));
        EXPECT_EQ(data.value(QStringLiteral("q")).toString(), QStringLiteral("it's \\ \" \n"));
        EXPECT_EQ(data.value(QStringLiteral("n")).toList().size(), 4);
    });
    EXPECT_NE(load(host, QStringLiteral("broken")).error.find("require(broken): Could not parse JSON"),
              std::string::npos);
}

TEST_F(ModuleLoaderTest, PrintsPathsWithLineBreaksAndOtherFileKinds)
{
    const auto host = hostWith({
        {QStringLiteral("odd\u2028na\nme.js"), "module.exports = 7;"},
        {QStringLiteral("notes.txt"), "not a script at all"},
        {QStringLiteral("printer.js"), "print('a', {f() {}, n: 1}, 3, null); print(); module.exports = 1;"},
    });
    // The module path goes into the wrapper's first line, a comment; a line break there would be code.
    EXPECT_EQ(load(host, QStringLiteral("odd\u2028na\nme")).json, "7");
    // A suffix that is neither script nor JSON gives an empty exports object; the text, which
    // wouldn't parse as a script, is not evaluated.
    EXPECT_EQ(load(host, QStringLiteral("notes.txt")).json, "{}");
    EXPECT_EQ(load(host, QStringLiteral("printer")).json, "1");
    // One call of print makes one entry, with its arguments joined by spaces. Functions appear as
    // a placeholder, and a call without arguments still adds an empty entry.
    EXPECT_EQ(
        host->prints(),
        QStringList({QStringLiteral("a {\n  \"f\": \"<function>\",\n  \"n\": 1\n} 3 null"), QString()}));
}

// A module finds the object under the name kestrix without a require, while the global object of
// the context stays free of that name.
TEST_F(ModuleLoaderTest, ModulesSeeTheFramesMethodsObjectAsKestrix)
{
    const auto host = hostWith({{QStringLiteral("frame.js"), "module.exports = kestrix.tag;"}});
    // The runtime installs its own provider when it is made (new contexts make it): first, not later.
    KesJSRuntime::sharedInstance();
    // Set before the context is made. It builds a new object for the context it is given, since
    // the methods have to belong to that context.
    KesJSModuleLoader::setFrameMethodsProvider([](const platform::JSContextPtr &context) {
        platform::JSValue methods = context->makeObject();
        methods.setProperty(QStringLiteral("tag"), context->makeString(QStringLiteral("frame")));
        return methods;
    });
    inNewContext([&](const platform::JSContextPtr &context) {
        EXPECT_EQ(loadIn(context, host, QStringLiteral("frame")).toString(), QStringLiteral("frame"));
        EXPECT_FALSE(context->globalObject().hasProperty(QStringLiteral("kestrix")));
    });
    // The provider is kept outside the fixture, so it is cleared by hand here, or later tests in
    // the process would still get this one.
    KesJSModuleLoader::setFrameMethodsProvider(nullptr);
}

} // namespace

// Two files in CommonJS form must leave the count of compiler runs alone, and one file with an
// export statement must raise it by exactly one.
TEST_F(ModuleLoaderTest, PlainScriptsSkipTheCompilerAndBrokenOnesNameTheirPlace)
{
    const auto host = hostWith({
        {QStringLiteral("plain.js"),
         "const util = require('./util');\nmodule.exports = { n: util.n + 1 };\n"},
        {QStringLiteral("util.js"), "exports.n = 1;\n"},
        // Unique text each run: transpiled output is cached on disk by content across runs.
        {QStringLiteral("esm.js"), "export const n = 3; // " + QUuid::createUuid().toByteArray() + "\n"},
        {QStringLiteral("broken.js"), "const a = 1;\nconst b = (a + ;\n"},
    });
    // The transpiler is shared by the whole process and other tests may have used it, so the test
    // compares with this count rather than with zero.
    const int before = KesJSTranspiler::shared().compilerRuns();
    EXPECT_EQ(load(host, QStringLiteral("plain")).json, "{\"n\":2}");
    EXPECT_EQ(KesJSTranspiler::shared().compilerRuns(), before);
    // Module syntax still goes through the compiler.
    EXPECT_EQ(load(host, QStringLiteral("esm")).json, "{\"n\":3}");
    EXPECT_EQ(KesJSTranspiler::shared().compilerRuns(), before + 1);
    // A script that does not parse names the file, the line and the column, as TypeScript's errors do.
    const Outcome broken = load(host, QStringLiteral("broken"));
    EXPECT_EQ(broken.json, "undefined");
    EXPECT_EQ(broken.error.rfind("require(broken): JS syntax: Expression expected. (line 2, column 16)", 0),
              0u)
        << broken.error;
}
