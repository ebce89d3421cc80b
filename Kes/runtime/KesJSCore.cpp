#include "Kes/runtime/KesJSCore.h"

#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSModuleLoader.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"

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
    return requireImpl(path, script, host, QString(), QString(), QString(), nullptr, false, error);
}

platform::JSValue KesJSCore::requireInternal(const QString &path, const QString &script)
{
    KesJSModuleLoader::Request request;
    request.path = path;
    request.script = script;
    request.internal = true;
    return KesJSModuleLoader(std::move(request), nullptr).load();
}

std::shared_ptr<KesJSRef> KesJSCore::requireServiceShim(const QString &source)
{
    return KesJSQueues::runSyncOnJSQueue([&source] {
        const platform::JSValue exports =
            requireImpl(QString(), source, nullptr, QString(), QString(), QString(),
                        KesJSContexts::serviceShimsContext(), false, nullptr);
        return KesJSRef::refWithValue(exports);
    });
}

void KesJSCore::cleanUpForExtensionObject(std::shared_ptr<KesJSRef> object)
{
    if (!object)
        return;
    KesJSQueues::jsQueue()->async([object = std::move(object)] {
        const platform::JSValue value = object->value();
        const platform::JSContextPtr context = value.context();
        if (!value.isObject() || !context)
            return;
        // A throwing getter of the exports must not leave its exception for the context's next caller.
        struct ClearException {
            const platform::JSContextPtr &context;
            ~ClearException() { context->clearException(); }
        } clear{context};
        const platform::JSValue cache = context->globalObject().property(QStringLiteral("_moduleCache"));
        if (!cache.isObject())
            return;
        const platform::JSValue prefix = value.property(QStringLiteral("_moduleCachePrefix"));
        if (prefix.isString()) {
            const QString text = prefix.toString();
            for (const QString &key : cache.ownKeys()) {
                if (key.startsWith(text))
                    cache.deleteProperty(key);
            }
        }
        const platform::JSValue key = value.property(QStringLiteral("_moduleCacheKey"));
        if (key.isString())
            cache.deleteProperty(key.toString());
    });
}
