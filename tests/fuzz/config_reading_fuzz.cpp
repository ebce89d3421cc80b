// Configuration reading as the program does it: the bytes of a Config file decoded losslessly, then the
// configuration module "@harrowind/tamber" (the bundle the build made) on the text, as a Config file of
// each format, as snippet text and as a key, with its results converted to native values. The module's
// promises are checked too: standardizeKey is idempotent, and validation accepts its own output
// unchanged. The bundles' folder comes from KES_FUZZ_JS_BUNDLES.

#include "Kes/extensions/KesConfigText.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSValue.h"
#include "Platform/javascript/JSVirtualMachine.h"

#include <QFile>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <cstdlib>

namespace {

QString readBundle(const QString &folder, const QString &name)
{
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".js"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
        std::abort();
    }
    return QString::fromUtf8(file.readAll());
}

struct Module {
    platform::JSContextPtr context;
    platform::JSValue exports;
    platform::JSValue check;
};

// A CommonJS loader of the two bundles the module needs: itself and the TypeScript compiler, each
// evaluated in the same kind of function wrapper the program's loader gives a module.
Module &module()
{
    static Module *loaded = [] {
        const char *folder = std::getenv("KES_FUZZ_JS_BUNDLES");
        if (!folder) {
            std::fprintf(stderr, "set KES_FUZZ_JS_BUNDLES to the build's js_bundles folder\n");
            std::abort();
        }
        auto *m = new Module;
        static platform::JSVirtualMachinePtr vm = platform::JSVirtualMachine::create();
        m->context = platform::JSContext::create(vm);
        const QString dir = QString::fromLocal8Bit(folder);
        m->context->evaluateScript(
            QStringLiteral("var __factories = {}, __cache = {};"
                           "function require(name) {"
                           "  if (!(name in __cache)) { var module = {exports: {}}; __cache[name] = module;"
                           "    __factories[name](module, module.exports, require); }"
                           "  return __cache[name].exports; }"));
        m->context->evaluateScript(
            QStringLiteral("__factories['typescript'] = function (module, exports, require) {\n") +
            readBundle(dir, QStringLiteral("typescript")) + QStringLiteral("\n};"));
        m->context->evaluateScript(
            QStringLiteral("__factories['@harrowind/tamber'] = function (module, exports, require) {\n") +
            readBundle(dir, QStringLiteral("@harrowind/tamber")) + QStringLiteral("\n};"));
        m->exports = m->context->evaluateScript(QStringLiteral("require('@harrowind/tamber')"));
        // The module's promises, checked in script: a broken one throws "promise broken: ...".
        m->check = m->context->evaluateScript(QStringLiteral(
            "(function (t, text, mode) {"
            "  var k = t.standardizeKey(text);"
            "  if (t.standardizeKey(k) !== k) throw new Error('promise broken: standardizeKey ' + "
            "JSON.stringify(text));"
            "  var names = ['Config.json', 'Config.yaml', 'Config.plist', 'Config', 'Config.js', "
            "'Config.sh'];"
            "  var config = null;"
            "  try { config = t.loadStaticConfig([{name: names[mode % names.length], contents: text}]); } "
            "catch (e) {}"
            "  try { var s = t.configFromText(text, ['', 'js', 'ts', 'yaml'][mode % 4]); if (config === "
            "null) config = s.config; } catch (e) {}"
            "  if (config !== null) {"
            "    var once = null;"
            "    try { once = t.validateStaticConfig(config); } catch (e) {}"
            "    if (once !== null && JSON.stringify(t.validateStaticConfig(once)) !== JSON.stringify(once))"
            "      throw new Error('promise broken: validateStaticConfig');"
            "    try { t.extractSummary(config); } catch (e) {}"
            "  }"
            "  try { t.sniffEntitlements(text, mode % 2 ? 'x.ts' : undefined); } catch (e) {"
            "    throw new Error('promise broken: sniffEntitlements threw ' + e.message); }"
            "  try { t.standardizeIcon(text, {}); t.isSingleEmoji(text); } catch (e) {"
            "    throw new Error('promise broken: icon functions threw ' + e.message); }"
            "  return config;"
            "})"));
        if (m->exports.isUndefined() || !m->check.isFunction()) {
            std::fprintf(stderr, "the module did not load\n");
            std::abort();
        }
        return m;
    }();
    return *loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const QString text =
        KesDecodeConfigText(QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    if (text.isNull())
        return 0;
    Module &m = module();
    m.context->clearException();
    const platform::JSValue result =
        m.check.call({m.exports, m.context->makeString(text), m.context->makeNumber(double(data[0]))});
    if (m.context->hasException()) {
        const QString message = m.context->exception().property(QStringLiteral("message")).toString();
        if (message.startsWith(QStringLiteral("promise broken"))) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
        m.context->clearException();
        return 0;
    }
    // What native code would do with the answer.
    (void)result.toVariant();
    return 0;
}
