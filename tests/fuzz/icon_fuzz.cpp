// Icon specifiers and the images they carry, as extensions and the "icon" route hand them in. The first
// byte picks what the rest is: a specifier for the parser ("@harrowind/tamber" standardizeIcon, the
// bundle the build made), a data URL, SVG text, PNG data, a bitmap of any format, or an icon set's JSON
// rendered by "_iconifyRender" (what a cached or fetched icon-set answer goes through).
//
// Promises checked: the parser answers a well-formed dictionary, and the canonical form written from its
// result parses to the same result; no decoded image is larger than the caps allow. The bundles' folder
// comes from KES_FUZZ_JS_BUNDLES.

#include "Kes/popup/KesIconDecoding.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSValue.h"
#include "Platform/javascript/JSVirtualMachine.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <cstdlib>

namespace {

// Aborting makes the fuzzer keep the input. The detail is cut to 400 characters, since it may be
// fuzzer text of any length. Because this never returns, callers need no path of their own after a
// broken promise.
[[noreturn]] void broken(const char *what, const QString &detail)
{
    std::fprintf(stderr, "promise broken: %s: %s\n", what, qPrintable(detail.left(400)));
    std::abort();
}

// The name may hold a slash: "@harrowind/tamber" is read from a subfolder as
// "@harrowind/tamber.js". A bundle that cannot be read aborts at once, so a wrong setup does not
// pass for a run without findings.
QString readBundle(const QString &folder, const QString &name)
{
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".js"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
        std::abort();
    }
    return QString::fromUtf8(file.readAll());
}

// The script context and the two functions taken from it, which are called again for each input.
struct Modules {
    platform::JSContextPtr context;
    platform::JSValue standardizeIcon;
    platform::JSValue renderIcon;
};

// Loads the bundles on the first call and keeps them for the life of the process, since evaluating
// them for each input would be slow. Script state therefore carries over from one input to the
// next, which is why callers clear a pending exception before they start.
Modules &modules()
{
    static Modules *loaded = [] {
        const char *folder = std::getenv("KES_FUZZ_JS_BUNDLES");
        if (!folder) {
            std::fprintf(stderr, "set KES_FUZZ_JS_BUNDLES to the build's js_bundles folder\n");
            std::abort();
        }
        auto *m = new Modules;
        static platform::JSVirtualMachinePtr vm = platform::JSVirtualMachine::create();
        m->context = platform::JSContext::create(vm);
        const QString dir = QString::fromLocal8Bit(folder);
        // Icon parsing needs neither the compiler nor any other module.
        m->context->evaluateScript(
            QStringLiteral("var __factories = {}, __cache = {};"
                           "function require(name) {"
                           "  if (!(name in __factories)) throw new Error('no module ' + name);"
                           "  if (!(name in __cache)) { var module = {exports: {}}; __cache[name] = module;"
                           "    __factories[name](module, module.exports, require); }"
                           "  return __cache[name].exports; }"));
        // A bundle is only wrapped in a function here; its body runs at the first require(). The
        // loader caches a module before running it, so modules that require each other get the
        // unfinished exports instead of recursing without end.
        for (const QString &name : {QStringLiteral("@harrowind/tamber"), QStringLiteral("_iconifyRender")}) {
            // The newline before the closing brace matters: without it, a bundle ending in a line
            // comment would swallow the brace.
            m->context->evaluateScript(
                QStringLiteral("__factories['%1'] = function (module, exports, require) {\n").arg(name) +
                readBundle(dir, name) + QStringLiteral("\n};"));
        }
        m->standardizeIcon =
            m->context->evaluateScript(QStringLiteral("require('@harrowind/tamber').standardizeIcon"));
        m->renderIcon = m->context->evaluateScript(QStringLiteral("require('_iconifyRender').renderIcon"));
        // A bundle that failed to evaluate shows up here, as a value that is no function.
        if (!m->standardizeIcon.isFunction() || !m->renderIcon.isFunction()) {
            std::fprintf(stderr, "the modules did not load\n");
            std::abort();
        }
        return m;
    }();
    return *loaded;
}

// Returns the parser's whole answer: "ok" with either "result" or "error". An exception counts as
// a broken promise, because bad specifiers are to be refused in the answer and not thrown.
QVariantMap standardize(const QString &specifier)
{
    Modules &m = modules();
    // An exception left from an earlier call would otherwise be blamed on this specifier.
    m.context->clearException();
    const platform::JSValue answer =
        m.standardizeIcon.call({m.context->makeString(specifier), m.context->makeObject()});
    if (m.context->hasException())
        broken("standardizeIcon threw",
               m.context->exception().property(QStringLiteral("message")).toString());
    const QVariant value = answer.toVariant();
    if (value.typeId() != QMetaType::QVariantMap)
        broken("standardizeIcon answered no dictionary", specifier);
    return value.toMap();
}

// The canonical written form of a parse result: the modifier words in their fixed order, then
// "prefix:payload".
QString canonical(const QVariantMap &result)
{
    // For example, shape "circle", "filled" false, "flip x" true, "scale" 80, prefix "text" and
    // payload "A" give "circle filled=0 flip-x scale=80 text:A".
    const QVariantMap mods = result.value(QStringLiteral("modifiers")).toMap();
    QStringList words;
    if (mods.contains(QStringLiteral("shape")))
        words << mods.value(QStringLiteral("shape")).toString();
    for (const char *flag : {"filled", "strike", "monospaced", "flip x", "flip y"}) {
        const QVariant value = mods.value(QString::fromLatin1(flag));
        // Absent and false are different results: an absent flag is left out, a false one is
        // written as "=0". Dropping the false one would make the second parse come out unequal.
        if (value.isValid())
            words << QString::fromLatin1(flag).replace(QLatin1Char(' '), QLatin1Char('-')) +
                         (value.toBool() ? QString() : QStringLiteral("=0"));
    }
    // Numbers are written whole, so a result that carried a fraction would not survive the second
    // parse.
    for (const char *number : {"move x", "move y", "scale", "rotate"}) {
        const QVariant value = mods.value(QString::fromLatin1(number));
        if (value.isValid())
            words << QString::fromLatin1(number).replace(QLatin1Char(' '), QLatin1Char('-')) +
                         QLatin1Char('=') + QString::number(value.toLongLong());
    }
    // These two flags have their own loop because their place in the fixed order is after the
    // numbers.
    for (const char *flag : {"preserve color", "preserve aspect"}) {
        const QVariant value = mods.value(QString::fromLatin1(flag));
        if (value.isValid())
            words << QString::fromLatin1(flag).replace(QLatin1Char(' '), QLatin1Char('-')) +
                         (value.toBool() ? QString() : QStringLiteral("=0"));
    }
    // The payload goes last and unescaped, so one with spaces or colons also tests where the
    // parser cuts.
    words << result.value(QStringLiteral("prefix")).toString() + QLatin1Char(':') +
                 result.value(QStringLiteral("payload")).toString();
    return words.join(QLatin1Char(' '));
}

// Parses the specifier, checks the shape of the answer, then writes the result in canonical form
// and parses that. The written text may differ from the input; the two results may not.
void checkSpecifier(const QString &specifier)
{
    const QVariantMap answer = standardize(specifier);
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        // A refusal is a normal outcome for fuzzer text, as long as it says why.
        if (answer.value(QStringLiteral("error")).typeId() != QMetaType::QString)
            broken("a refusal without an error text", specifier);
        return;
    }
    const QVariantMap result = answer.value(QStringLiteral("result")).toMap();
    static const QRegularExpression prefix(QStringLiteral("^[a-z][a-z0-9-]*$"));
    // The exact types are checked because a missing or wrongly typed value would quietly convert
    // to an empty string or map.
    if (!prefix.match(result.value(QStringLiteral("prefix")).toString()).hasMatch() ||
        result.value(QStringLiteral("payload")).typeId() != QMetaType::QString ||
        result.value(QStringLiteral("modifiers")).typeId() != QMetaType::QVariantMap)
        broken("a malformed result", specifier);
    // The same twelve keys that canonical() writes. A new modifier has to be added in both places,
    // since canonical() would drop a key it does not know.
    static const QStringList known = {
        QStringLiteral("shape"),      QStringLiteral("filled"),         QStringLiteral("strike"),
        QStringLiteral("monospaced"), QStringLiteral("flip x"),         QStringLiteral("flip y"),
        QStringLiteral("move x"),     QStringLiteral("move y"),         QStringLiteral("scale"),
        QStringLiteral("rotate"),     QStringLiteral("preserve color"), QStringLiteral("preserve aspect")};
    const QVariantMap mods = result.value(QStringLiteral("modifiers")).toMap();
    for (auto it = mods.constBegin(); it != mods.constEnd(); ++it) {
        if (!known.contains(it.key()))
            broken("an unknown modifier key", it.key());
    }
    const QString written = canonical(result);
    const QVariantMap again = standardize(written);
    if (!again.value(QStringLiteral("ok")).toBool() ||
        again.value(QStringLiteral("result")).toMap() != result)
        broken("the canonical form parses differently", written);
}

// A null image means the decoder refused the data, which is allowed. A maxAspect of 0 turns the
// aspect check off.
void checkImage(const QImage &image, double maxAspect)
{
    if (image.isNull())
        return;
    // Widened before multiplying: 65536 x 65536 does not fit in an int and could slip under the
    // cap.
    if (static_cast<qint64>(image.width()) * image.height() > KesIconDecoding::kMaxPngPixels)
        broken("an image over the pixel cap", QStringLiteral("%1x%2").arg(image.width()).arg(image.height()));
    // The extra pixel allows for rounding: with a cap of 4 and a height of 10, a width of 41
    // passes and 42 fails. Only width over height is limited.
    if (maxAspect > 0 && image.width() > image.height() * maxAspect + 1)
        broken("an SVG image over the aspect cap",
               QStringLiteral("%1x%2").arg(image.width()).arg(image.height()));
}

// Takes the bytes through the whole path of an icon set: JSON to a script value, rendering to SVG
// text, then decoding under the SVG caps. Anything but a JSON object ends here.
void checkIconSet(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return;
    Modules &m = modules();
    m.context->clearException();
    const QVariantMap set = document.toVariant().toMap();
    // Every icon and alias of the set (a few), and a name it does not hold.
    QStringList names = set.value(QStringLiteral("icons")).toMap().keys() +
                        set.value(QStringLiteral("aliases")).toMap().keys();
    // Keeps one input to nine renders at most, with the absent name added below. Icons come before
    // aliases, so a set with eight or more icons has no alias tried.
    names = names.mid(0, 8);
    // Asking for a name outside the set must not throw either.
    names << QStringLiteral("not-there");
    // Converted once and shared by the calls below, as the set may be large.
    const platform::JSValue value = m.context->makeValue(QVariant(set));
    for (const QString &name : names) {
        const platform::JSValue svg = m.renderIcon.call({value, m.context->makeString(name)});
        if (m.context->hasException())
            broken("renderIcon threw", m.context->exception().property(QStringLiteral("message")).toString());
        checkImage(KesIconDecoding::imageWithData(svg.toString().toUtf8(), QStringLiteral("image/svg+xml")),
                   KesIconDecoding::kMaxSvgAspect);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no selector byte, and the upper limit of 256 KiB keeps single runs short.
    if (size < 1 || size > 256 * 1024)
        return 0;
    // Copies the data without the selector. A one-byte input gives an empty array, which still
    // goes to the chosen reader.
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    // The remainder puts all byte values to use: 7 picks case 1, and 255 picks case 3.
    switch (data[0] % 6) {
    case 0:
        // Invalid UTF-8 becomes replacement characters, so the parser sees text for any bytes.
        checkSpecifier(QString::fromUtf8(bytes));
        break;
    case 1:
        // The "data:" start is supplied here, so the fuzzer need not find it. The URL names its
        // own type, so only the pixel cap is checked.
        checkImage(KesIconDecoding::imageWithDataUrl(QStringLiteral("data:") + QString::fromUtf8(bytes)), 0);
        break;
    case 2:
        checkImage(KesIconDecoding::imageWithData(bytes, QStringLiteral("image/svg+xml")),
                   KesIconDecoding::kMaxSvgAspect);
        break;
    case 3:
        checkImage(KesIconDecoding::imageWithData(bytes, QStringLiteral("image/png")), 0);
        break;
    case 4:
        checkImage(KesIconDecoding::bitmapWithData(bytes), 0);
        break;
    // Only remainder 5 gets here.
    default:
        checkIconSet(bytes);
        break;
    }
    return 0;
}
