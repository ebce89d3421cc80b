/*
 * Pairs an engine value with the context it belongs to and carries out operations on it through
 * JavaScriptCore's C API. A held reference stays protected from the collector, and the context
 * pointer beside it keeps alive the engine context that the matching unprotect needs. Where an
 * exception is reported, it goes into the context's slot and the caller gets undefined, false, NaN
 * or a null text; success leaves the slot alone, so a caller who tests it should start from an
 * empty one. Values passed as arguments or stored into properties go through refForContext first,
 * which settles what may cross between contexts. Conversion to QVariant is done by a separate
 * recursive converter that can be stopped by the machine's termination check.
 */
#include "Platform/javascript/JSValue.h"

#include "Platform/javascript/JSEngineInternal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace platform {

using jsengine::ProtectedRef;
using jsengine::StringHolder;

namespace {

// Types outside the list, including the engine's "none" for ordinary objects, become None, which
// the callers read as "holds no bytes".
JSTypedArrayKind kindOf(JSTypedArrayType type)
{
    switch (type) {
    case kJSTypedArrayTypeInt8Array:
        return JSTypedArrayKind::Int8;
    case kJSTypedArrayTypeInt16Array:
        return JSTypedArrayKind::Int16;
    case kJSTypedArrayTypeInt32Array:
        return JSTypedArrayKind::Int32;
    case kJSTypedArrayTypeUint8Array:
        return JSTypedArrayKind::Uint8;
    case kJSTypedArrayTypeUint8ClampedArray:
        return JSTypedArrayKind::Uint8Clamped;
    case kJSTypedArrayTypeUint16Array:
        return JSTypedArrayKind::Uint16;
    case kJSTypedArrayTypeUint32Array:
        return JSTypedArrayKind::Uint32;
    case kJSTypedArrayTypeFloat32Array:
        return JSTypedArrayKind::Float32;
    case kJSTypedArrayTypeFloat64Array:
        return JSTypedArrayKind::Float64;
    case kJSTypedArrayTypeBigInt64Array:
        return JSTypedArrayKind::BigInt64;
    case kJSTypedArrayTypeBigUint64Array:
        return JSTypedArrayKind::BigUint64;
    case kJSTypedArrayTypeArrayBuffer:
        return JSTypedArrayKind::ArrayBuffer;
    default:
        return JSTypedArrayKind::None;
    }
}

// The bytes of a typed array or ArrayBuffer as a view; the engine hands out the start of the whole buffer,
// so a sub-view adds its own offset.
QByteArray bytesView(JSContextRef ctx, JSObjectRef object, JSTypedArrayKind kind)
{
    // A null QByteArray means "no bytes here", as opposed to the empty but non-null one returned
    // below for a buffer of length 0.
    if (kind == JSTypedArrayKind::None)
        return QByteArray();
    char *base = nullptr;
    std::size_t length = 0;
    if (kind == JSTypedArrayKind::ArrayBuffer) {
        base = static_cast<char *>(JSObjectGetArrayBufferBytesPtr(ctx, object, nullptr));
        length = JSObjectGetArrayBufferByteLength(ctx, object, nullptr);
    } else {
        base = static_cast<char *>(JSObjectGetTypedArrayBytesPtr(ctx, object, nullptr));
        length = JSObjectGetTypedArrayByteLength(ctx, object, nullptr);
        // The offset is added to a real pointer only. For a Uint8Array that starts at byte 16 of
        // its buffer, the view begins at base + 16 and spans the array's own length, not the
        // buffer's.
        if (base)
            base += JSObjectGetTypedArrayByteOffset(ctx, object, nullptr);
    }
    // The engine may give no pointer for an empty buffer, which still counts as bytes; no pointer
    // with a non-zero length is a failure and gives the null array.
    if (!base)
        return length == 0 ? QByteArray("") : QByteArray();
    // No copy is made: the result points into the engine's memory and is valid only while that
    // buffer lives. Whoever keeps the bytes longer has to copy them.
    return QByteArray::fromRawData(base, static_cast<qsizetype>(length));
}

// Converts one value and what it contains, depth first. An instance serves a single conversion,
// since the path, the time of the last check and the ended flag all belong to that run.
class VariantConverter {
public:
    VariantConverter(JSContextRef ctx, JSVirtualMachine *machine) : m_ctx(ctx), m_machine(machine) {}

    // Null becomes a QVariant holding nullptr and so stays distinct from undefined, which becomes
    // an invalid one. Symbols and big integers have no counterpart here and come out invalid as
    // well.
    QVariant convert(JSValueRef value, int depth)
    {
        switch (JSValueGetType(m_ctx, value)) {
        case kJSTypeUndefined:
            return QVariant();
        case kJSTypeNull:
            return QVariant::fromValue(nullptr);
        case kJSTypeBoolean:
            return QVariant(JSValueToBoolean(m_ctx, value));
        case kJSTypeNumber:
            // The exception argument can be null because the value is already a number and
            // converting it runs no script.
            return QVariant(JSValueToNumber(m_ctx, value, nullptr));
        case kJSTypeString:
            return QVariant(jsengine::valueToQString(m_ctx, value, nullptr));
        case kJSTypeObject:
            return convertObject(JSValueToObject(m_ctx, value, nullptr), depth);
        default:
            return QVariant();
        }
    }

private:
    QVariant convertObject(JSObjectRef object, int depth)
    {
        // The outermost value has depth 0. An object at the limit becomes an invalid QVariant,
        // while primitives at that depth still convert, as they never get here.
        if (!object || depth >= kMaxConversionDepth)
            return QVariant();
        // Only ancestors are on the path, so sharing is not mistaken for a cycle: [x, x] converts
        // x twice, whereas an object whose member "self" is the object itself gets an invalid
        // QVariant under "self".
        if (std::find(m_path.begin(), m_path.end(), object) != m_path.end())
            return QVariant();
        if (JSObjectIsFunction(m_ctx, object))
            return QVariant();
        // Dates and binary data are leaves: they return before the object is put on the path, so
        // they need no matching pop.
        if (JSValueIsDate(m_ctx, object))
            return dateOf(object);
        const JSTypedArrayKind kind = kindOf(JSValueGetTypedArrayType(m_ctx, object, nullptr));
        if (kind != JSTypedArrayKind::None) {
            const QByteArray view = bytesView(m_ctx, object, kind);
            // A deep copy, because the QVariant may outlive the script buffer that the view points
            // into.
            return QVariant(QByteArray(view.constData(), view.size()));
        }

        // From here to the pop below there is no return, only breaks out of the loops; an early
        // return would leave the object on the path and make a later sibling look like a cycle.
        m_path.push_back(object);
        QVariant result;
        if (JSValueIsArray(m_ctx, object)) {
            StringHolder lengthName(QStringLiteral("length"));
            JSValueRef lengthException = nullptr;
            const JSValueRef lengthValue =
                JSObjectGetProperty(m_ctx, object, lengthName.get(), &lengthException);
            // If the check ended the conversion during the length read, 0 keeps the loop from
            // starting.
            const double length = ended(lengthException) ? 0 : JSValueToNumber(m_ctx, lengthValue, nullptr);
            // NaN, infinite, zero and negative lengths all give an empty list; the test comes
            // before the cast because converting such doubles to unsigned is not defined in
            // general.
            const unsigned count = std::isfinite(length) && length > 0 ? static_cast<unsigned>(length) : 0;
            QVariantList list;
            for (unsigned i = 0; i < count && !ended(nullptr); ++i) {
                JSValueRef exception = nullptr;
                JSValueRef element = JSObjectGetPropertyAtIndex(m_ctx, object, i, &exception);
                if (ended(exception))
                    break;
                // Values without a counterpart are appended as invalid QVariants rather than
                // skipped, so that list positions keep matching the script's indexes.
                list.append(convert(element, depth + 1));
            }
            result = list;
        } else {
            // QVariantMap sorts by key, so the script's property order is not kept.
            QVariantMap map;
            // A proxy's ownKeys trap runs here, and the engine gives no exception back for it.
            JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(m_ctx, object);
            // Called for its effect: the answer stays in m_ended, which the loop condition and the
            // final return read.
            ended(nullptr);
            const std::size_t count = JSPropertyNameArrayGetCount(names);
            for (std::size_t i = 0; i < count && !ended(nullptr); ++i) {
                JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
                JSValueRef exception = nullptr;
                JSValueRef member = JSObjectGetProperty(m_ctx, object, name, &exception);
                if (ended(exception))
                    break;
                // Undefined and symbol members leave no key at all, unlike array elements, which
                // keep their place. A null member does get its key, with a QVariant holding
                // nullptr.
                if (!member || JSValueIsUndefined(m_ctx, member) || JSValueIsSymbol(m_ctx, member))
                    continue;
                // Functions are dropped here, before convert, since convert would return an
                // invalid QVariant and the key would then appear in the map.
                if (JSValueIsObject(m_ctx, member) &&
                    JSObjectIsFunction(m_ctx, JSValueToObject(m_ctx, member, nullptr)))
                    continue;
                map.insert(jsengine::toQString(name), convert(member, depth + 1));
            }
            // Reached after a break too, so the name array is released on each path.
            JSPropertyNameArrayRelease(names);
            result = map;
        }
        m_path.pop_back();
        // A conversion the termination check ended gives nothing rather than a part of the value.
        return m_ended ? QVariant() : result;
    }

    // Whether the termination check ended the conversion: asked after a member read threw (the end
    // arrives as an exception) and every kCheckInterval between reads, since each read enters the machine
    // anew and the engine asks only within one long entry (many short getters would never be asked about).
    bool ended(JSValueRef exception)
    {
        static constexpr std::chrono::milliseconds kCheckInterval{50};
        // Once true the answer stays true and the machine is not asked again, so all levels of the
        // recursion unwind. Without a machine the conversion never ends early.
        if (m_ended || !m_machine)
            return m_ended;
        const auto now = std::chrono::steady_clock::now();
        // With 1000 getters of about 1 ms each, the machine is asked roughly every 50 reads, about
        // 20 times in all, instead of once per read.
        if (exception || now - m_lastCheck >= kCheckInterval) {
            m_lastCheck = now;
            m_ended = m_machine->shouldTerminateNow();
        }
        return m_ended;
    }

    QVariant dateOf(JSObjectRef date)
    {
        // The number is milliseconds since the epoch. An invalid Date gives NaN, which must not
        // reach the integer cast; it becomes a QVariant holding an invalid QDateTime, so the type
        // still shows that it was a date.
        const double time = JSValueToNumber(m_ctx, date, nullptr);
        if (!std::isfinite(time))
            return QVariant(QDateTime());
        return QVariant(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(time), Qt::UTC));
    }

    JSContextRef m_ctx;
    // Not owned: toVariant uses the converter as a temporary, while the JSValue being converted
    // holds the context and, through it, the machine.
    JSVirtualMachine *m_machine;
    // Starts at construction, so a conversion shorter than the interval asks the machine only if a
    // member read throws.
    std::chrono::steady_clock::time_point m_lastCheck = std::chrono::steady_clock::now();
    bool m_ended = false;
    // The objects being converted, outermost first: meeting one again is a cycle.
    std::vector<JSObjectRef> m_path;
};

} // namespace

// The empty value: no context and no reference. It is distinct from a script's undefined, although
// isUndefined accepts both.
JSValue::JSValue() = default;

// Sets up the rule the other methods rely on: a non-null m_ref implies a non-null m_context and
// one protection owned by this object. If either argument is null, the value is empty.
JSValue::JSValue(JSContextPtr context, const OpaqueJSValue *ref) : m_context(std::move(context)), m_ref(ref)
{
    if (m_ref && m_context)
        JSValueProtect(m_context->contextRef(), m_ref);
    else
        m_ref = nullptr;
}

// The engine counts protections, so each copy takes its own and gives back its own.
JSValue::JSValue(const JSValue &other) : m_context(other.m_context), m_ref(other.m_ref)
{
    if (m_ref)
        JSValueProtect(m_context->contextRef(), m_ref);
}

// The protection moves along with the reference, with no engine call; the source is left empty and
// its destructor does nothing.
JSValue::JSValue(JSValue &&other) noexcept
    : m_context(std::move(other.m_context)), m_ref(std::exchange(other.m_ref, nullptr))
{}

JSValue &JSValue::operator=(const JSValue &other)
{
    if (this != &other) {
        // The copy protects the new value before the old one is let go, and the move then hands
        // that protection over.
        JSValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JSValue &JSValue::operator=(JSValue &&other) noexcept
{
    if (this != &other) {
        // Must come before m_context is replaced: the old reference belongs to the old context,
        // and the assignment may drop the last hold on it.
        if (m_ref)
            JSValueUnprotect(m_context->contextRef(), m_ref);
        m_context = std::move(other.m_context);
        m_ref = std::exchange(other.m_ref, nullptr);
    }
    return *this;
}

JSValue::~JSValue()
{
    // Members are destroyed after this body, so the context is still there for the unprotect even
    // when this value is its last holder.
    if (m_ref)
        JSValueUnprotect(m_context->contextRef(), m_ref);
}

bool JSValue::isUndefined() const
{
    // The empty value counts as undefined here; the other type tests return false for it.
    return !m_ref || JSValueIsUndefined(m_context->contextRef(), m_ref);
}

bool JSValue::isNull() const
{
    return m_ref && JSValueIsNull(m_context->contextRef(), m_ref);
}

bool JSValue::isBoolean() const
{
    return m_ref && JSValueIsBoolean(m_context->contextRef(), m_ref);
}

bool JSValue::isNumber() const
{
    return m_ref && JSValueIsNumber(m_context->contextRef(), m_ref);
}

bool JSValue::isString() const
{
    return m_ref && JSValueIsString(m_context->contextRef(), m_ref);
}

bool JSValue::isSymbol() const
{
    return m_ref && JSValueIsSymbol(m_context->contextRef(), m_ref);
}

bool JSValue::isObject() const
{
    return m_ref && JSValueIsObject(m_context->contextRef(), m_ref);
}

bool JSValue::isArray() const
{
    return m_ref && JSValueIsArray(m_context->contextRef(), m_ref);
}

bool JSValue::isDate() const
{
    return m_ref && JSValueIsDate(m_context->contextRef(), m_ref);
}

bool JSValue::isFunction() const
{
    // Calling JSValueToObject on something already known to be an object returns that object and
    // cannot throw, so no exception is collected. The same holds wherever isObject has been
    // checked first.
    return isObject() && JSObjectIsFunction(m_context->contextRef(),
                                            JSValueToObject(m_context->contextRef(), m_ref, nullptr));
}

bool JSValue::isConstructor() const
{
    return isObject() && JSObjectIsConstructor(m_context->contextRef(),
                                               JSValueToObject(m_context->contextRef(), m_ref, nullptr));
}

bool JSValue::isPromise() const
{
    // The constructor is the one captured when the context was set up, so a script that replaces
    // the global Promise does not change the answer. A plain object with a "then" method is not a
    // promise here.
    if (!isObject() || !m_context->impl().promiseConstructor)
        return false;
    return JSValueIsInstanceOfConstructor(m_context->contextRef(), m_ref,
                                          m_context->impl().promiseConstructor.object(), nullptr);
}

bool JSValue::isInstanceOf(const JSValue &constructor) const
{
    // A constructor from another context gives false without asking the engine, even for a similar
    // class there.
    if (!m_ref || !constructor.isObject() || constructor.m_context != m_context)
        return false;
    // The test can run script, through a Symbol.hasInstance method for example, so it may throw;
    // the exception is then kept in the slot.
    JSValueRef exception = nullptr;
    const bool result = JSValueIsInstanceOfConstructor(
        m_context->contextRef(), m_ref, JSValueToObject(m_context->contextRef(), constructor.m_ref, nullptr),
        &exception);
    if (exception)
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
    return result;
}

bool JSValue::isStrictEqual(const JSValue &other) const
{
    // Two empty values are equal, but an empty value and a script's undefined are not, although
    // isUndefined is true for both.
    if (isEmpty() || other.isEmpty())
        return isEmpty() == other.isEmpty();
    if (m_context != other.m_context) {
        // Primitives compare across contexts; objects of different contexts are never the same.
        if (isObject() || other.isObject())
            return false;
        return JSValueIsStrictEqual(m_context->contextRef(), m_ref,
                                    jsengine::refForContext(other, *m_context));
    }
    // Script rules apply: NaN is not equal to itself, and +0 equals -0.
    return JSValueIsStrictEqual(m_context->contextRef(), m_ref, other.m_ref);
}

QString JSValue::typeOf() const
{
    if (!m_ref)
        return QStringLiteral("undefined");
    switch (JSValueGetType(m_context->contextRef(), m_ref)) {
    case kJSTypeUndefined:
        return QStringLiteral("undefined");
    case kJSTypeNull:
        // Null reports "object", as typeof does in script; use isNull to tell them apart.
        return QStringLiteral("object");
    case kJSTypeBoolean:
        return QStringLiteral("boolean");
    case kJSTypeNumber:
        return QStringLiteral("number");
    case kJSTypeString:
        return QStringLiteral("string");
    case kJSTypeSymbol:
        return QStringLiteral("symbol");
    case kJSTypeBigInt:
        return QStringLiteral("bigint");
    case kJSTypeObject:
        return isFunction() ? QStringLiteral("function") : QStringLiteral("object");
    }
    return QStringLiteral("undefined");
}

bool JSValue::toBool() const
{
    // Truthiness as in script: 0, NaN, null, undefined and the empty string are false, and so is
    // the empty value. An object such as an empty array is true.
    return m_ref && JSValueToBoolean(m_context->contextRef(), m_ref);
}

double JSValue::toDouble() const
{
    if (!m_ref)
        return std::nan("");
    JSValueRef exception = nullptr;
    // For an object this may call its valueOf or toString, so script can run and throw. NaN alone
    // does not prove a failure, since undefined converts to NaN as well; the slot tells the two
    // apart.
    const double number = JSValueToNumber(m_context->contextRef(), m_ref, &exception);
    if (exception) {
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
        return std::nan("");
    }
    return number;
}

qint32 JSValue::toInt32() const
{
    const double number = toDouble();
    if (!std::isfinite(number))
        return 0;
    // ToInt32: modulo 2^32, then into the signed range.
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    // A negative remainder is moved up by 2^32 before the unsigned cast. -1 becomes 4294967295 and
    // then -1 again; 2147483648 becomes -2147483648; 4294967301 has the remainder 5 and gives 5.
    const auto unsignedValue =
        static_cast<quint32>(static_cast<qint64>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
    return static_cast<qint32>(unsignedValue);
}

qint64 JSValue::toInt64() const
{
    const double number = toDouble();
    // NaN and both infinities give 0; only finite numbers are clamped to the limits below.
    if (!std::isfinite(number))
        return 0;
    // As a double this literal is rounded up to 2^63, the first value that no longer fits. The
    // limits are tested before the cast because casting an out-of-range double is undefined.
    if (number >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number);
}

QString JSValue::toString() const
{
    // A null QString stands for "no value" or "conversion threw"; a script's empty string comes
    // back empty but not null.
    if (!m_ref)
        return QString();
    JSValueRef exception = nullptr;
    QString text = jsengine::valueToQString(m_context->contextRef(), m_ref, &exception);
    if (exception) {
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
        return QString();
    }
    return text;
}

QDateTime JSValue::toDateTime() const
{
    if (!isDate())
        return QDateTime();
    const double time = JSValueToNumber(m_context->contextRef(), m_ref, nullptr);
    // An invalid Date has a NaN time and gives an invalid QDateTime, the same result as a value
    // that is no Date.
    if (!std::isfinite(time))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(time), Qt::UTC);
}

QVariant JSValue::toVariant() const
{
    if (!m_ref)
        return QVariant();
    // Exceptions thrown by getters during the conversion are not written to the slot by the
    // converter, unlike those of property().
    return VariantConverter(m_context->contextRef(), m_context->virtualMachine().get()).convert(m_ref, 0);
}

QVariantMap JSValue::toVariantMap() const
{
    if (!isObject() || isArray())
        return QVariantMap();
    const QVariant value = toVariant();
    // Functions, dates and typed arrays are objects too but convert to other types, and an ended
    // conversion gives an invalid QVariant; all of these yield an empty map.
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantList JSValue::toVariantList() const
{
    if (!isArray())
        return QVariantList();
    // An ended conversion is an invalid QVariant, whose toList() is an empty list, so the caller
    // never sees part of the array.
    return toVariant().toList();
}

QString JSValue::toJSON(unsigned indent) const
{
    if (!m_ref)
        return QString();
    JSValueRef exception = nullptr;
    JSStringRef json = JSValueCreateJSONString(m_context->contextRef(), m_ref, indent, &exception);
    if (exception) {
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
        return QString();
    }
    // Takes over the engine string and releases it. If the engine gave no string without throwing,
    // the result is a null QString.
    return jsengine::adoptQString(json);
}

namespace {

// The object a property access works on: the value itself, or its wrapper object for a primitive; null
// (with a TypeError in the slot) for undefined and null.
JSObjectRef objectForAccess(const JSContextPtr &context, JSValueRef value)
{
    JSContextRef ctx = context->contextRef();
    JSValueRef exception = nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, &exception);
    if (exception)
        context->impl().exception = ProtectedRef(ctx, exception);
    return object;
}

} // namespace

JSValue JSValue::property(const QString &name) const
{
    // The empty value has no context to report an error in, so the result is empty as well and no
    // exception is set.
    if (!m_ref)
        return JSValue();
    // Primitives work through their wrapper object, so "length" can be read from a string.
    // Undefined and null leave a TypeError in the slot.
    JSObjectRef object = objectForAccess(m_context, m_ref);
    if (!object)
        return m_context->undefinedValue();
    StringHolder key(name);
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectGetProperty(m_context->contextRef(), object, key.get(), &exception);
    if (exception) {
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
        return m_context->undefinedValue();
    }
    return JSEngineAccess::value(m_context, result);
}

bool JSValue::setProperty(const QString &name, const JSValue &value, JSPropertyAttributes attributes) const
{
    // Stricter than reading: a primitive is refused with false and no exception, since a property
    // set on its temporary wrapper object would be lost.
    if (!isObject())
        return false;
    JSObjectRef object = objectForAccess(m_context, m_ref);
    if (!object)
        return false;
    StringHolder key(name);
    JSValueRef exception = nullptr;
    // An object of another context is stored as undefined, because refForContext refuses it, and
    // the call still returns true. True means that nothing was thrown.
    JSObjectSetProperty(m_context->contextRef(), object, key.get(),
                        jsengine::refForContext(value, *m_context),
                        static_cast<JSPropertyAttributes::Int>(attributes), &exception);
    if (exception) {
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
        return false;
    }
    return true;
}

bool JSValue::setProperty(const QString &name, const QVariant &value) const
{
    if (!isObject())
        return false;
    return setProperty(name, m_context->makeValue(value));
}

bool JSValue::hasProperty(const QString &name) const
{
    if (!isObject())
        return false;
    StringHolder key(name);
    // This engine call has no way to hand back an exception, so the slot is never changed here.
    return JSObjectHasProperty(m_context->contextRef(),
                               JSValueToObject(m_context->contextRef(), m_ref, nullptr), key.get());
}

bool JSValue::deleteProperty(const QString &name) const
{
    if (!isObject())
        return false;
    StringHolder key(name);
    JSValueRef exception = nullptr;
    const bool deleted = JSObjectDeleteProperty(m_context->contextRef(),
                                                JSValueToObject(m_context->contextRef(), m_ref, nullptr),
                                                key.get(), &exception);
    if (exception)
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
    // False without an exception means the engine declined the deletion, as it does for a
    // non-configurable property.
    return deleted && !exception;
}

JSValue JSValue::propertyAtIndex(unsigned index) const
{
    if (!m_ref)
        return JSValue();
    // As with property(), a primitive is read through its wrapper object: index 1 of the string
    // "abc" gives "b".
    JSObjectRef object = objectForAccess(m_context, m_ref);
    if (!object)
        return m_context->undefinedValue();
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectGetPropertyAtIndex(m_context->contextRef(), object, index, &exception);
    if (exception) {
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
        return m_context->undefinedValue();
    }
    return JSEngineAccess::value(m_context, result);
}

bool JSValue::setPropertyAtIndex(unsigned index, const JSValue &value) const
{
    if (!isObject())
        return false;
    JSValueRef exception = nullptr;
    JSObjectSetPropertyAtIndex(m_context->contextRef(),
                               JSValueToObject(m_context->contextRef(), m_ref, nullptr), index,
                               jsengine::refForContext(value, *m_context), &exception);
    if (exception) {
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
        return false;
    }
    return true;
}

QStringList JSValue::propertyNames() const
{
    if (!isObject())
        return QStringList();
    QStringList result;
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(
        m_context->contextRef(), JSValueToObject(m_context->contextRef(), m_ref, nullptr));
    const std::size_t count = JSPropertyNameArrayGetCount(names);
    result.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
        result.append(jsengine::toQString(JSPropertyNameArrayGetNameAtIndex(names, i)));
    JSPropertyNameArrayRelease(names);
    return result;
}

QStringList JSValue::ownKeys() const
{
    // Uses the Object.keys captured with the context, so a script that overwrites it does not
    // affect the result: own, enumerable, string-keyed properties.
    if (!isObject() || !m_context->impl().objectKeys)
        return QStringList();
    JSValueRef argument = m_ref;
    // No exception is collected: if a proxy's trap throws, the caller gets an empty list and the
    // slot stays as it was.
    JSValueRef keys = JSObjectCallAsFunction(m_context->contextRef(), m_context->impl().objectKeys.object(),
                                             nullptr, 1, &argument, nullptr);
    QStringList result;
    if (!keys || !JSValueIsArray(m_context->contextRef(), keys))
        return result;
    const QVariantList list = JSEngineAccess::value(m_context, keys).toVariantList();
    for (const QVariant &key : list)
        result.append(key.toString());
    return result;
}

namespace {

// Engine values of the arguments in the callee's context. Copies made for primitives of other contexts
// are protected here, since the vector itself is invisible to the collector.
struct ArgumentRefs {
    ArgumentRefs(const QList<JSValue> &arguments, JSContext &target)
    {
        refs.reserve(static_cast<std::size_t>(arguments.size()));
        for (const JSValue &argument : arguments) {
            JSValueRef ref = jsengine::refForContext(argument, target);
            // Values of the target context keep their reference and are protected by the caller's
            // list. A different reference means a fresh primitive or undefined, which nothing else
            // holds.
            if (ref != argument.valueRef())
                copies.emplace_back(target.contextRef(), ref);
            refs.push_back(ref);
        }
    }
    std::vector<JSValueRef> refs;
    // Has to live until the engine call returns, so the callers keep the whole struct in a local
    // variable across the call.
    std::vector<ProtectedRef> copies;
};

} // namespace

JSValue JSValue::call(const QList<JSValue> &arguments) const
{
    // The empty "this" ends up as a null object, for which the engine uses the global object.
    return callWithThis(JSValue(), arguments);
}

JSValue JSValue::callWithThis(const JSValue &thisValue, const QList<JSValue> &arguments) const
{
    if (!m_ref)
        return JSValue();
    // Calling a non-function fails as it would in script, with a TypeError in the slot, although
    // the engine is never entered.
    if (!isFunction()) {
        m_context->throwTypeError(QStringLiteral("Value is not a function"));
        return m_context->undefinedValue();
    }
    JSObjectRef function = JSValueToObject(m_context->contextRef(), m_ref, nullptr);
    JSObjectRef thisObject = nullptr;
    if (!thisValue.isEmpty()) {
        JSValueRef thisRef = jsengine::refForContext(thisValue, *m_context);
        // Only an object is passed on as "this". A primitive, or an object of another context,
        // which refForContext has turned into undefined, leaves it null.
        if (JSValueIsObject(m_context->contextRef(), thisRef))
            thisObject = JSValueToObject(m_context->contextRef(), thisRef, nullptr);
    }
    ArgumentRefs refs(arguments, *m_context);
    JSValueRef exception = nullptr;
    JSValueRef result =
        JSObjectCallAsFunction(m_context->contextRef(), function, thisObject, refs.refs.size(),
                               refs.refs.empty() ? nullptr : refs.refs.data(), &exception);
    if (exception) {
        // The new exception replaces whatever the slot held. A successful call does not clear the
        // slot, so an older exception would still be there afterwards.
        m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
        return m_context->undefinedValue();
    }
    return JSEngineAccess::value(m_context, result ? result : JSValueMakeUndefined(m_context->contextRef()));
}

JSValue JSValue::callWithVariants(const QVariantList &arguments) const
{
    if (!m_ref)
        return JSValue();
    QList<JSValue> values;
    values.reserve(arguments.size());
    for (const QVariant &argument : arguments)
        values.append(m_context->makeValue(argument));
    return call(values);
}

JSValue JSValue::construct(const QList<JSValue> &arguments) const
{
    if (!m_ref)
        return JSValue();
    if (!isConstructor()) {
        m_context->throwTypeError(QStringLiteral("Value is not a constructor"));
        return m_context->undefinedValue();
    }
    ArgumentRefs refs(arguments, *m_context);
    JSValueRef exception = nullptr;
    JSObjectRef result = JSObjectCallAsConstructor(
        m_context->contextRef(), JSValueToObject(m_context->contextRef(), m_ref, nullptr), refs.refs.size(),
        refs.refs.empty() ? nullptr : refs.refs.data(), &exception);
    // A missing result without an exception is treated as a failure too, but then the slot says
    // nothing about it.
    if (exception || !result) {
        if (exception)
            m_context->impl().exception = ProtectedRef(m_context->contextRef(), exception);
        return m_context->undefinedValue();
    }
    return JSEngineAccess::value(m_context, result);
}

JSValue JSValue::invokeMethod(const QString &name, const QList<JSValue> &arguments) const
{
    JSValue method = property(name);
    // property() returns the empty value for an empty receiver; a missing member comes back as
    // undefined and is caught by the function test below.
    if (method.isEmpty())
        return JSValue();
    if (!method.isFunction()) {
        m_context->throwTypeError(QStringLiteral("%1 is not a function").arg(name));
        return m_context->undefinedValue();
    }
    return method.callWithThis(*this, arguments);
}

JSTypedArrayKind JSValue::typedArrayKind() const
{
    if (!isObject())
        return JSTypedArrayKind::None;
    return kindOf(JSValueGetTypedArrayType(m_context->contextRef(), m_ref, nullptr));
}

QByteArray JSValue::typedArrayBytes() const
{
    const JSTypedArrayKind kind = typedArrayKind();
    if (kind == JSTypedArrayKind::None)
        return QByteArray();
    // The bytes are a view into script memory, not a copy: keep this value alive while using them,
    // and expect to see later writes by scripts.
    return bytesView(m_context->contextRef(), JSValueToObject(m_context->contextRef(), m_ref, nullptr), kind);
}

std::shared_ptr<void> JSValue::nativeObject(const JSNativeClassPtr &nativeClass) const
{
    // The class test has to come before the cast: other objects carry private data of other types,
    // such as the global object's ContextLink. Asking also makes and seals the class through
    // classRef().
    if (!nativeClass || !isObject() ||
        !JSValueIsObjectOfClass(m_context->contextRef(), m_ref, nativeClass->classRef()))
        return nullptr;
    auto *data = static_cast<WrapperPrivate *>(
        JSObjectGetPrivate(JSValueToObject(m_context->contextRef(), m_ref, nullptr)));
    // The returned pointer shares ownership, so the native object stays alive even if the wrapper
    // is collected meanwhile.
    return data ? data->object : nullptr;
}

} // namespace platform
