#pragma once

// The entry points of the module loader: every script of the program is loaded as a module through
// requireImpl (KesJSModuleLoader does the work of one load).
//
// Usage guide
// -----------
//   // On the runtime queue: an extension's module from its package (host's packageReader), or a
//   // built-in one from js_bundles, as the exports of a fresh top-level load.
//   KesErrorPtr error;
//   platform::JSValue exports = KesJSCore::require(QStringLiteral("Config.ts"), QString(), host, &error);
//   if (exports.isUndefined())
//       XVLogError(QStringLiteral("%@"), KesErrorChainDescription(error));
//   // On the internal queue: the program's own modules, always in the internal shared context.
//   platform::JSValue utils = KesJSCore::requireInternal(QStringLiteral("_utils"), QString());
//   // From any thread: a built-in service's generated shim, and, when its owner lets go of it (or of
//   // an extension object), its modules out of the cache.
//   std::shared_ptr<KesJSRef> shim = KesJSCore::requireServiceShim(shimSource);
//   KesJSCore::cleanUpForExtensionObject(shim);
//
// Look-up of a name N (made NFC): N, N.lzfse, N.js, N.js.lzfse, N.ts, N.ts.lzfse, N.json, N.json.lzfse,
// each first in the host's package and then in js_bundles. Names starting with "./" or "../" are resolved
// against the requiring package module's folder and never looked for in js_bundles. A name that leaves
// the package or js_bundles (through ".." or a symbolic link) is not found. ".ts" files, and package ".js"
// files that do not parse as plain script (module syntax), are transpiled by "_utils" (KesJSTranspiler:
// cached by content digest and compiler, in memory and in the Caches folder); a package ".js" file that
// does not parse either fails with "JS syntax: <message> (line L, column C)". ".json" files are parsed as
// JSON, ".lzfse" files decompressed first.
//
// Every module is evaluated inside a five-line wrapper that gives it `require`, `module`, `exports`,
// `define` (AMD, with `define.amd`), `defineExtension` and `print`; engine line numbers minus 5 are
// source lines. Exports that carry `__esModule` and a `default` are seen as the default only (with
// strictExports, mixing the default with named exports is an error). Each context caches its modules in
// its global "_moduleCache": package modules per top-level load, built-in modules once per context.
//
// A load must run on the queue that owns its context: the runtime queue for loads with a host, the
// internal queue for loads without one.

#include "Kes/runtime/KesRuntimeHost.h"
#include "Platform/foundation/KesError.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSValue.h"

#include <QString>

#include <memory>

class KesJSRef;

class KesJSCore {
public:
    KesJSCore() = delete;

    /// Returns at once; each script queue then runs a full garbage collection of its machine.
    static void collectGarbage();

    /// One load of the module at path, or of the given script (exactly one of them non-null). The loading
    /// module's path and root folder (the js_bundles folder for a built-in module, null for a package
    /// file) are null for a top-level load; a null root identifier starts a new one. The exports, or
    /// undefined on every failure: a failure is set as a script Error in the context (a calling script
    /// sees it thrown) and stored in the error out-parameter.
    static platform::JSValue requireImpl(const QString &path, const QString &script,
                                         const KesRuntimeHostPtr &host, const QString &loadingModulePath,
                                         const QString &loadingModuleRoot, const QString &rootId,
                                         const platform::JSContextPtr &forceContext, bool strictExports,
                                         KesErrorPtr *error);
    /// A top-level load with strict exports off, in the calling script's context or the host's.
    static platform::JSValue require(const QString &path, const QString &script,
                                     const KesRuntimeHostPtr &host, KesErrorPtr *error);
    /// A top-level load without a host, always in the internal shared context (never in the context of a
    /// script running further up the thread). Internal queue.
    static platform::JSValue requireInternal(const QString &path, const QString &script);

    /// Loads a service shim's source as a script without a host in the service shims context, strict
    /// exports off, on the runtime queue (waiting for it). Identical sources share one cached module. The
    /// exports, undefined on failure; never null.
    static std::shared_ptr<KesJSRef> requireServiceShim(const QString &source);
    /// Later, on the runtime queue: removes from the module cache of the object's context every key that
    /// begins with the object's "_moduleCachePrefix" (its top-level load's modules) and its own
    /// "_moduleCacheKey", so that the next load evaluates afresh. Null does nothing. Owners of extension
    /// objects and shims call it when they let go of them.
    static void cleanUpForExtensionObject(std::shared_ptr<KesJSRef> object);
};
