/*
 * Loads one module or one given script synchronously and returns its exports. A load picks a
 * context, resolves the name, looks in that context's cache, turns the file into script text or a
 * JSON value, evaluates it in the wrapper and caches the result. Each require() inside a module
 * starts a new loader with the same root id, so nested loads share the root's cache keys. A
 * failure found by the loader itself is thrown into the context as well as handed to the error
 * output, which is how a requiring script gets to see it.
 */
#include "Kes/runtime/KesJSModuleLoader.h"

#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSDecompression.h"
#include "Kes/runtime/KesJSModuleGlobals.h"
#include "Kes/runtime/KesJSStackTrace.h"
#include "Kes/runtime/KesJSTranspiler.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVDigest.h"

#include <QFile>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

#include <mutex>
#include <vector>

namespace {

// The cache is an object on the context's global object, so each context has its own and modules
// are not shared between contexts.
const QString kModuleCacheName = QStringLiteral("_moduleCache");
const QString kScriptName = QStringLiteral("<script>");
// Source URL of package files and given scripts; it only names the code in stack traces.
const QString kPackageSourceURLPrefix = QStringLiteral("file:///tmp/Kestrix/");
constexpr int kScriptPreviewLength = 40;

// Guards the provider below, which may be set on one thread while another one loads.
std::mutex g_providerMutex;
KesJSModuleLoader::FrameMethodsProvider g_frameMethodsProvider;

// The loads running on this thread, innermost last: a module met again while it still loads in the same
// context is a cycle.
struct ActiveLoad {
    // Used for comparison alone; the loader that made the entry holds the context for as long as
    // the entry exists.
    const platform::JSContext *context;
    QString cacheKey;
    QString name;
};
thread_local std::vector<ActiveLoad> t_activeLoads;

// Entries are removed from the end, so scopes must close in the reverse order of their opening, as
// local variables of nested calls do.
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
    // With x, a and b loading and a requested again, the match is at index 1 and the list is a, b,
    // a; x is not part of the cycle and stays out.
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

/// Points the global `kestrix` at the current frame's methods object for the scope's life.
class FrameMethodsScope {
public:
    explicit FrameMethodsScope(const platform::JSContextPtr &context)
    {
        KesJSModuleLoader::FrameMethodsProvider provider;
        {
            // The provider is copied under the lock and called without it, so a provider that
            // loads a module or sets another provider does not deadlock on this mutex.
            std::lock_guard lock(g_providerMutex);
            provider = g_frameMethodsProvider;
        }
        if (!provider)
            return;
        const platform::JSValue methods = provider(context);
        // The global object stays unset here, which tells the destructor that there is nothing to
        // restore.
        if (methods.isEmpty())
            return;
        m_global = context->globalObject();
        // Remembered apart from the value, since a property holding undefined must be put back and
        // an absent one deleted. In a nested load the previous value is the object the outer load
        // installed.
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

// Takes effect with the next evaluation; a scope already open keeps the methods object it has
// installed.
void KesJSModuleLoader::setFrameMethodsProvider(FrameMethodsProvider provider)
{
    std::lock_guard lock(g_providerMutex);
    g_frameMethodsProvider = std::move(provider);
}

QString KesJSModuleLoader::builtInModuleFolder()
{
    return KesJSModuleResolver::builtInModuleFolder();
}

// Exactly one of path and script may be non-null. No error output is passed, so a failure shows as
// an undefined result and, if the loader itself raised it, an exception left in the context.
platform::JSValue KesJSModuleLoader::loadInternal(const QString &path, const QString &script)
{
    Request request;
    request.path = path;
    request.script = script;
    request.internal = true;
    return KesJSModuleLoader(std::move(request), nullptr).load();
}

void KesJSModuleLoader::clearCache(const platform::JSContextPtr &context)
{
    // The object is replaced, not emptied. A load under way still stores its result in the new
    // one, because finish() looks the cache up again.
    context->globalObject().setProperty(kModuleCacheName, context->makeObject());
}

bool KesJSModuleLoader::forgetBuiltInModule(const platform::JSContextPtr &context, const QString &name)
{
    const platform::JSValue cache = context->globalObject().property(kModuleCacheName);
    if (!cache.isObject())
        return false;
    // Without a package the resolver finds only built-in modules, under the key a load caches them by.
    const KesJSModuleResolver resolver(nullptr, QString(), QString(), QString(), 0);
    // The name is normalized as load() does it; otherwise a differently composed spelling would
    // miss the entry.
    const std::optional<Found> found = resolver.find(name.normalized(QString::NormalizationForm_C));
    if (!found || !cache.hasProperty(found->cacheKey))
        return false;
    // This drops the cache's reference only: a script that still holds the exports keeps them
    // alive.
    return cache.deleteProperty(found->cacheKey);
}

KesJSModuleLoader::KesJSModuleLoader(Request request, KesErrorPtr *error)
    : m_request(std::move(request)), m_error(error)
{}

// The fields set at the top are what the other methods work with, so they run only from here. An
// undefined result stands for a failure, but also for a module whose exports are undefined.
platform::JSValue KesJSModuleLoader::load()
{
    const KesRuntimeHostPtr &host = m_request.host;
    m_packageReader = host ? host->packageReader() : nullptr;
    // A nested load brings its root's id and so finds what that root has cached under the prefix.
    // A load without an id draws a new one, and its prefixed keys match nothing stored earlier.
    m_rootId = m_request.rootId.isNull() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()
                                         : m_request.rootId;
    m_keyPrefix = platform::format(QStringLiteral("key#%@#"), m_rootId);
    // Must come before the checks below, since fail() throws into this context.
    m_context = chooseContext();
    m_resolver.emplace(m_packageReader, m_request.loadingModulePath, m_request.loadingModuleRoot, m_keyPrefix,
                       host ? host->requiredSoftwareVersion() : 0);

    const platform::JSValue global = m_context->globalObject();
    if (global.property(kModuleCacheName).isUndefined())
        global.setProperty(kModuleCacheName, m_context->makeObject());
    const platform::JSValue cache = global.property(kModuleCacheName);

    // Null means not given; an empty but non-null script is still a script.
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
        // Scripts are cached by content, so the same text is evaluated once per prefix. Without a
        // host the digest alone is the key, which lets separate calls share the result although
        // each has a new root id.
        const QString cacheKey = host ? m_keyPrefix + digest : digest;
        const platform::JSValue cached = cache.property(cacheKey);
        // Undefined is the only miss: a module that exported null is found here and not run again.
        if (!cached.isUndefined()) {
            log(QStringLiteral("require(<script>): Using cached result (%@)"), cacheKey);
            return cached;
        }
        // A script of 41 characters is logged as its first 40 and an ellipsis.
        log(QStringLiteral("require(<script>): Loading script '%@'"),
            script.size() > kScriptPreviewLength ? script.left(kScriptPreviewLength) + QChar(0x2026)
                                                 : script);
        bool mixedExports = false;
        Source source;
        source.text = script;
        const platform::JSValue result =
            evaluate(digest, QString(), kPackageSourceURLPrefix + digest, source, mixedExports);
        // The error is already set and thrown; reportException() would replace the one and clear
        // the other.
        if (mixedExports)
            return m_context->undefinedValue();
        reportException(digest, script);
        return finish(result, cacheKey);
    }

    // Composed and decomposed spellings of an accented letter become one name and thus one cache
    // key.
    const QString name = m_request.path.normalized(QString::NormalizationForm_C);
    if (name.startsWith(QLatin1Char('/'))) {
        fail(QStringLiteral("require: Path starting with / is not allowed"));
        return m_context->undefinedValue();
    }
    const std::optional<Found> found = m_resolver->find(name);
    if (!found) {
        fail(platform::format(QStringLiteral("require(%@): File not found"), name));
        return m_context->undefinedValue();
    }
    // Comes before the cache lookup, so a module that requires itself later, from a timer for
    // instance, is refused as well.
    if (m_resolver->isSelf(*found)) {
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
    // A null module root marks a file of the package, a non-null one a built-in module on disk.
    // The same test decides below how the file is read, named and evaluated.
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
    if (!found->moduleRoot.isNull())
        KesJSTranspiler::shared().noteBuiltInModuleEvaluation(found->modulePath);
    {
        // Covers the evaluation, the time in which the module's own requires run. It closes before
        // the result is cached, and a require made later finds no entry of this load.
        ActiveLoadScope active(m_context.get(), found->cacheKey, name);
        result = evaluate(found->modulePath, found->moduleRoot, sourceURL, *source, mixedExports);
    }
    if (mixedExports)
        return m_context->undefinedValue();
    // Has to run before finish(): outside a script it logs and clears the exception, while the
    // undefined result keeps the failed module out of the cache.
    reportException(found->modulePath, source->text);
    return finish(result, found->cacheKey);
}

// The order matters. An internal load must not land in the context of whatever script is running,
// so it is tested before the current context.
platform::JSContextPtr KesJSModuleLoader::chooseContext() const
{
    if (m_request.forceContext)
        return m_request.forceContext;
    if (m_request.internal)
        return KesJSContexts::contextForHost(nullptr);
    // Keeps a nested require in the context of the script that called it. Modules required by an
    // internal module depend on this, because their requests do not carry the internal flag.
    if (platform::JSContextPtr current = platform::JSContext::current())
        return current;
    return KesJSContexts::contextForHost(m_request.host);
}

// Every empty return follows a fail(), so the caller has nothing left to report. For
// parse.js.lzfse the bytes are decompressed first, then the remaining name parse.js selects the
// JavaScript branch.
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
        // The reader is not null here: without a package the resolver finds only built-in modules,
        // and those took the branch above.
        std::optional<QByteArray> contents = m_packageReader->contentsOfFileWithPath(found.modulePath);
        if (!contents) {
            fail(platform::format(QStringLiteral("require(%@): Could not load file data (%@)"), name,
                                  QString()));
            return std::nullopt;
        }
        bytes = std::move(*contents);
    }

    QString typeName = found.modulePath;
    if (KesJSModuleResolver::extensionOf(typeName) == QLatin1String("lzfse")) {
        std::optional<QByteArray> decompressed = KesJSDecompression::decompress(bytes);
        if (!decompressed) {
            fail(platform::format(QStringLiteral("require(%@): Could not decompress file (%@)"), name,
                                  found.modulePath));
            return std::nullopt;
        }
        bytes = std::move(*decompressed);
        typeName = KesJSModuleResolver::withoutExtension(typeName);
    }

    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so the error flag means something only
    // after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        fail(platform::format(QStringLiteral("require(%@): Could not load file (%@)"), name,
                              QStringLiteral("the bytes are not UTF-8")));
        return std::nullopt;
    }

    Source source;
    const QString extension = KesJSModuleResolver::extensionOf(typeName);
    if (extension == QLatin1String("js")) {
        if (builtIn) {
            // Built-in script is not checked beforehand; a syntax error in it appears when it is
            // evaluated.
            source.text = text;
        } else if (parsesAsPlainScript(found.modulePath, text)) {
            // Plain script or CommonJS runs as it is: no compiler is loaded for it.
            source.text = text;
        } else {
            QString detail;
            // Reached by text with import or export statements, which cannot stand inside the
            // wrapper's function, and by text that is simply broken. A null result is the
            // compiler's failure, explained in the detail.
            source.text = KesJSTranspiler::shared().transpile(text, false, detail);
            if (source.text.isNull()) {
                fail(platform::format(QStringLiteral("require(%@): JS transform: %@"), name, detail));
                return std::nullopt;
            }
            // Without module syntax the compiler gives the text back: then it is a script that does not
            // parse, and its place is named here rather than by the engine's bare message.
            if (source.text == text) {
                fail(platform::format(QStringLiteral("require(%@): JS syntax: %@"), name,
                                      syntaxErrorDescription(found.modulePath, text)));
                return std::nullopt;
            }
        }
    } else if (extension == QLatin1String("ts")) {
        QString detail;
        source.text = KesJSTranspiler::shared().transpile(text, true, detail);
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
            // Parses a second time just to make the engine throw, as the first attempt gives no
            // reason.
            json.invokeMethod(QStringLiteral("parse"), {m_context->makeString(text)});
            // Read before fail(), which throws an exception of its own into the same context.
            const QString reason = m_context->hasException() ? m_context->exception().toString() : QString();
            fail(platform::format(QStringLiteral("require(%@): Could not parse JSON (%@)"), name, reason));
            return std::nullopt;
        }
    }
    return source;
}

bool KesJSModuleLoader::parsesAsPlainScript(const QString &modulePath, const QString &text)
{
    // Checks the wrapped text, not the bare one, so the answer holds for what evaluate() will run:
    // strict mode applies and a return at the top level is allowed.
    const bool parses = m_context->checkScriptSyntax(KesJSModuleGlobals::wrap(modulePath, text));
    // A failed check leaves its exception in the context, where it would pass for a failure of the
    // load.
    m_context->clearException();
    return parses;
}

QString KesJSModuleLoader::syntaxErrorDescription(const QString &modulePath, const QString &text)
{
    // An empty diagnosis means that the compiler found nothing wrong.
    const QString diagnosis = KesJSTranspiler::shared().diagnose(text, false);
    if (!diagnosis.isEmpty())
        return diagnosis;
    // The compiler accepts what the engine refuses (an early error of its own): the engine's message,
    // with the line counted in the file.
    m_context->checkScriptSyntax(KesJSModuleGlobals::wrap(modulePath, text));
    const platform::JSValue exception = m_context->exception();
    m_context->clearException();
    const QString message = exception.isObject() ? exception.property(QStringLiteral("message")).toString()
                                                 : QStringLiteral("the script does not parse");
    const platform::JSValue line =
        exception.isObject() ? exception.property(QStringLiteral("line")) : platform::JSValue();
    if (!line.isNumber())
        return message;
    // The engine counts from the wrapper's first line. Columns need no such correction, because
    // the source starts on a line of its own.
    const int sourceLine = line.toInt32() - KesJSStackTrace::kModuleWrapperLines;
    const platform::JSValue column = exception.property(QStringLiteral("column"));
    if (column.isNumber())
        return platform::format(QStringLiteral("%@ (line %@, column %@)"), message, sourceLine,
                                column.toInt32());
    return platform::format(QStringLiteral("%@ (line %@)"), message, sourceLine);
}

// Leaves an exception of the module pending and returns undefined; load() passes it to
// reportException() afterwards.
platform::JSValue KesJSModuleLoader::evaluate(const QString &modulePath, const QString &moduleRoot,
                                              const QString &sourceURL, const Source &source,
                                              bool &mixedExports)
{
    const platform::JSValue module = m_context->makeObject();
    module.setProperty(QStringLiteral("exports"), m_context->makeObject());
    // A given script is no file of the package: names it requires are not relative to anything.
    const QString requiringPath = m_request.script.isNull() ? modulePath : QString();
    auto state = std::make_shared<KesJSModuleGlobals::DefineState>();
    state->module = module;
    // Captures copies and a weak host instead of the loader, which is gone when a timer or
    // callback calls require() later. If the host is gone too, the nested load runs without a
    // package. It has no error output: its failures reach the requiring script as exceptions.
    state->requireName = [host = std::weak_ptr<const KesRuntimeHost>(m_request.host), requiringPath,
                          moduleRoot, rootId = m_rootId](const QString &name) {
        Request nested;
        nested.path = name;
        nested.host = host.lock();
        nested.loadingModulePath = requiringPath;
        nested.loadingModuleRoot = moduleRoot;
        nested.rootId = rootId;
        return KesJSModuleLoader(std::move(nested), nullptr).load();
    };
    state->require = KesJSModuleGlobals::makeRequire(m_context, state->requireName);
    const platform::JSValue define = KesJSModuleGlobals::makeDefine(m_context, state);
    const platform::JSValue print = KesJSModuleGlobals::makePrint(m_context, m_request.host);
    // Runs on every way out of the function. It makes later define() calls fail and breaks the
    // ring from the module through its functions and the state back to the module.
    struct StateReset {
        KesJSModuleGlobals::DefineState &state;
        ~StateReset()
        {
            state.module = platform::JSValue();
            state.require = platform::JSValue();
        }
    } reset{*state};

    // An exception left by an earlier call would be taken for this module's below.
    m_context->clearException();
    platform::JSValue exports;
    if (!source.json.isEmpty()) {
        exports = source.json;
    } else {
        // Open while the module body runs and closed before its exports are examined; a JSON
        // module runs no code and does without it.
        FrameMethodsScope frame(m_context);
        // Evaluating the text only creates the wrapper's function; the module body runs in the
        // call that follows.
        const platform::JSValue function =
            m_context->evaluateScript(KesJSModuleGlobals::wrap(modulePath, source.text), sourceURL);
        if (!m_context->hasException() && function.isFunction())
            function.call({state->require, module, define, print});
        // A module ended by the watchdog in its promise jobs must not fail the loader's next call.
        m_context->discardTermination();
        if (m_context->hasException())
            return m_context->undefinedValue();
        // Read from the module again, since the body or define() may have replaced the object
        // created above.
        exports = module.property(QStringLiteral("exports"));
    }

    if (exports.isUndefinedOrNull())
        return exports;
    const platform::JSValue defaultExport = exports.property(QStringLiteral("default"));
    if (defaultExport.isUndefined())
        return exports;
    const platform::JSValue esModule = exports.property(QStringLiteral("__esModule"));
    // A default member is unwrapped only next to an __esModule that is the boolean true. Exports
    // of {default: f} alone come back whole, while {__esModule: true, default: f} gives f.
    if (!esModule.isBoolean() || !esModule.toBool())
        return exports;
    // One further key is enough: {__esModule: true, default: f, g: 1} fails here, but gives f when
    // strictExports is off.
    if (m_request.strictExports) {
        for (const QString &key : exports.ownKeys()) {
            if (key == QLatin1String("default") || key == QLatin1String("__esModule"))
                continue;
            const QString name = m_request.path.isNull()
                                     ? kScriptName
                                     : m_request.path.normalized(QString::NormalizationForm_C);
            fail(platform::format(QStringLiteral("require(%@): Mixed default and named exports"), name));
            // Set after fail(), so that the caller's error carries this advice while the exception
            // and the host's log name the module.
            KesSetErrorOut(
                m_error,
                KesMakeError(nullptr, QStringLiteral(
                                          "Export a default extension object or named members, not both.")));
            // The flag tells this failure from exports that are really undefined.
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
    const QStringList frames = KesJSStackTrace::frames(exception).value_or(QStringList());
    log(QStringLiteral("%@\n  %@"), exception.toString(),
        frames.isEmpty() ? QStringLiteral("<no stack available>") : frames.join(QStringLiteral("\n  ")));
    if (m_error) {
        const QString place =
            frames.isEmpty() ? KesJSModuleResolver::lastComponent(modulePath) : frames.first();
        const platform::JSValue line = exception.property(QStringLiteral("line"));
        QString description = line.isNumber()
                                  ? platform::format(QStringLiteral("%@ (line %@)\n%@"), exception.toString(),
                                                     line.toInt32() - 5, place)
                                  : platform::format(QStringLiteral("%@\n%@"), exception.toString(), place);
        // The compiler's diagnosis replaces the engine's text when there is one. If the compiler
        // accepts the source, the description above stands.
        if (exception.property(QStringLiteral("name")).toString() == QLatin1String("SyntaxError")) {
            const QString diagnosis = KesJSTranspiler::shared().diagnose(
                source.isNull() ? QString(QLatin1String("")) : source, false);
            if (!diagnosis.isEmpty())
                description = platform::format(QStringLiteral("%@\n%@"), diagnosis, place);
        }
        KesSetErrorOut(m_error, KesMakeError(nullptr, QStringLiteral("%@"), description));
    }
    // Once reported, the exception must not make the next call in this context look failed.
    m_context->clearException();
}

platform::JSValue KesJSModuleLoader::finish(platform::JSValue result, const QString &cacheKey)
{
    // Not cached, so a module that failed is read and evaluated again on the next request.
    if (result.isUndefined())
        return result;
    m_context->globalObject().property(kModuleCacheName).setProperty(cacheKey, result);
    // Modules required by a given script count as top level too, because a script passes on
    // neither a path nor a root.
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

// The callers return right afterwards. The exception stays pending in the context, even when no
// script is running to catch it.
void KesJSModuleLoader::fail(const QString &message)
{
    KesSetErrorOut(m_error, KesMakeError(nullptr, QStringLiteral("%@"), message));
    m_context->throwError(message);
    if (m_request.host)
        m_request.host->logMessage(message);
}
