#pragma once

// A script context: a global object with its own globals inside a virtual machine (see JSVirtualMachine.h
// for the layer's rules and a usage guide). The JSContext object lives as long as anything native holds
// it (every JSValue of the context does); while it lives, the engine's context lives too.
//
// Exception slot: every call made from native code that throws stores the exception here and returns
// undefined; a successful call leaves the slot as it was. A native function starts with an empty slot;
// whatever is in the slot when it returns is thrown into the calling script, and the slot of the outer
// native code is restored.
//
// Promise jobs (then-callbacks) run when the outermost native call into the machine returns, on the
// calling thread.

#include "Platform/javascript/JSCall.h"
#include "Platform/javascript/JSValue.h"
#include "Platform/javascript/JSVirtualMachine.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <memory>

struct OpaqueJSContext;

namespace platform {

/// A promise made from native code and the two functions that settle it.
struct JSDeferredPromise {
    JSValue promise;
    JSValue resolve;
    JSValue reject;
};

class JSContext : public std::enable_shared_from_this<JSContext> {
public:
    /// A new context with the program's global class in the machine, inspectable or not from the start.
    static JSContextPtr create(const JSVirtualMachinePtr &virtualMachine, bool inspectable = false);
    ~JSContext();
    JSContext(const JSContext &) = delete;
    JSContext &operator=(const JSContext &) = delete;

    /// The context of the innermost native function running on the calling thread; null outside any
    /// call from script.
    static JSContextPtr current();

    const JSVirtualMachinePtr &virtualMachine() const;
    /// A null QString when it has none.
    QString name() const;
    void setName(const QString &name);
    bool isInspectable() const;
    void setInspectable(bool inspectable);

    JSValue globalObject();
    /// Evaluates with the URL as the script's source URL (shown in stacks). Undefined when it throws.
    JSValue evaluateScript(const QString &script, const QString &sourceURL = QString(),
                           int startingLineNumber = 1);
    /// Whether the text parses; a SyntaxError goes to the slot.
    bool checkScriptSyntax(const QString &script, const QString &sourceURL = QString(),
                           int startingLineNumber = 1);

    /// The exception slot; the empty value when no exception is kept.
    JSValue exception() const;
    bool hasException() const;
    /// An empty or foreign value clears the slot.
    void setException(const JSValue &exception);
    void clearException();
    /// After the machine's termination check ended a script (JSVirtualMachine::setTerminationCheck): when
    /// the script ended in promise jobs the engine ran on its way out of a call, nothing received the end
    /// and the engine keeps it for the next call into the machine, which it would fail. This takes it;
    /// the slot stays as it is. Harmless when nothing is kept.
    void discardTermination();
    /// Sets a new Error (TypeError) with the message as the exception.
    void throwError(const QString &message);
    void throwTypeError(const QString &message);

    JSValue undefinedValue();
    JSValue nullValue();
    JSValue makeBoolean(bool value);
    JSValue makeNumber(double value);
    JSValue makeString(const QString &value);
    JSValue makeObject();
    JSValue makeArray(const QList<JSValue> &elements = {});
    /// An invalid QDateTime gives an invalid Date.
    JSValue makeDate(const QDateTime &value);
    JSValue makeError(const QString &message);
    JSValue makeTypeError(const QString &message);
    /// JSON.parse of the text; the empty value when it is not JSON.
    JSValue makeFromJSON(const QString &json);
    /// The native value as a script value (the table in JSValue.h read backwards): invalid -> undefined,
    /// nullptr -> null, bool -> boolean, numbers -> number, QString and QUrl -> string, QByteArray ->
    /// Uint8Array (a copy), QDateTime -> Date, QStringList and QVariantList -> Array, QVariantMap and
    /// QVariantHash -> object, a JSValue -> itself (an object of another context is refused); other types
    /// with a string conversion -> string, else undefined.
    JSValue makeValue(const QVariant &value);
    /// A function object (prototype Function.prototype, own "name") that runs the native function.
    JSValue makeFunction(const QString &name, JSNativeFunction function);
    /// new Promise() with its settling functions.
    JSDeferredPromise makeDeferredPromise();
    /// A Uint8Array over one copy of the bytes (the engine owns the copy; empty data gives length 0).
    JSValue makeUint8Array(const QByteArray &data);
    /// A typed array (or, for JSTypedArrayKind::ArrayBuffer, an ArrayBuffer) over native bytes without a
    /// copy; release runs once when the engine is done with them, on the finalizing thread: it may only
    /// drop references (or queue work). Empty with release run at once when the engine refuses.
    JSValue makeTypedArrayNoCopy(JSTypedArrayKind kind, void *bytes, std::size_t byteLength,
                                 std::function<void()> release);

    /// The wrapper of the native object in this context: the same object for the same native object
    /// while the wrapper lives, a new one after it was collected. Null object gives null.
    JSValue wrapperForObject(const std::shared_ptr<void> &object, const JSNativeClassPtr &nativeClass);
    /// The class's constructor in this context (made once per context); without a native constructor
    /// "new" throws "Illegal constructor", and "instanceof" still works.
    JSValue constructorForClass(const JSNativeClassPtr &nativeClass);
    /// The class's prototype in this context (made once per context).
    JSValue prototypeForClass(const JSNativeClassPtr &nativeClass);

    /// The Promise constructor the context was made with.
    JSValue promiseConstructor();

    struct Impl;
    /// For the layer's own files only.
    Impl &impl() const { return *d; }
    const OpaqueJSContext *contextRef() const;

private:
    explicit JSContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
    friend struct JSEngineAccess;
};

} // namespace platform
