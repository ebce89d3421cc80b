#pragma once

// Shared by the implementation files of Platform/javascript only: the engine's C API and the building blocks
// the layer's classes build on. Nothing outside Platform/javascript includes this header.

#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"
#include "Platform/javascript/JSValue.h"
#include "Platform/javascript/JSVirtualMachine.h"

#include <QString>

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

// Exported by the engine although its header is private: the one call that collects at once and in full
// (JSGarbageCollect only notes that collecting would pay off).
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

// The engine's watchdog, exported although declared in a private header: after `limit` seconds of CPU
// time inside one entry into the machine the callback is asked, on the thread running the script;
// true ends the script with an exception no script can catch, false asks again after another `limit`.
using JSShouldTerminateCallback = bool (*)(JSContextRef ctx, void *context);
extern "C" JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                              JSShouldTerminateCallback callback,
                                                              void *context);
extern "C" JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);

namespace platform {

/// The private constructors of the public classes, for the implementation files.
struct JSEngineAccess {
    static JSValue value(const JSContextPtr &context, JSValueRef ref) { return JSValue(context, ref); }
    static JSContextPtr adopt(std::unique_ptr<JSContext::Impl> impl)
    {
        return JSContextPtr(new JSContext(std::move(impl)));
    }
    /// A JSVirtualMachine for an engine group that already exists (retained for the new object).
    static JSVirtualMachinePtr adoptGroup(JSContextGroupRef group, DispatchQueueRef releaseQueue)
    {
        JSContextGroupRetain(group);
        return JSVirtualMachinePtr(new JSVirtualMachine(group, std::move(releaseQueue)));
    }
};

namespace jsengine {

/// An engine string made from a QString and released with the holder.
class StringHolder {
public:
    explicit StringHolder(const QString &text);
    ~StringHolder();
    StringHolder(const StringHolder &) = delete;
    StringHolder &operator=(const StringHolder &) = delete;
    JSStringRef get() const { return m_ref; }

private:
    JSStringRef m_ref;
};

QString toQString(JSStringRef string);
/// Takes ownership of the string (from a ...Copy call) and releases it; null gives a null QString.
QString adoptQString(JSStringRef string);
/// ToString of the value; a null QString when it throws (the exception goes to *exception).
QString valueToQString(JSContextRef ctx, JSValueRef value, JSValueRef *exception);

/// "[ERROR] <source>: <message>" to the system log (the layer sits below the utility library's log).
void logError(const char *source, const QString &message);

/// A value kept from the collector for the holder's life. It does not keep its context's JSContext
/// alive: only for state owned by that JSContext.
class ProtectedRef {
public:
    ProtectedRef() = default;
    ProtectedRef(JSContextRef ctx, JSValueRef value);
    ProtectedRef(ProtectedRef &&other) noexcept;
    ProtectedRef &operator=(ProtectedRef &&other) noexcept;
    ~ProtectedRef();
    ProtectedRef(const ProtectedRef &) = delete;
    ProtectedRef &operator=(const ProtectedRef &) = delete;

    JSValueRef get() const { return m_value; }
    JSObjectRef object() const { return const_cast<JSObjectRef>(m_value); }
    explicit operator bool() const { return m_value != nullptr; }
    void reset();

private:
    JSContextRef m_ctx = nullptr;
    JSValueRef m_value = nullptr;
};

} // namespace jsengine

struct ContextLink;

struct JSContext::Impl {
    struct ClassObjects {
        JSNativeClassPtr nativeClass; // keeps the class (and its engine class) alive with the context
        jsengine::ProtectedRef prototype;
        jsengine::ProtectedRef constructor;
    };
    struct WrapperKey {
        const void *object;
        const JSNativeClass *nativeClass;
        bool operator==(const WrapperKey &other) const = default;
    };
    struct WrapperKeyHash {
        std::size_t operator()(const WrapperKey &key) const
        {
            return std::hash<const void *>()(key.object) ^ (std::hash<const void *>()(key.nativeClass) << 1);
        }
    };

    JSVirtualMachinePtr virtualMachine;
    JSGlobalContextRef ref = nullptr;
    /// Heap-owned by the global object; tells native callbacks which JSContext runs them.
    ContextLink *link = nullptr;

    jsengine::ProtectedRef exception;
    // Captured when the context is made, so that scripts replacing the globals cannot change what the
    // layer relies on.
    jsengine::ProtectedRef promiseConstructor;
    jsengine::ProtectedRef functionPrototype;
    jsengine::ProtectedRef objectDefineProperty;
    jsengine::ProtectedRef objectKeys;
    jsengine::ProtectedRef weakRefConstructor;
    jsengine::ProtectedRef weakRefDeref;

    std::unordered_map<const JSNativeClass *, ClassObjects> classes;
    /// Native object -> a WeakRef of its wrapper, so that the table never keeps a wrapper alive.
    std::unordered_map<WrapperKey, jsengine::ProtectedRef, WrapperKeyHash> wrappers;
    std::size_t wrapperSweepSize = 64;

    ~Impl();
    /// Takes the built-ins above from the still untouched global object.
    void captureBuiltins();
    void releaseState();
};

/// The global object's private data: weak links to the JSContext and its machine, dropped by the global's
/// finalizer.
struct ContextLink {
    std::weak_ptr<JSContext> context;
    std::weak_ptr<JSVirtualMachine> virtualMachine;
    DispatchQueueRef releaseQueue;
};

/// The private data of a wrapper: the native object, its class and where the finalizer releases them.
struct WrapperPrivate {
    std::shared_ptr<void> object;
    JSNativeClassPtr nativeClass;
    DispatchQueueRef releaseQueue;
};

namespace jsengine {

/// The JSContext of an engine context made by the layer (adopting it again when no JSContext holds it any
/// more); null for a context the layer did not make.
JSContextPtr contextForRef(JSContextRef ctx);
/// The value as an engine value of the target context: its own values as they are, primitives of other
/// contexts copied, objects of other contexts refused (logged, undefined).
JSValueRef refForContext(const JSValue &value, JSContext &target);
/// Runs a native function body for a callback of the engine: keeps the current-context stack, gives the
/// body an empty exception slot, turns C++ exceptions into script Errors, passes the slot's exception out
/// to the engine and restores the caller's slot.
JSValueRef runCallback(JSContextRef ctx, JSValueRef *exception,
                       const std::function<JSValue(const JSContextPtr &)> &body);

/// Hands a finalized native reference to the machine's release queue (or drops it at once without one).
void releaseOnQueue(const DispatchQueueRef &queue, std::function<void()> release);

} // namespace jsengine

} // namespace platform
