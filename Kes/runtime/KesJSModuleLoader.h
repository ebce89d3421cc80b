#pragma once

// One load of the module loader (see KesJSCore.h for the rules callers rely on): finding the module
// (KesJSModuleResolver), reading and preparing its source (KesJSTranspiler), evaluating it inside the
// module wrapper with its globals (KesJSModuleGlobals), caching it in its context, and reporting failures
// to the calling script and to a native caller. Loads nest: `require` and `define` of a module start
// loads of their own on the same thread, inside the outer one.

#include "Kes/runtime/KesJSModuleResolver.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Platform/foundation/KesError.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSValue.h"

#include <QString>

#include <functional>
#include <optional>

class KesJSModuleLoader {
public:
    struct Request {
        QString path;
        QString script;
        KesRuntimeHostPtr host;
        QString loadingModulePath;
        /// The folder the requiring module came from: the js_bundles folder, or null for the package.
        QString loadingModuleRoot;
        QString rootId;
        platform::JSContextPtr forceContext;
        bool strictExports = false;
        /// A load of the program's own modules: no host, always the internal shared context.
        bool internal = false;
    };

    /// The object the global `kestrix` points at while a module of the context is evaluated (the
    /// methods object of the thread's current runtime frame); the empty value leaves `kestrix` alone.
    using FrameMethodsProvider = std::function<platform::JSValue(const platform::JSContextPtr &context)>;
    /// Installed by the runtime that keeps the frames; without one, `kestrix` is never touched.
    static void setFrameMethodsProvider(FrameMethodsProvider provider);

    /// The folder of the built-in modules: "js_bundles" in the main bundle's resources.
    static QString builtInModuleFolder();
    /// A top-level load of the program's own modules: no host, always the internal shared context.
    /// Internal queue.
    static platform::JSValue loadInternal(const QString &path, const QString &script);
    /// Forgets every module and script cached in the context, so the next load reads its file again. On
    /// the context's queue.
    static void clearCache(const platform::JSContextPtr &context);
    /// Forgets the built-in module of that name (as `require` names it) cached in the context, so that
    /// the collector may take it once nothing else holds it and the next `require` loads it again. Whether
    /// it was cached. On the context's queue.
    static bool forgetBuiltInModule(const platform::JSContextPtr &context, const QString &name);

    KesJSModuleLoader(Request request, KesErrorPtr *error);
    KesJSModuleLoader(const KesJSModuleLoader &) = delete;
    KesJSModuleLoader &operator=(const KesJSModuleLoader &) = delete;

    /// Runs the load once: the exports, or undefined.
    platform::JSValue load();

private:
    using Found = KesJSModuleResolver::Found;
    struct Source {
        /// Null for a module without a body (its exports stay an empty object).
        QString text;
        /// Set for a JSON module: the parsed value is its exports.
        platform::JSValue json;
    };

    platform::JSContextPtr chooseContext() const;
    std::optional<Source> prepare(const QString &name, const Found &found);
    /// Whether the text parses inside the module wrapper as it is (no module syntax, no error).
    bool parsesAsPlainScript(const QString &modulePath, const QString &text);
    /// "<message> (line L, column C)" and the line with a caret, for a script that does not parse.
    QString syntaxErrorDescription(const QString &modulePath, const QString &text);
    platform::JSValue evaluate(const QString &modulePath, const QString &moduleRoot, const QString &sourceURL,
                               const Source &source, bool &mixedExports);
    void reportException(const QString &modulePath, const QString &source);
    platform::JSValue finish(platform::JSValue result, const QString &cacheKey);

    void fail(const QString &message);
    template <typename... Args> void log(const QString &format, Args &&...args) const
    {
        if (m_request.host)
            m_request.host->logFormat(format, std::forward<Args>(args)...);
    }

    Request m_request;
    KesErrorPtr *m_error;
    platform::JSContextPtr m_context;
    KesPackageReadingPtr m_packageReader;
    std::optional<KesJSModuleResolver> m_resolver;
    QString m_rootId;
    QString m_keyPrefix;
};
