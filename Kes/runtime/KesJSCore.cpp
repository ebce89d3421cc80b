/*
 * Hands load requests to KesJSModuleLoader, after making sure that the script compiler is
 * installed. require and requireServiceShim go through requireImpl, which packs its arguments into
 * one request, while requireInternal uses the loader's own internal entry. A shim load waits for
 * the runtime queue; the clean-up of a loaded object is posted there and removes its modules from
 * the context's cache.
 */
#include "Kes/runtime/KesJSCore.h"

#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSModuleLoader.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSTranspiler.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/HVFolders.h"

#include <QFile>

#include <mutex>

namespace {

// The compiler is a built-in module, loaded through the loader itself; it is handed to the transpiler
// from here, above both, so that the loader never calls back up into the helper.
void installCompiler()
{
    // Concurrent first loads wait here until the compiler is set. The block must not load a module
    // itself: that load would enter call_once on the same flag again and deadlock. It therefore
    // only stores callbacks, which load the compiler when they are first used.
    static std::once_flag once;
    std::call_once(once, [] {
        KesJSTranspiler::Compiler compiler;
        compiler.transpile = [](const QString &text, bool typescript, QString &failure) {
            // The options are passed only to turn TypeScript off; TypeScript text goes alone. The
            // diagnose callback below works the other way round: it names TypeScript and passes an
            // empty map for plain script.
            const QVariantList arguments =
                typescript ? QVariantList{text}
                           : QVariantList{text, QVariantMap{{QStringLiteral("typescript"), false}}};
            const QString output = KesJSHelper::callStringFunction(QStringLiteral("transpile"), arguments);
            // Null means failure, while an empty string is a valid output, for instance of an
            // empty source.
            if (output.isNull())
                failure = KesJSHelper::lastError();
            return output;
        };
        compiler.diagnose = [](const QString &text, bool typescript) {
            const QVariantMap options =
                typescript ? QVariantMap{{QStringLiteral("typescript"), true}} : QVariantMap{};
            return KesJSHelper::callStringFunction(QStringLiteral("diagnoseScript"), {text, options});
        };
        // The bundles name their compiler; without that file, output is kept in memory only.
        QFile versionFile(KesJSModuleLoader::builtInModuleFolder() + QStringLiteral("/_transpiler.json"));
        // Trimmed, so that a line break at the end of the file does not become part of the
        // version.
        if (versionFile.open(QIODevice::ReadOnly))
            compiler.version = QString::fromUtf8(versionFile.readAll()).trimmed();
        KesJSTranspiler::shared().setCompiler(std::move(compiler));
        // A process without an identity (a test) has no cache folder of its own.
        if (!HVAppInfo::bundleIdentifier().isEmpty())
            KesJSTranspiler::shared().setCacheFolder(
                HVFolders::cachesSubDirWithPathComponents({QStringLiteral("Transpiled")}).toLocalFile());
    });
}

} // namespace

void KesJSCore::collectGarbage()
{
    KesJSContexts::collectGarbage();
}

platform::JSValue KesJSCore::requireImpl(const QString &path, const QString &script,
                                         const KesRuntimeHostPtr &host, const QString &loadingModulePath,
                                         const QString &loadingModuleRoot, const QString &rootId,
                                         const platform::JSContextPtr &forceContext, bool strictExports,
                                         KesErrorPtr *error)
{
    // Comes before the load, because the module may have to be transpiled on its way in.
    installCompiler();
    KesJSModuleLoader::Request request;
    request.path = path;
    request.script = script;
    request.host = host;
    request.loadingModulePath = loadingModulePath;
    request.loadingModuleRoot = loadingModuleRoot;
    request.rootId = rootId;
    request.forceContext = forceContext;
    request.strictExports = strictExports;
    return KesJSModuleLoader(std::move(request), error).load();
}

platform::JSValue KesJSCore::require(const QString &path, const QString &script,
                                     const KesRuntimeHostPtr &host, KesErrorPtr *error)
{
    // The three null strings mark a top-level load: no loading module, no root folder and a new
    // root identifier. Without a forced context the loader picks one.
    return requireImpl(path, script, host, QString(), QString(), QString(), nullptr, false, error);
}

platform::JSValue KesJSCore::requireInternal(const QString &path, const QString &script)
{
    installCompiler();
    return KesJSModuleLoader::loadInternal(path, script);
}

std::shared_ptr<KesJSRef> KesJSCore::requireServiceShim(const QString &source)
{
    // Capturing the source by reference works because this call waits for the block to finish.
    return KesJSQueues::runSyncOnJSQueue([&source] {
        // A load without a host otherwise belongs to the internal machine. The forced context
        // moves it to the runtime machine, whose queue this block runs on.
        const platform::JSValue exports =
            requireImpl(QString(), source, nullptr, QString(), QString(), QString(),
                        KesJSContexts::serviceShimsContext(), false, nullptr);
        // After a failed load the exports are undefined, and the reference then wraps that value.
        return KesJSRef::refWithValue(exports);
    });
}

void KesJSCore::cleanUpForExtensionObject(std::shared_ptr<KesJSRef> object)
{
    if (!object)
        return;
    // The block owns the reference, so the object stays alive until the clean-up has run, even if
    // the caller drops its own at once.
    KesJSQueues::jsQueue()->async([object = std::move(object)] {
        const platform::JSValue value = object->value();
        const platform::JSContextPtr context = value.context();
        if (!value.isObject() || !context)
            return;
        // A throwing getter of the exports must not leave its exception for the context's next caller.
        struct ClearException {
            // A reference is enough: the context is declared earlier and so is destroyed after
            // this guard, whose destructor runs on each return below.
            const platform::JSContextPtr &context;
            ~ClearException() { context->clearException(); }
        } clear{context};
        const platform::JSValue cache = context->globalObject().property(QStringLiteral("_moduleCache"));
        if (!cache.isObject())
            return;
        // With the prefix "7:" the keys "7:a" and "7:b" go and "8:a" stays.
        const platform::JSValue prefix = value.property(QStringLiteral("_moduleCachePrefix"));
        if (prefix.isString()) {
            const QString text = prefix.toString();
            // The keys are listed once before the loop, so deleting entries does not disturb the
            // walk.
            for (const QString &key : cache.ownKeys()) {
                if (key.startsWith(text))
                    cache.deleteProperty(key);
            }
        }
        // Removed by its exact name, because the module's own key need not begin with the prefix.
        const platform::JSValue key = value.property(QStringLiteral("_moduleCacheKey"));
        if (key.isString())
            cache.deleteProperty(key.toString());
    });
}
