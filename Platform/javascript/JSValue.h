#pragma once

// A script value together with the context it belongs to (see JSVirtualMachine.h for the layer's rules).
//
// Conversion to native values (toVariant):
//   undefined -> invalid QVariant          null -> QVariant holding nullptr (QMetaType::Nullptr)
//   boolean   -> bool (never a number)     number -> double
//   string    -> QString                   Date -> QDateTime in UTC (invalid for an invalid date)
//   Array     -> QVariantList              typed array, ArrayBuffer -> QByteArray (a copy)
//   object    -> QVariantMap of its enumerable string-keyed properties; members whose value is undefined,
//                a function or a symbol are left out
//   function, symbol, bigint -> invalid QVariant
// An object met again on its own path (a cycle) and anything nested deeper than kMaxConversionDepth
// converts to an invalid QVariant. JSContext::makeValue is the way back.

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

struct OpaqueJSValue;

namespace platform {

class JSContext;
class JSNativeClass;
using JSContextPtr = std::shared_ptr<JSContext>;
using JSNativeClassPtr = std::shared_ptr<const JSNativeClass>;

/// Levels of nesting that conversions follow before they give up on a value.
constexpr int kMaxConversionDepth = 64;

enum class JSPropertyAttribute : unsigned {
    None = 0,
    ReadOnly = 1u << 1,
    DontEnum = 1u << 2,
    DontDelete = 1u << 3,
};
Q_DECLARE_FLAGS(JSPropertyAttributes, JSPropertyAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(JSPropertyAttributes)

enum class JSTypedArrayKind {
    None,
    Int8,
    Int16,
    Int32,
    Uint8,
    Uint8Clamped,
    Uint16,
    Uint32,
    Float32,
    Float64,
    BigInt64,
    BigUint64,
    ArrayBuffer,
};

class JSValue {
public:
    /// The empty value: no value at all (not undefined). Calls on it do nothing and answer as for
    /// undefined.
    JSValue();
    JSValue(const JSValue &other);
    JSValue(JSValue &&other) noexcept;
    JSValue &operator=(const JSValue &other);
    JSValue &operator=(JSValue &&other) noexcept;
    ~JSValue();

    bool isEmpty() const { return m_ref == nullptr; }
    const JSContextPtr &context() const { return m_context; }

    bool isUndefined() const; ///< also true for the empty value
    bool isNull() const;
    bool isUndefinedOrNull() const { return isUndefined() || isNull(); }
    bool isBoolean() const;
    bool isNumber() const;
    bool isString() const;
    bool isSymbol() const;
    bool isObject() const;
    bool isArray() const;
    bool isDate() const;
    bool isFunction() const;
    bool isConstructor() const;
    /// An instance of the Promise constructor its context had when it was made (scripts replacing
    /// globalThis.Promise do not change the answer).
    bool isPromise() const;
    bool isInstanceOf(const JSValue &constructor) const;
    bool isStrictEqual(const JSValue &other) const;
    /// The result of "typeof".
    QString typeOf() const;

    /// ToBoolean.
    bool toBool() const;
    /// ToNumber; NaN when it throws (the exception is in the slot).
    double toDouble() const;
    qint32 toInt32() const;
    qint64 toInt64() const;
    /// ToString; a null QString when it throws (the exception is in the slot) or for the empty value.
    QString toString() const;
    /// A Date as UTC; invalid for anything else.
    QDateTime toDateTime() const;
    /// See the table at the top of this file.
    QVariant toVariant() const;
    /// toVariant() of an object that converts to a map; empty otherwise.
    QVariantMap toVariantMap() const;
    /// toVariant() of an array; empty otherwise.
    QVariantList toVariantList() const;
    /// JSON.stringify with the indent (0 for none); a null QString when the value has no JSON form.
    QString toJSON(unsigned indent = 0) const;

    /// Property access converts a primitive to its object first; a throwing getter leaves its
    /// exception in the slot and gives undefined.
    JSValue property(const QString &name) const;
    bool setProperty(const QString &name, const JSValue &value,
                     JSPropertyAttributes attributes = JSPropertyAttribute::None) const;
    bool setProperty(const QString &name, const QVariant &value) const;
    bool hasProperty(const QString &name) const;
    bool deleteProperty(const QString &name) const;
    JSValue propertyAtIndex(unsigned index) const;
    bool setPropertyAtIndex(unsigned index, const JSValue &value) const;
    /// The enumerable string-keyed properties, own and inherited (the for-in order).
    QStringList propertyNames() const;
    /// Object.keys: the own enumerable string keys.
    QStringList ownKeys() const;

    /// Calls the value with undefined as this. A non-function sets a TypeError in the slot. Arguments
    /// of another context are refused (see JSVirtualMachine.h). Undefined when the call throws.
    JSValue call(const QList<JSValue> &arguments = {}) const;
    JSValue callWithThis(const JSValue &thisValue, const QList<JSValue> &arguments = {}) const;
    /// call() with each argument converted by JSContext::makeValue.
    JSValue callWithVariants(const QVariantList &arguments) const;
    /// "new value(...arguments)".
    JSValue construct(const QList<JSValue> &arguments = {}) const;
    /// this.name(...arguments).
    JSValue invokeMethod(const QString &name, const QList<JSValue> &arguments = {}) const;

    /// The kind of typed array or ArrayBuffer the value is, None otherwise.
    JSTypedArrayKind typedArrayKind() const;
    /// The bytes of a typed array or ArrayBuffer without a copy: byteLength bytes from the view's
    /// byteOffset. The data aliases the engine's buffer: it is valid only while the array is alive and
    /// must not outlive the native call that asked for it (copy it to keep it). Null otherwise.
    QByteArray typedArrayBytes() const;

    /// The native object behind a wrapper of the class (JSContext::wrapperForObject or a constructor),
    /// null for anything else.
    std::shared_ptr<void> nativeObject(const JSNativeClassPtr &nativeClass) const;
    template <typename T> std::shared_ptr<T> nativeObject(const JSNativeClassPtr &nativeClass) const
    {
        return std::static_pointer_cast<T>(nativeObject(nativeClass));
    }

    /// The engine's handle; for the layer's own files only.
    const OpaqueJSValue *valueRef() const { return m_ref; }

private:
    friend struct JSEngineAccess;
    JSValue(JSContextPtr context, const OpaqueJSValue *ref);

    JSContextPtr m_context;
    const OpaqueJSValue *m_ref = nullptr;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::JSValue)
