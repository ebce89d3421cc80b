#include "Kes/runtime/KesJSCore.h"

#include "Kes/runtime/KesJSModuleLoader.h"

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
