#pragma once

// What the module wrapper hands every module: `require` (a nested load relative to the module), the AMD
// `define` (with `define.amd`) and `print` (to the host's output), and the wrapper text itself.
//
// Usage guide
// -----------
//   auto state = std::make_shared<KesJSModuleGlobals::DefineState>();
//   state->module = module;
//   state->require = KesJSModuleGlobals::makeRequire(context, nestedLoad);
//   state->requireName = nestedLoad;
//   platform::JSValue define = KesJSModuleGlobals::makeDefine(context, state);
//   platform::JSValue print = KesJSModuleGlobals::makePrint(context, host);
//   platform::JSValue function = context->evaluateScript(KesJSModuleGlobals::wrap(path, source), url);
//   function.call({state->require, module, define, print});
//   *state = {};   // when the load ends: a later define() is refused

#include "Kes/runtime/KesRuntimeHost.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSValue.h"

#include <QString>

#include <functional>
#include <memory>

class KesJSModuleGlobals {
public:
    KesJSModuleGlobals() = delete;

    /// A nested load of a name from the requiring module: its exports, or undefined with the error thrown
    /// into the calling script.
    using RequireName = std::function<platform::JSValue(const QString &name)>;

    /// What the native define of one load works on; cleared when the load ends, so that a later define
    /// call (from a timer, say) is refused and the module is not kept alive by its own functions.
    struct DefineState {
        platform::JSValue module;
        platform::JSValue require;
        RequireName requireName;
    };

    /// The module's source inside the wrapper: a line comment with the path, then the function of
    /// (require, module, define, print) whose strict body runs the source on the wrapper's fifth line.
    static QString wrap(const QString &modulePath, const QString &source);

    static platform::JSValue makeRequire(const platform::JSContextPtr &context, RequireName requireName);
    static platform::JSValue makeDefine(const platform::JSContextPtr &context,
                                        const std::shared_ptr<DefineState> &state);
    /// Joins its arguments with spaces (objects as indented JSON, functions as "<function>") and prints
    /// the line to the host, while the host lives.
    static platform::JSValue makePrint(const platform::JSContextPtr &context,
                                       std::weak_ptr<const KesRuntimeHost> host);
};
