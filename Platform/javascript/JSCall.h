#pragma once

// What a native function sees of the script call that reached it. Valid only while the native function
// runs; copy the JSValues it hands out to keep them.

#include "Platform/javascript/JSValue.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

class JSCall;

/// A native function callable from script. An empty result returns undefined. To throw, set the context's
/// exception (call.throwError) and return; a C++ exception that escapes is turned into a script Error,
/// never passed into the engine.
using JSNativeFunction = std::function<JSValue(const JSCall &call)>;

class JSCall {
public:
    JSCall(JSContextPtr context, OpaqueJSValue *callee, OpaqueJSValue *thisObject, std::size_t argumentCount,
           const OpaqueJSValue *const *arguments);

    /// The context the called function belongs to (also JSContext::current() during the call).
    const JSContextPtr &context() const { return m_context; }
    JSValue callee() const;
    /// Undefined for a call without this (the engine passes none in strict code).
    JSValue thisValue() const;
    std::size_t argumentCount() const { return m_argumentCount; }
    /// Undefined for a missing argument.
    JSValue argument(std::size_t index) const;
    QList<JSValue> arguments() const;

    /// The native object of this when it is a wrapper of the class, else null.
    std::shared_ptr<void> thisObject(const JSNativeClassPtr &nativeClass) const;
    template <typename T> std::shared_ptr<T> thisObject(const JSNativeClassPtr &nativeClass) const
    {
        return std::static_pointer_cast<T>(thisObject(nativeClass));
    }

    /// Sets a new Error with the message as the context's exception and returns undefined, for
    /// "return call.throwError(...)".
    JSValue throwError(const QString &message) const;
    JSValue throwTypeError(const QString &message) const;
    JSValue undefinedValue() const;

private:
    JSContextPtr m_context;
    OpaqueJSValue *m_callee;
    OpaqueJSValue *m_thisObject;
    std::size_t m_argumentCount;
    const OpaqueJSValue *const *m_arguments;
};

} // namespace platform
