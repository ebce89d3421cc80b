#include "Kes/runtime/KesJSModuleLoader.h"

#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/bundle/Bundle.h"
#include "Platform/javascript/JSCall.h"
#include "XVKit/XVDigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

#include <array>
#include <mutex>
#include <vector>

namespace {

const QString kModuleCacheName = QStringLiteral("_moduleCache");
const QString kScriptName = QStringLiteral("<script>");
// Source URL of package files and given scripts; it only names the code in stack traces.
const QString kPackageSourceURLPrefix = QStringLiteral("file:///tmp/Kestrix/");
const QString kKestrixScope = QStringLiteral("@kestrix/");
// Hosts written for this build and later look "@kestrix/" names up with their scope.
constexpr qint64 kScopedBuiltInNamesSoftwareVersion = 3929;
constexpr int kScriptPreviewLength = 40;
// Transpiled texts kept in memory, counted in UTF-16 units; past this the cache starts over.
constexpr qsizetype kTranspileCacheLimitUnits = 32 * 1024 * 1024;

std::mutex g_providerMutex;
KesJSModuleLoader::FrameMethodsProvider g_frameMethodsProvider;

// The loads running on this thread, innermost last: a module met again while it still loads in the same
// context is a cycle.
struct ActiveLoad {
    const platform::JSContext *context;
    QString cacheKey;
    QString name;
};
thread_local std::vector<ActiveLoad> t_activeLoads;

class ActiveLoadScope {
public:
    ActiveLoadScope(const platform::JSContext *context, const QString &cacheKey, const QString &name)
    {
        t_activeLoads.push_back({context, cacheKey, name});
    }
    ~ActiveLoadScope() { t_activeLoads.pop_back(); }
    ActiveLoadScope(const ActiveLoadScope &) = delete;
    ActiveLoadScope &operator=(const ActiveLoadScope &) = delete;
};

/// The names from the first load of the key in the context down to the new request, or an empty list.
QStringList cycleThrough(const platform::JSContext *context, const QString &cacheKey, const QString &name)
{
    for (size_t i = 0; i < t_activeLoads.size(); ++i) {
        if (t_activeLoads[i].context != context || t_activeLoads[i].cacheKey != cacheKey)
            continue;
        QStringList names;
        for (size_t j = i; j < t_activeLoads.size(); ++j)
            names.append(t_activeLoads[j].name);
        names.append(name);
        return names;
    }
    return {};
}

// Transpiled output by digest of its input, for the life of the process: transpiling is the slow part
// of loading an extension, and the same files are loaded again and again.
class TranspileCache {
public:
    QString find(const QByteArray &key)
    {
        std::lock_guard lock(m_mutex);
        return m_entries.value(key);
    }
    void insert(const QByteArray &key, const QString &text)
    {
        std::lock_guard lock(m_mutex);
        if (m_units + text.size() > kTranspileCacheLimitUnits) {
            m_entries.clear();
            m_units = 0;
        }
        m_entries.insert(key, text);
        m_units += text.size();
    }

private:
    std::mutex m_mutex;
    QHash<QByteArray, QString> m_entries;
    qsizetype m_units = 0;
};

TranspileCache &transpileCache()
{
    static auto *cache = new TranspileCache();
    return *cache;
}

/// Plain script for the text, or a null QString with the reason in detail.
QString transpile(const QString &text, bool typescript, QString &detail)
{
    const QByteArray key =
        XVSHA256((typescript ? QByteArrayLiteral("ts\n") : QByteArrayLiteral("js\n")) + text.toUtf8());
    QString output = transpileCache().find(key);
    if (!output.isNull())
        return output;
    const QVariantList arguments =
        typescript ? QVariantList{text}
                   : QVariantList{text, QVariantMap{{QStringLiteral("typescript"), false}}};
    output = KesJSHelper::callStringFunction(QStringLiteral("transpile"), arguments);
    if (!output.isNull()) {
        transpileCache().insert(key, output);
        return output;
    }
    // Taken before the diagnosis, which clears it when it succeeds.
    const QString lastError = KesJSHelper::lastError();
    const QVariantMap options =
        typescript ? QVariantMap{{QStringLiteral("typescript"), true}} : QVariantMap{};
    const QString diagnosis =
        KesJSHelper::callStringFunction(QStringLiteral("diagnoseScript"), {text, options});
    detail = diagnosis.isEmpty() ? lastError : diagnosis;
    return QString();
}

/// The extension of the last path component, without its dot; empty when it has none.
QString extensionOf(const QString &path)
{
    const QString file = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot + 1);
}

QString withoutExtension(const QString &path)
{
    const QString extension = extensionOf(path);
    return extension.isEmpty() ? path : path.left(path.size() - extension.size() - 1);
}

QString lastComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

/// A standardised package path that stays inside its root.
bool leavesRoot(const QString &path)
{
    return path.isEmpty() || path == QLatin1String(".") || path == QLatin1String("..") ||
           path.startsWith(QLatin1String("../")) || path.startsWith(QLatin1Char('/'));
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

/// The module path for the wrapper's first line, a line comment: a line break would end the comment.
QString withoutLineBreaks(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (!isLineBreak(c))
            result.append(c);
    }
    return result;
}

QString wrap(const QString &modulePath, const QString &source)
{
    QString wrapped;
    wrapped.reserve(source.size() + modulePath.size() + 128);
    wrapped += QStringLiteral("// ");
    wrapped += withoutLineBreaks(modulePath);
    wrapped += QStringLiteral("\n(require,module,define,print)=>{\nconst exports=module.exports;\n"
                              "const defineExtension=define;\n(()=>{'use strict';\n");
    wrapped += source;
    wrapped += QStringLiteral("\n})()}");
    return wrapped;
}

/// What the native define of one load works on; cleared when the load ends, so that a later define
/// call (from a timer, say) is refused and the module is not kept alive by its own functions.
struct DefineState {
    platform::JSValue module;
    platform::JSValue require;
    std::weak_ptr<const KesRuntimeHost> host;
    QString modulePath;
    QString moduleRoot;
    QString rootId;
};

platform::JSValue requireFromScript(const QString &name, const std::weak_ptr<const KesRuntimeHost> &host,
                                    const QString &modulePath, const QString &moduleRoot,
                                    const QString &rootId)
{
    return KesJSCore::requireImpl(name, QString(), host.lock(), modulePath, moduleRoot, rootId, nullptr,
                                  false, nullptr);
}

platform::JSValue makeRequire(const platform::JSContextPtr &context, std::weak_ptr<const KesRuntimeHost> host,
                              QString modulePath, QString moduleRoot, QString rootId)
{
    return context->makeFunction(QStringLiteral("require"), [=](const platform::JSCall &call) {
        const platform::JSValue name = call.argument(0);
        return requireFromScript(name.isString() ? name.toString() : QString(), host, modulePath, moduleRoot,
                                 rootId);
    });
}

platform::JSValue defineModule(const std::shared_ptr<DefineState> &state, const platform::JSCall &call)
{
    if (state->module.isEmpty()) {
        KesThrowJSException(QStringLiteral("define() was called outside the initial script evaluation"));
        return {};
    }
    const platform::JSContextPtr &context = call.context();
    QStringList dependencies{QStringLiteral("require"), QStringLiteral("exports"), QStringLiteral("module")};
    platform::JSValue factory;
    for (const platform::JSValue &argument : call.arguments()) {
        if (argument.isString())
            continue; // the module's name
        if (argument.isArray()) {
            dependencies.clear();
            for (const QVariant &name : argument.toVariantList())
                dependencies.append(name.toString());
            continue;
        }
        if (argument.isObject()) {
            factory = argument;
            break;
        }
    }
    if (factory.isEmpty())
        return {};

    QList<platform::JSValue> arguments;
    for (const QString &name : dependencies) {
        if (name == QLatin1String("require")) {
            arguments.append(state->require);
        } else if (name == QLatin1String("exports")) {
            arguments.append(state->module.property(QStringLiteral("exports")));
        } else if (name == QLatin1String("module")) {
            arguments.append(state->module);
        } else {
            arguments.append(
                requireFromScript(name, state->host, state->modulePath, state->moduleRoot, state->rootId));
            if (context->hasException())
                return {}; // the failed dependency's error goes to the script
        }
    }
    if (!factory.isFunction()) {
        state->module.setProperty(QStringLiteral("exports"), factory);
        return {};
    }
    const platform::JSValue result = factory.call(arguments);
    if (!context->hasException() && result.toBool())
        state->module.setProperty(QStringLiteral("exports"), result);
    return {};
}

platform::JSValue makeDefine(const platform::JSContextPtr &context, const std::shared_ptr<DefineState> &state)
{
    platform::JSValue define =
        context->makeFunction(QStringLiteral("define"),
                              [state](const platform::JSCall &call) { return defineModule(state, call); });
    define.setProperty(QStringLiteral("amd"), context->makeObject());
    return define;
}

QString printText(const platform::JSCall &call, const platform::JSValue &argument)
{
    if (!argument.isObject())
        return argument.toString();
    const platform::JSContextPtr &context = call.context();
    const platform::JSValue json = context->globalObject().property(QStringLiteral("JSON"));
    const platform::JSValue replacer =
        context->makeFunction(QStringLiteral("replacer"), [](const platform::JSCall &inner) {
            const platform::JSValue value = inner.argument(1);
            return value.isFunction() ? inner.context()->makeString(QStringLiteral("<function>")) : value;
        });
    return json.property(QStringLiteral("stringify"))
        .callWithThis(json, {argument, replacer, context->makeNumber(2)})
        .toString();
}

platform::JSValue makePrint(const platform::JSContextPtr &context, std::weak_ptr<const KesRuntimeHost> host)
{
    return context->makeFunction(QStringLiteral("print"),
                                 [host](const platform::JSCall &call) -> platform::JSValue {
                                     QStringList parts;
                                     for (const platform::JSValue &argument : call.arguments())
                                         parts.append(printText(call, argument));
                                     if (const KesRuntimeHostPtr strongHost = host.lock())
                                         strongHost->printMessage(parts.join(QLatin1Char(' ')));
                                     return {};
                                 });
}

/// Points the global `kestrix` at the current frame's methods object for the scope's life.
class FrameMethodsScope {
public:
    explicit FrameMethodsScope(const platform::JSContextPtr &context)
    {
        KesJSModuleLoader::FrameMethodsProvider provider;
        {
            std::lock_guard lock(g_providerMutex);
            provider = g_frameMethodsProvider;
        }
        if (!provider)
            return;
        const platform::JSValue methods = provider(context);
        if (methods.isEmpty())
            return;
        m_global = context->globalObject();
        m_hadPrevious = m_global.hasProperty(kName);
        m_previous = m_global.property(kName);
        m_global.setProperty(kName, methods);
    }
    ~FrameMethodsScope()
    {
        if (m_global.isEmpty())
            return;
        if (m_hadPrevious)
            m_global.setProperty(kName, m_previous);
        else
            m_global.deleteProperty(kName);
    }
    FrameMethodsScope(const FrameMethodsScope &) = delete;
    FrameMethodsScope &operator=(const FrameMethodsScope &) = delete;

private:
    inline static const QString kName = QStringLiteral("kestrix");
    platform::JSValue m_global;
    platform::JSValue m_previous;
    bool m_hadPrevious = false;
};

} // namespace

void KesJSModuleLoader::setFrameMethodsProvider(FrameMethodsProvider provider)
{
    std::lock_guard lock(g_providerMutex);
    g_frameMethodsProvider = std::move(provider);
}

QString KesJSModuleLoader::builtInModuleFolder()
{
    return platform::Bundle::main()->resourcePath() + QStringLiteral("/js_bundles");
}

KesJSModuleLoader::KesJSModuleLoader(Request request, KesErrorPtr *error)
    : m_request(std::move(request)), m_error(error)
{}

platform::JSValue KesJSModuleLoader::load()
{
    const KesRuntimeHostPtr &host = m_request.host;
    m_packageReader = host ? host->packageReader() : nullptr;
    m_rootId = m_request.rootId.isNull() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()
                                         : m_request.rootId;
    m_keyPrefix = platform::format(QStringLiteral("key#%@#"), m_rootId);
    m_context = chooseContext();

    const platform::JSValue global = m_context->globalObject();
    if (global.property(kModuleCacheName).isUndefined())
        global.setProperty(kModuleCacheName, m_context->makeObject());
    const platform::JSValue cache = global.property(kModuleCacheName);

    const bool hasPath = !m_request.path.isNull();
    const bool hasScript = !m_request.script.isNull();
    if (!hasPath && !hasScript) {
        fail(QStringLiteral("require: No path or script supplied"));
        return m_context->undefinedValue();
    }
    if (hasPath && hasScript) {
        fail(QStringLiteral("require: Both path and script supplied"));
        return m_context->undefinedValue();
    }

    if (hasScript) {
        const QString &script = m_request.script;
        const QString digest = XVSHA256Hex(script);
        const QString cacheKey = host ? m_keyPrefix + digest : digest;
        const platform::JSValue cached = cache.property(cacheKey);
        if (!cached.isUndefined()) {
            log(QStringLiteral("require(<script>): Using cached result (%@)"), cacheKey);
            return cached;
        }
        log(QStringLiteral("require(<script>): Loading script '%@'"),
            script.size() > kScriptPreviewLength ? script.left(kScriptPreviewLength) + QChar(0x2026)
                                                 : script);
        bool mixedExports = false;
        Source source;
        source.text = script;
        const platform::JSValue result =
            evaluate(digest, QString(), kPackageSourceURLPrefix + digest, source, mixedExports);
        if (mixedExports)
            return m_context->undefinedValue();
        reportException(digest, script);
        return finish(result, cacheKey);
    }

    const QString name = m_request.path.normalized(QString::NormalizationForm_C);
    if (name.startsWith(QLatin1Char('/'))) {
        fail(QStringLiteral("require: Path starting with / is not allowed"));
        return m_context->undefinedValue();
    }
    const std::optional<Found> found = find(name);
    if (!found) {
        fail(platform::format(QStringLiteral("require(%@): File not found"), name));
        return m_context->undefinedValue();
    }
    if (isSelf(*found)) {
        fail(platform::format(QStringLiteral("require(%@): A module may not require itself"), name));
        return m_context->undefinedValue();
    }
    const platform::JSValue cached = cache.property(found->cacheKey);
    if (!cached.isUndefined()) {
        log(QStringLiteral("require(%@): Using cached module (%@)"), name, found->cacheKey);
        return cached;
    }
    // Modules are cached only once loaded, so without this a cycle would load its modules again and again
    // until the engine's recursion limit.
    const QStringList cycle = cycleThrough(m_context.get(), found->cacheKey, name);
    if (!cycle.isEmpty()) {
        fail(platform::format(QStringLiteral("require(%@): Circular dependency (%@)"), name,
                              cycle.join(QStringLiteral(" -> "))));
        return m_context->undefinedValue();
    }
    log(QStringLiteral("require(%@): Loading %@"), name,
        found->moduleRoot.isNull() ? platform::format(QStringLiteral("<package>/%@"), found->modulePath)
                                   : found->filePath);
    const std::optional<Source> source = prepare(name, *found);
    if (!source)
        return m_context->undefinedValue();

    const QString sourceURL =
        found->moduleRoot.isNull()
            ? kPackageSourceURLPrefix + found->modulePath
            : QUrl::fromLocalFile(found->moduleRoot + QLatin1Char('/') + found->modulePath).toString();
    bool mixedExports = false;
    platform::JSValue result;
    {
        ActiveLoadScope active(m_context.get(), found->cacheKey, name);
        result = evaluate(found->modulePath, found->moduleRoot, sourceURL, *source, mixedExports);
    }
    if (mixedExports)
        return m_context->undefinedValue();
    reportException(found->modulePath, source->text);
    return finish(result, found->cacheKey);
}

platform::JSContextPtr KesJSModuleLoader::chooseContext() const
{
    if (m_request.forceContext)
        return m_request.forceContext;
    if (m_request.internal)
        return KesJSContexts::contextForHost(nullptr);
    if (platform::JSContextPtr current = platform::JSContext::current())
        return current;
    return KesJSContexts::contextForHost(m_request.host);
}

std::optional<KesJSModuleLoader::Found> KesJSModuleLoader::find(const QString &name) const
{
    static const std::array<QString, 4> kExtensions = {QString(), QStringLiteral(".js"),
                                                       QStringLiteral(".ts"), QStringLiteral(".json")};
    static const std::array<QString, 2> kCompressions = {QString(), QStringLiteral(".lzfse")};
    const bool relativePossible = m_packageReader && !m_request.loadingModulePath.isNull();
    for (const QString &extension : kExtensions) {
        for (const QString &compression : kCompressions) {
            const QString candidate = name + extension + compression;
            if (candidate.startsWith(QLatin1String("./")) || candidate.startsWith(QLatin1String("../"))) {
                if (!relativePossible)
                    continue;
                const qsizetype slash = m_request.loadingModulePath.lastIndexOf(QLatin1Char('/'));
                const QString folder = slash < 0 ? QString() : m_request.loadingModulePath.left(slash + 1);
                const QString path = QDir::cleanPath(folder + candidate);
                if (!leavesRoot(path) && m_packageReader->containsFileWithPath(path))
                    return Found{path, QString(), m_keyPrefix + path, QString()};
                continue;
            }
            const QString path = QDir::cleanPath(candidate);
            if (m_packageReader && !leavesRoot(path) && m_packageReader->containsFileWithPath(path))
                return Found{path, QString(), m_keyPrefix + path, QString()};
            if (std::optional<Found> builtIn = findBuiltIn(candidate))
                return builtIn;
        }
    }
    return std::nullopt;
}

std::optional<KesJSModuleLoader::Found> KesJSModuleLoader::findBuiltIn(QString candidate) const
{
    const qint64 version = m_request.host ? m_request.host->requiredSoftwareVersion() : 0;
    if (version < kScopedBuiltInNamesSoftwareVersion && candidate.startsWith(kKestrixScope))
        candidate = candidate.mid(kKestrixScope.size());
    const QString path = QDir::cleanPath(candidate);
    if (leavesRoot(path))
        return std::nullopt;
    const QString folder = QFileInfo(builtInModuleFolder()).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    // Symbolic links are followed before the containment test, so a link cannot lead outside the folder.
    const QString file = QFileInfo(folder + QLatin1Char('/') + path).canonicalFilePath();
    if (file.isEmpty() || !file.startsWith(folder + QLatin1Char('/')) || !QFileInfo(file).isFile())
        return std::nullopt;
    return Found{path, folder, file, file};
}

bool KesJSModuleLoader::isSelf(const Found &found) const
{
    const QString &loadingRoot = m_request.loadingModuleRoot;
    const QString &loadingPath = m_request.loadingModulePath;
    if (!found.moduleRoot.isNull() && !loadingRoot.isNull()) {
        const QString loadingFile =
            QFileInfo(loadingRoot + QLatin1Char('/') + loadingPath).canonicalFilePath();
        return !loadingFile.isEmpty() && loadingFile == found.filePath;
    }
    if (found.moduleRoot.isNull() && loadingRoot.isNull() && !loadingPath.isNull())
        return QDir::cleanPath(loadingPath) == found.modulePath;
    return false;
}

std::optional<KesJSModuleLoader::Source> KesJSModuleLoader::prepare(const QString &name, const Found &found)
{
    QByteArray bytes;
    const bool builtIn = !found.moduleRoot.isNull();
    if (builtIn) {
        QFile file(found.filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(platform::format(QStringLiteral("require(%@): Could not load file data (%@)"), name,
                                  file.errorString()));
            return std::nullopt;
        }
        bytes = file.readAll();
    } else {
        std::optional<QByteArray> contents = m_packageReader->contentsOfFileWithPath(found.modulePath);
        if (!contents) {
            fail(platform::format(QStringLiteral("require(%@): Could not load file data (%@)"), name,
                                  QString()));
            return std::nullopt;
        }
        bytes = std::move(*contents);
    }

    QString typeName = found.modulePath;
    if (extensionOf(typeName) == QLatin1String("lzfse")) {
        std::optional<QByteArray> decompressed = KesJSHelper::decompress(bytes);
        if (!decompressed) {
            fail(platform::format(QStringLiteral("require(%@): Could not decompress file (%@)"), name,
                                  found.modulePath));
            return std::nullopt;
        }
        bytes = std::move(*decompressed);
        typeName = withoutExtension(typeName);
    }

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        fail(platform::format(QStringLiteral("require(%@): Could not load file (%@)"), name,
                              QStringLiteral("the bytes are not UTF-8")));
        return std::nullopt;
    }

    Source source;
    const QString extension = extensionOf(typeName);
    if (extension == QLatin1String("js")) {
        if (builtIn) {
            source.text = text;
        } else {
            QString detail;
            source.text = transpile(text, false, detail);
            if (source.text.isNull()) {
                fail(platform::format(QStringLiteral("require(%@): JS transform: %@"), name, detail));
                return std::nullopt;
            }
        }
    } else if (extension == QLatin1String("ts")) {
        QString detail;
        source.text = transpile(text, true, detail);
        if (source.text.isNull()) {
            fail(platform::format(QStringLiteral("require(%@): TS transpile: %@"), name, detail));
            return std::nullopt;
        }
    } else if (extension == QLatin1String("json")) {
        // Parsed as JSON, never through a string literal in script text, so that every character (U+2028,
        // U+2029, U+0085 among them) keeps its value.
        source.json = m_context->makeFromJSON(text);
        if (source.json.isEmpty()) {
            const platform::JSValue json = m_context->globalObject().property(QStringLiteral("JSON"));
            json.invokeMethod(QStringLiteral("parse"), {m_context->makeString(text)});
            const QString reason = m_context->hasException() ? m_context->exception().toString() : QString();
            fail(platform::format(QStringLiteral("require(%@): Could not parse JSON (%@)"), name, reason));
            return std::nullopt;
        }
    }
    return source;
}

platform::JSValue KesJSModuleLoader::evaluate(const QString &modulePath, const QString &moduleRoot,
                                              const QString &sourceURL, const Source &source,
                                              bool &mixedExports)
{
    const platform::JSValue module = m_context->makeObject();
    module.setProperty(QStringLiteral("exports"), m_context->makeObject());
    auto state = std::make_shared<DefineState>();
    state->module = module;
    state->host = m_request.host;
    // A given script is no file of the package: names it requires are not relative to anything.
    const QString requiringPath = m_request.script.isNull() ? modulePath : QString();
    state->modulePath = requiringPath;
    state->moduleRoot = moduleRoot;
    state->rootId = m_rootId;
    state->require = makeRequire(m_context, m_request.host, requiringPath, moduleRoot, m_rootId);
    const platform::JSValue define = makeDefine(m_context, state);
    const platform::JSValue print = makePrint(m_context, m_request.host);
    struct StateReset {
        DefineState &state;
        ~StateReset()
        {
            state.module = platform::JSValue();
            state.require = platform::JSValue();
        }
    } reset{*state};

    m_context->clearException();
    platform::JSValue exports;
    if (!source.json.isEmpty()) {
        exports = source.json;
    } else {
        FrameMethodsScope frame(m_context);
        const platform::JSValue function =
            m_context->evaluateScript(wrap(modulePath, source.text), sourceURL);
        if (!m_context->hasException() && function.isFunction())
            function.call({state->require, module, define, print});
        if (m_context->hasException())
            return m_context->undefinedValue();
        exports = module.property(QStringLiteral("exports"));
    }

    if (exports.isUndefinedOrNull())
        return exports;
    const platform::JSValue defaultExport = exports.property(QStringLiteral("default"));
    if (defaultExport.isUndefined())
        return exports;
    const platform::JSValue esModule = exports.property(QStringLiteral("__esModule"));
    if (!esModule.isBoolean() || !esModule.toBool())
        return exports;
    if (m_request.strictExports) {
        for (const QString &key : exports.ownKeys()) {
            if (key == QLatin1String("default") || key == QLatin1String("__esModule"))
                continue;
            const QString name = m_request.path.isNull()
                                     ? kScriptName
                                     : m_request.path.normalized(QString::NormalizationForm_C);
            fail(platform::format(QStringLiteral("require(%@): Mixed default and named exports"), name));
            KesSetErrorOut(
                m_error,
                KesMakeError(nullptr, QStringLiteral(
                                          "Export a default extension object or named members, not both.")));
            mixedExports = true;
            return m_context->undefinedValue();
        }
    }
    return defaultExport;
}

void KesJSModuleLoader::reportException(const QString &modulePath, const QString &source)
{
    if (!m_context->hasException())
        return;
    // Called from a script of this context, the exception stays in the slot and is thrown into it.
    if (platform::JSContext::current() == m_context)
        return;
    const platform::JSValue exception = m_context->exception();
    const QStringList frames = KesJSHelper::parseStack(exception).value_or(QStringList());
    log(QStringLiteral("%@\n  %@"), exception.toString(),
        frames.isEmpty() ? QStringLiteral("<no stack available>") : frames.join(QStringLiteral("\n  ")));
    if (m_error) {
        const QString place = frames.isEmpty() ? lastComponent(modulePath) : frames.first();
        const platform::JSValue line = exception.property(QStringLiteral("line"));
        QString description = line.isNumber()
                                  ? platform::format(QStringLiteral("%@ (line %@)\n%@"), exception.toString(),
                                                     line.toInt32() - 5, place)
                                  : platform::format(QStringLiteral("%@\n%@"), exception.toString(), place);
        if (exception.property(QStringLiteral("name")).toString() == QLatin1String("SyntaxError")) {
            const QString diagnosis = KesJSHelper::callStringFunction(
                QStringLiteral("diagnoseScript"),
                {source.isNull() ? QString(QLatin1String("")) : source, QVariantMap{}});
            if (!diagnosis.isEmpty())
                description = platform::format(QStringLiteral("%@\n%@"), diagnosis, place);
        }
        KesSetErrorOut(m_error, KesMakeError(nullptr, QStringLiteral("%@"), description));
    }
    m_context->clearException();
}

platform::JSValue KesJSModuleLoader::finish(platform::JSValue result, const QString &cacheKey)
{
    if (result.isUndefined())
        return result;
    m_context->globalObject().property(kModuleCacheName).setProperty(cacheKey, result);
    const bool topLevel = m_request.loadingModulePath.isNull() && m_request.loadingModuleRoot.isNull();
    if (topLevel && result.isObject()) {
        // Not enumerable, so that the tags never show up among a module's exports.
        result.setProperty(QStringLiteral("_moduleCachePrefix"), m_context->makeString(m_keyPrefix),
                           platform::JSPropertyAttribute::DontEnum);
        result.setProperty(QStringLiteral("_moduleCacheKey"), m_context->makeString(cacheKey),
                           platform::JSPropertyAttribute::DontEnum);
    }
    return result;
}

void KesJSModuleLoader::fail(const QString &message)
{
    KesSetErrorOut(m_error, KesMakeError(nullptr, QStringLiteral("%@"), message));
    m_context->throwError(message);
    if (m_request.host)
        m_request.host->logMessage(message);
}
