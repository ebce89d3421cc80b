// Every bundle of js_bundles, as built from npm, loads in a bare engine context (no window, process or
// Buffer) through the loader's export rule, and one of its functions works.

#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/shell/core/KesErrors.h"

#include "JSModuleTestSupport.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSVirtualMachine.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct BundleCase {
    const char *module;
    /// Evaluated with the module's exports in the global `m`; its JSON is compared.
    const char *expression;
    const char *expectedJSON;
};

const BundleCase kBundles[] = {
    {"_utils", "m.transpile('const n: number = 1;\\nexport default n;').includes('exports.default = n')",
     "true"},
    {"_iconifyRender",
     "[m.renderIcon({width: 24, height: 24, icons: {a: {body: '<g/>'}}, aliases: {b: {parent: 'a', hFlip: "
     "true}}}, "
     "'b').includes('viewBox=\"0 0 24 24\"><g transform=\"translate(24 0) scale(-1 1)\"><g/></g>'), "
     "m.renderIcon({icons: {}}, 'x')]",
     "[true,\"\"]"},
    {"typescript", "m.transpile('let x: string = \"a\";').trim()", "\"var x = \\\"a\\\";\""},
    {"js-yaml", "m.load('a: [1, 2]\\nb: true')", "{\"a\":[1,2],\"b\":true}"},
    {"linkifyjs", "m.find('see example.com now').map((l) => l.href)", "[\"http://example.com\"]"},
    {"case-anything", "[m.kebabCase('helloWorld'), m.camelCase('hello-world'), m.lowerCase('Hello World')]",
     "[\"hello-world\",\"helloWorld\",\"hello world\"]"},
    {"content-type", "m.parse('text/html; charset=utf-8')",
     "{\"parameters\":{\"charset\":\"utf-8\"},\"type\":\"text/html\"}"},
    {"fast-json-stable-stringify", "m({b: 1, a: {d: 2, c: 3}})",
     "\"{\\\"a\\\":{\\\"c\\\":3,\\\"d\\\":2},\\\"b\\\":1}\""},
    {"rot13-cipher", "m('Hello, World')", "\"Uryyb, Jbeyq\""},
};

TEST(KesJSBundlesTest, EveryBundleLoadsInABareContextAndWorks)
{
    jsmodtest::Watchdog watchdog;
    const QStringList files =
        QDir(jsmodtest::builtBundlesFolder()).entryList({QStringLiteral("*.js")}, QDir::Files, QDir::Name);
    QStringList tested;
    for (const BundleCase &c : kBundles)
        tested.append(QString::fromLatin1(c.module) + QStringLiteral(".js"));
    tested.sort();
    // A bundle added without a case here fails the test.
    EXPECT_EQ(files, tested);

    // The internal machine: the one the program's own modules run in (it lives for the process).
    KesJSQueues::runSyncOnInternalJSQueue([] {
        const platform::JSVirtualMachinePtr &vm = KesJSContexts::internalVirtualMachine();
        for (const BundleCase &c : kBundles) {
            SCOPED_TRACE(c.module);
            const platform::JSContextPtr context = platform::JSContext::create(vm);
            EXPECT_EQ(
                context
                    ->evaluateScript(QStringLiteral("[typeof window, typeof process, typeof Buffer].join()"))
                    .toString(),
                QStringLiteral("undefined,undefined,undefined"));
            KesErrorPtr error;
            const platform::JSValue exports =
                KesJSCore::requireImpl(QString::fromLatin1(c.module), QString(), nullptr, QString(),
                                       QString(), QString(), context, false, &error);
            ASSERT_FALSE(exports.isUndefined()) << KesErrorChainDescription(error).toStdString();
            context->globalObject().setProperty(QStringLiteral("m"), exports);
            context->clearException();
            const platform::JSValue result = context->evaluateScript(QString::fromLatin1(c.expression));
            ASSERT_FALSE(context->hasException()) << context->exception().toString().toStdString();
            EXPECT_EQ(result.toJSON().toStdString(), c.expectedJSON);
        }
    });
}

} // namespace
