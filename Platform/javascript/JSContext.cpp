#include "Platform/javascript/JSContext.h"

#include "Platform/javascript/JSEngineInternal.h"

#include "Platform/foundation/StringFormat.h"

#include <QMetaType>
#include <QUrl>
#include <QVariantHash>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform {

using jsengine::ProtectedRef;
using jsengine::StringHolder;

namespace {

// --- The program's global class: its private data links the engine context to its JSContext.

void finalizeGlobal(JSObjectRef object)
{
    delete static_cast<ContextLink *>(JSObjectGetPrivate(object));
}

JSClassRef globalClass()
{
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Global";
        definition.finalize = finalizeGlobal;
        return JSClassCreate(&definition);
    }();
    return cls;
}

// --- Native functions: objects of a callable class whose private data holds the closure.

struct FunctionPrivate {
    JSNativeFunction function;
    DispatchQueueRef releaseQueue;
};

JSValueRef callFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                        const JSValueRef arguments[], JSValueRef *exception)
{
    auto *data = static_cast<FunctionPrivate *>(JSObjectGetPrivate(function));
    return jsengine::runCallback(ctx, exception, [&](const JSContextPtr &context) -> JSValue {
        if (!data || !data->function)
            return JSValue();
        return data->function(JSCall(context, function, thisObject, argumentCount, arguments));
    });
}

void finalizeFunction(JSObjectRef object)
{
    auto *data = static_cast<FunctionPrivate *>(JSObjectGetPrivate(object));
    if (!data)
        return;
    DispatchQueueRef queue = data->releaseQueue;
    jsengine::releaseOnQueue(queue, [data] { delete data; });
}

JSClassRef functionClass()
{
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Function";
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.callAsFunction = callFunction;
        definition.finalize = finalizeFunction;
        return JSClassCreate(&definition);
    }();
    return cls;
}

// --- Constructors of native classes.

struct ConstructorPrivate {
    JSNativeClassPtr nativeClass;
    DispatchQueueRef releaseQueue;
};

JSObjectRef constructNative(JSContextRef ctx, JSObjectRef constructor, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef *exception)
{
    auto *data = static_cast<ConstructorPrivate *>(JSObjectGetPrivate(constructor));
    JSValueRef result = jsengine::runCallback(ctx, exception, [&](const JSContextPtr &context) -> JSValue {
        const JSNativeClassPtr &nativeClass = data->nativeClass;
        if (!nativeClass->constructor()) {
            context->throwTypeError(QStringLiteral("Illegal constructor"));
            return JSValue();
        }
        JSCall call(context, constructor, nullptr, argumentCount, arguments);
        JSNativeClass::Object object = nativeClass->constructor()(call);
        if (!object) {
            if (!context->hasException())
                context->throwTypeError(
                    format(QStringLiteral("%@ could not be constructed"), nativeClass->name()));
            return JSValue();
        }
        return context->wrapperForObject(object, nativeClass);
    });
    // The engine wants an object back even when it is about to throw.
    if (!JSValueIsObject(ctx, result))
        return JSContextGetGlobalObject(ctx);
    return JSValueToObject(ctx, result, nullptr);
}

JSValueRef callConstructorWithoutNew(JSContextRef ctx, JSObjectRef constructor, JSObjectRef, size_t,
                                     const JSValueRef[], JSValueRef *exception)
{
    auto *data = static_cast<ConstructorPrivate *>(JSObjectGetPrivate(constructor));
    return jsengine::runCallback(ctx, exception, [&](const JSContextPtr &context) -> JSValue {
        context->throwTypeError(format(QStringLiteral("Class constructor %@ cannot be invoked without 'new'"),
                                       data->nativeClass->name()));
        return JSValue();
    });
}

bool hasNativeInstance(JSContextRef ctx, JSObjectRef constructor, JSValueRef possibleInstance, JSValueRef *)
{
    auto *data = static_cast<ConstructorPrivate *>(JSObjectGetPrivate(constructor));
    return data && JSValueIsObjectOfClass(ctx, possibleInstance, data->nativeClass->classRef());
}

void finalizeConstructor(JSObjectRef object)
{
    auto *data = static_cast<ConstructorPrivate *>(JSObjectGetPrivate(object));
    if (!data)
        return;
    DispatchQueueRef queue = data->releaseQueue;
    jsengine::releaseOnQueue(queue, [data] { delete data; });
}

JSClassRef constructorClass()
{
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Function";
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.callAsFunction = callConstructorWithoutNew;
        definition.callAsConstructor = constructNative;
        definition.hasInstance = hasNativeInstance;
        definition.finalize = finalizeConstructor;
        return JSClassCreate(&definition);
    }();
    return cls;
}

// --- Typed arrays over native bytes.

struct BytesRelease {
    std::function<void()> release;
};

void releaseBytes(void *, void *context)
{
    auto *release = static_cast<BytesRelease *>(context);
    if (release->release)
        release->release();
    delete release;
}

std::optional<JSTypedArrayType> engineArrayType(JSTypedArrayKind kind, std::size_t *elementSize)
{
    switch (kind) {
    case JSTypedArrayKind::Int8:
        *elementSize = 1;
        return kJSTypedArrayTypeInt8Array;
    case JSTypedArrayKind::Uint8:
        *elementSize = 1;
        return kJSTypedArrayTypeUint8Array;
    case JSTypedArrayKind::Uint8Clamped:
        *elementSize = 1;
        return kJSTypedArrayTypeUint8ClampedArray;
    case JSTypedArrayKind::Int16:
        *elementSize = 2;
        return kJSTypedArrayTypeInt16Array;
    case JSTypedArrayKind::Uint16:
        *elementSize = 2;
        return kJSTypedArrayTypeUint16Array;
    case JSTypedArrayKind::Int32:
        *elementSize = 4;
        return kJSTypedArrayTypeInt32Array;
    case JSTypedArrayKind::Uint32:
        *elementSize = 4;
        return kJSTypedArrayTypeUint32Array;
    case JSTypedArrayKind::Float32:
        *elementSize = 4;
        return kJSTypedArrayTypeFloat32Array;
    case JSTypedArrayKind::Float64:
        *elementSize = 8;
        return kJSTypedArrayTypeFloat64Array;
    case JSTypedArrayKind::BigInt64:
        *elementSize = 8;
        return kJSTypedArrayTypeBigInt64Array;
    case JSTypedArrayKind::BigUint64:
        *elementSize = 8;
        return kJSTypedArrayTypeBigUint64Array;
    case JSTypedArrayKind::ArrayBuffer:
        *elementSize = 1;
        return kJSTypedArrayTypeArrayBuffer;
    case JSTypedArrayKind::None:
        break;
    }
    return std::nullopt;
}

JSObjectRef property(JSContextRef ctx, JSObjectRef object, const char *name)
{
    if (!object)
        return nullptr;
    JSStringRef string = JSStringCreateWithUTF8CString(name);
    JSValueRef value = JSObjectGetProperty(ctx, object, string, nullptr);
    JSStringRelease(string);
    return value && JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
}

// Object.defineProperty with a value: own even where a prototype has a read-only property of the name
// (Function.prototype.name), which a plain assignment could not shadow.
void defineOwnValue(JSContextRef ctx, JSObjectRef defineProperty, JSObjectRef object, const QString &name,
                    JSValueRef value, bool writable, bool enumerable, bool configurable)
{
    JSObjectRef descriptor = JSObjectMake(ctx, nullptr, nullptr);
    const auto set = [&](const char *key, JSValueRef member) {
        JSStringRef string = JSStringCreateWithUTF8CString(key);
        JSObjectSetProperty(ctx, descriptor, string, member, kJSPropertyAttributeNone, nullptr);
        JSStringRelease(string);
    };
    set("value", value);
    set("writable", JSValueMakeBoolean(ctx, writable));
    set("enumerable", JSValueMakeBoolean(ctx, enumerable));
    set("configurable", JSValueMakeBoolean(ctx, configurable));
    StringHolder key(name);
    JSValueRef arguments[3] = {object, JSValueMakeString(ctx, key.get()), descriptor};
    JSObjectCallAsFunction(ctx, defineProperty, nullptr, 3, arguments, nullptr);
}

} // namespace

// --- Impl

JSContext::Impl::~Impl()
{
    releaseState();
}

void JSContext::Impl::captureBuiltins()
{
    JSObjectRef global = JSContextGetGlobalObject(ref);
    JSObjectRef promise = property(ref, global, "Promise");
    JSObjectRef function = property(ref, global, "Function");
    JSObjectRef object = property(ref, global, "Object");
    JSObjectRef weakRef = property(ref, global, "WeakRef");
    JSObjectRef weakRefPrototype = property(ref, weakRef, "prototype");
    promiseConstructor = ProtectedRef(ref, promise);
    functionPrototype = ProtectedRef(ref, property(ref, function, "prototype"));
    objectDefineProperty = ProtectedRef(ref, property(ref, object, "defineProperty"));
    objectKeys = ProtectedRef(ref, property(ref, object, "keys"));
    weakRefConstructor = ProtectedRef(ref, weakRef);
    weakRefDeref = ProtectedRef(ref, property(ref, weakRefPrototype, "deref"));
}

void JSContext::Impl::releaseState()
{
    if (!ref)
        return;
    wrappers.clear();
    classes.clear();
    exception.reset();
    promiseConstructor.reset();
    functionPrototype.reset();
    objectDefineProperty.reset();
    objectKeys.reset();
    weakRefConstructor.reset();
    weakRefDeref.reset();
    JSGlobalContextRelease(ref);
    ref = nullptr;
}

// --- JSContext

JSContext::JSContext(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

JSContext::~JSContext() = default;

JSContextPtr JSContext::create(const JSVirtualMachinePtr &virtualMachine, bool inspectable)
{
    auto impl = std::make_unique<Impl>();
    impl->virtualMachine = virtualMachine;
    impl->ref = JSGlobalContextCreateInGroup(virtualMachine->groupRef(), globalClass());
    JSGlobalContextSetInspectable(impl->ref, inspectable);
    auto *link = new ContextLink;
    link->virtualMachine = virtualMachine;
    link->releaseQueue = virtualMachine->releaseQueue();
    impl->link = link;
    JSObjectSetPrivate(JSContextGetGlobalObject(impl->ref), link);
    impl->captureBuiltins();
    JSContextPtr context = JSEngineAccess::adopt(std::move(impl));
    link->context = context;
    return context;
}

const JSVirtualMachinePtr &JSContext::virtualMachine() const
{
    return d->virtualMachine;
}

const OpaqueJSContext *JSContext::contextRef() const
{
    return d->ref;
}

QString JSContext::name() const
{
    return jsengine::adoptQString(JSGlobalContextCopyName(d->ref));
}

void JSContext::setName(const QString &name)
{
    if (name.isNull()) {
        JSGlobalContextSetName(d->ref, nullptr);
        return;
    }
    StringHolder string(name);
    JSGlobalContextSetName(d->ref, string.get());
}

bool JSContext::isInspectable() const
{
    return JSGlobalContextIsInspectable(d->ref);
}

void JSContext::setInspectable(bool inspectable)
{
    JSGlobalContextSetInspectable(d->ref, inspectable);
}

JSValue JSContext::globalObject()
{
    return JSEngineAccess::value(shared_from_this(), JSContextGetGlobalObject(d->ref));
}

JSValue JSContext::evaluateScript(const QString &script, const QString &sourceURL, int startingLineNumber)
{
    StringHolder source(script);
    std::optional<StringHolder> url;
    if (!sourceURL.isEmpty())
        url.emplace(sourceURL);
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(d->ref, source.get(), nullptr, url ? url->get() : nullptr,
                                         startingLineNumber, &exception);
    if (exception) {
        d->exception = ProtectedRef(d->ref, exception);
        return undefinedValue();
    }
    return JSEngineAccess::value(shared_from_this(), result ? result : JSValueMakeUndefined(d->ref));
}

bool JSContext::checkScriptSyntax(const QString &script, const QString &sourceURL, int startingLineNumber)
{
    StringHolder source(script);
    std::optional<StringHolder> url;
    if (!sourceURL.isEmpty())
        url.emplace(sourceURL);
    JSValueRef exception = nullptr;
    const bool valid =
        JSCheckScriptSyntax(d->ref, source.get(), url ? url->get() : nullptr, startingLineNumber, &exception);
    if (exception)
        d->exception = ProtectedRef(d->ref, exception);
    return valid;
}

JSValue JSContext::exception() const
{
    if (!d->exception)
        return JSValue();
    return JSEngineAccess::value(std::const_pointer_cast<JSContext>(shared_from_this()), d->exception.get());
}

bool JSContext::hasException() const
{
    return static_cast<bool>(d->exception);
}

void JSContext::setException(const JSValue &exception)
{
    if (exception.isEmpty() || exception.context().get() != this) {
        if (!exception.isEmpty())
            jsengine::logError("JSContext", QStringLiteral("Refused an exception of another context"));
        d->exception.reset();
        return;
    }
    d->exception = ProtectedRef(d->ref, exception.valueRef());
}

void JSContext::clearException()
{
    d->exception.reset();
}

void JSContext::discardTermination()
{
    // A call with an exception out-parameter takes what the engine kept; converting the global object
    // runs nothing.
    JSValueRef kept = nullptr;
    JSValueToObject(d->ref, JSContextGetGlobalObject(d->ref), &kept);
}

void JSContext::throwError(const QString &message)
{
    setException(makeError(message));
}

void JSContext::throwTypeError(const QString &message)
{
    setException(makeTypeError(message));
}

JSValue JSContext::undefinedValue()
{
    return JSEngineAccess::value(shared_from_this(), JSValueMakeUndefined(d->ref));
}

JSValue JSContext::nullValue()
{
    return JSEngineAccess::value(shared_from_this(), JSValueMakeNull(d->ref));
}

JSValue JSContext::makeBoolean(bool value)
{
    return JSEngineAccess::value(shared_from_this(), JSValueMakeBoolean(d->ref, value));
}

JSValue JSContext::makeNumber(double value)
{
    return JSEngineAccess::value(shared_from_this(), JSValueMakeNumber(d->ref, value));
}

JSValue JSContext::makeString(const QString &value)
{
    StringHolder string(value);
    return JSEngineAccess::value(shared_from_this(), JSValueMakeString(d->ref, string.get()));
}

JSValue JSContext::makeObject()
{
    return JSEngineAccess::value(shared_from_this(), JSObjectMake(d->ref, nullptr, nullptr));
}

JSValue JSContext::makeArray(const QList<JSValue> &elements)
{
    JSObjectRef array = JSObjectMakeArray(d->ref, 0, nullptr, nullptr);
    JSValue result = JSEngineAccess::value(shared_from_this(), array);
    for (qsizetype i = 0; i < elements.size(); ++i)
        JSObjectSetPropertyAtIndex(d->ref, array, static_cast<unsigned>(i),
                                   jsengine::refForContext(elements[i], *this), nullptr);
    return result;
}

JSValue JSContext::makeDate(const QDateTime &value)
{
    const double time = value.isValid() ? static_cast<double>(value.toMSecsSinceEpoch()) : std::nan("");
    JSValueRef argument = JSValueMakeNumber(d->ref, time);
    JSValueRef exception = nullptr;
    JSObjectRef date = JSObjectMakeDate(d->ref, 1, &argument, &exception);
    if (exception || !date) {
        if (exception)
            d->exception = ProtectedRef(d->ref, exception);
        return undefinedValue();
    }
    return JSEngineAccess::value(shared_from_this(), date);
}

JSValue JSContext::makeError(const QString &message)
{
    StringHolder string(message);
    JSValueRef argument = JSValueMakeString(d->ref, string.get());
    JSObjectRef error = JSObjectMakeError(d->ref, 1, &argument, nullptr);
    return JSEngineAccess::value(shared_from_this(), error);
}

JSValue JSContext::makeTypeError(const QString &message)
{
    JSObjectRef constructor = property(d->ref, JSContextGetGlobalObject(d->ref), "TypeError");
    StringHolder string(message);
    JSValueRef argument = JSValueMakeString(d->ref, string.get());
    JSObjectRef error =
        constructor ? JSObjectCallAsConstructor(d->ref, constructor, 1, &argument, nullptr) : nullptr;
    if (!error)
        error = JSObjectMakeError(d->ref, 1, &argument, nullptr);
    return JSEngineAccess::value(shared_from_this(), error);
}

JSValue JSContext::makeFromJSON(const QString &json)
{
    StringHolder string(json);
    JSValueRef value = JSValueMakeFromJSONString(d->ref, string.get());
    if (!value)
        return JSValue();
    return JSEngineAccess::value(shared_from_this(), value);
}

namespace {

// Children are stored into their container as soon as they exist: a value kept only in heap memory of our
// own would be invisible to the collector.
JSValueRef variantToRef(JSContext &context, JSContextRef ctx, const QVariant &value, int depth)
{
    if (depth > kMaxConversionDepth)
        return JSValueMakeUndefined(ctx);
    if (!value.isValid())
        return JSValueMakeUndefined(ctx);
    const int type = value.typeId();
    switch (type) {
    case QMetaType::Nullptr:
        return JSValueMakeNull(ctx);
    case QMetaType::Bool:
        return JSValueMakeBoolean(ctx, value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return JSValueMakeNumber(ctx, value.toDouble());
    case QMetaType::QString: {
        StringHolder string(value.toString());
        return JSValueMakeString(ctx, string.get());
    }
    case QMetaType::QUrl: {
        StringHolder string(value.toUrl().toString());
        return JSValueMakeString(ctx, string.get());
    }
    case QMetaType::QByteArray:
        return context.makeUint8Array(value.toByteArray()).valueRef();
    case QMetaType::QDateTime:
        return context.makeDate(value.toDateTime()).valueRef();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        JSObjectRef array = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i)
            JSObjectSetPropertyAtIndex(ctx, array, static_cast<unsigned>(i),
                                       variantToRef(context, ctx, list[i], depth + 1), nullptr);
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
        auto add = [&](const QString &key, const QVariant &member) {
            StringHolder name(key);
            JSObjectSetProperty(ctx, object, name.get(), variantToRef(context, ctx, member, depth + 1),
                                kJSPropertyAttributeNone, nullptr);
        };
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                add(it.key(), it.value());
        } else {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
                add(it.key(), it.value());
        }
        return object;
    }
    default:
        break;
    }
    if (type == qMetaTypeId<JSValue>())
        return jsengine::refForContext(value.value<JSValue>(), context);
    if (value.canConvert<QString>()) {
        StringHolder string(value.toString());
        return JSValueMakeString(ctx, string.get());
    }
    return JSValueMakeUndefined(ctx);
}

} // namespace

JSValue JSContext::makeValue(const QVariant &value)
{
    return JSEngineAccess::value(shared_from_this(), variantToRef(*this, d->ref, value, 0));
}

JSValue JSContext::makeFunction(const QString &name, JSNativeFunction function)
{
    auto *data = new FunctionPrivate{std::move(function), d->virtualMachine->releaseQueue()};
    JSObjectRef object = JSObjectMake(d->ref, functionClass(), data);
    JSValue result = JSEngineAccess::value(shared_from_this(), object);
    if (d->functionPrototype)
        JSObjectSetPrototype(d->ref, object, d->functionPrototype.get());
    if (d->objectDefineProperty) {
        StringHolder nameValue(name);
        defineOwnValue(d->ref, d->objectDefineProperty.object(), object, QStringLiteral("name"),
                       JSValueMakeString(d->ref, nameValue.get()), false, false, true);
    }
    return result;
}

JSDeferredPromise JSContext::makeDeferredPromise()
{
    JSObjectRef resolve = nullptr;
    JSObjectRef reject = nullptr;
    JSValueRef exception = nullptr;
    JSObjectRef promise = JSObjectMakeDeferredPromise(d->ref, &resolve, &reject, &exception);
    if (exception || !promise) {
        if (exception)
            d->exception = ProtectedRef(d->ref, exception);
        return {};
    }
    JSContextPtr self = shared_from_this();
    return {JSEngineAccess::value(self, promise), JSEngineAccess::value(self, resolve),
            JSEngineAccess::value(self, reject)};
}

JSValue JSContext::makeUint8Array(const QByteArray &data)
{
    JSValueRef exception = nullptr;
    JSObjectRef array = nullptr;
    if (data.isEmpty()) {
        array = JSObjectMakeTypedArray(d->ref, kJSTypedArrayTypeUint8Array, 0, &exception);
    } else {
        void *bytes = std::malloc(static_cast<std::size_t>(data.size()));
        if (!bytes)
            return JSValue();
        std::memcpy(bytes, data.constData(), static_cast<std::size_t>(data.size()));
        array = JSObjectMakeTypedArrayWithBytesNoCopy(
            d->ref, kJSTypedArrayTypeUint8Array, bytes, static_cast<std::size_t>(data.size()),
            [](void *block, void *) { std::free(block); }, nullptr, &exception);
    }
    if (exception || !array) {
        if (exception)
            d->exception = ProtectedRef(d->ref, exception);
        return JSValue();
    }
    return JSEngineAccess::value(shared_from_this(), array);
}

JSValue JSContext::makeTypedArrayNoCopy(JSTypedArrayKind kind, void *bytes, std::size_t byteLength,
                                        std::function<void()> release)
{
    std::size_t elementSize = 1;
    const std::optional<JSTypedArrayType> type = engineArrayType(kind, &elementSize);
    if (!type || byteLength % elementSize != 0 || (!bytes && byteLength > 0)) {
        if (release)
            release();
        return JSValue();
    }
    // From here on the engine owns the release, also when it fails to make the array.
    auto *context = new BytesRelease{std::move(release)};
    JSValueRef exception = nullptr;
    JSObjectRef array = *type == kJSTypedArrayTypeArrayBuffer
                            ? JSObjectMakeArrayBufferWithBytesNoCopy(d->ref, bytes, byteLength, releaseBytes,
                                                                     context, &exception)
                            : JSObjectMakeTypedArrayWithBytesNoCopy(d->ref, *type, bytes, byteLength,
                                                                    releaseBytes, context, &exception);
    if (exception || !array) {
        if (exception)
            d->exception = ProtectedRef(d->ref, exception);
        return JSValue();
    }
    return JSEngineAccess::value(shared_from_this(), array);
}

JSValue JSContext::wrapperForObject(const std::shared_ptr<void> &object, const JSNativeClassPtr &nativeClass)
{
    if (!object || !nativeClass)
        return nullValue();
    const Impl::WrapperKey key{object.get(), nativeClass.get()};
    const bool identity = d->weakRefConstructor && d->weakRefDeref;

    auto deref = [this](const ProtectedRef &weak) -> JSValueRef {
        JSValueRef target =
            JSObjectCallAsFunction(d->ref, d->weakRefDeref.object(), weak.object(), 0, nullptr, nullptr);
        return target && JSValueIsObject(d->ref, target) ? target : nullptr;
    };

    if (identity) {
        auto found = d->wrappers.find(key);
        if (found != d->wrappers.end()) {
            if (JSValueRef target = deref(found->second))
                return JSEngineAccess::value(shared_from_this(), target);
            d->wrappers.erase(found);
        }
        // Collected wrappers leave their entries behind; drop them whenever the table has doubled.
        if (d->wrappers.size() >= d->wrapperSweepSize) {
            for (auto it = d->wrappers.begin(); it != d->wrappers.end();) {
                if (deref(it->second))
                    ++it;
                else
                    it = d->wrappers.erase(it);
            }
            d->wrapperSweepSize = std::max<std::size_t>(64, d->wrappers.size() * 2);
        }
    }

    auto *data = new WrapperPrivate{object, nativeClass, d->virtualMachine->releaseQueue()};
    JSObjectRef wrapper = JSObjectMake(d->ref, nativeClass->classRef(), data);
    JSValue result = JSEngineAccess::value(shared_from_this(), wrapper);
    JSObjectSetPrototype(d->ref, wrapper, prototypeForClass(nativeClass).valueRef());
    if (identity) {
        JSValueRef argument = wrapper;
        JSObjectRef weak =
            JSObjectCallAsConstructor(d->ref, d->weakRefConstructor.object(), 1, &argument, nullptr);
        if (weak)
            d->wrappers.insert_or_assign(key, ProtectedRef(d->ref, weak));
    }
    return result;
}

JSValue JSContext::prototypeForClass(const JSNativeClassPtr &nativeClass)
{
    auto found = d->classes.find(nativeClass.get());
    if (found != d->classes.end() && found->second.prototype)
        return JSEngineAccess::value(shared_from_this(), found->second.prototype.get());

    nativeClass->classRef(); // seals the class before its members are read
    JSObjectRef prototype = JSObjectMake(d->ref, nullptr, nullptr);
    JSValue result = JSEngineAccess::value(shared_from_this(), prototype);
    Impl::ClassObjects &objects = d->classes[nativeClass.get()];
    objects.nativeClass = nativeClass;
    objects.prototype = ProtectedRef(d->ref, prototype);

    const QString className = nativeClass->name();
    for (const auto &[name, method] : nativeClass->methods()) {
        JSValue function = makeFunction(
            name, [nativeClass, method = method, name = name, className](const JSCall &call) -> JSValue {
                JSNativeClass::Object self = call.thisObject(nativeClass);
                if (!self)
                    return call.throwTypeError(
                        format(QStringLiteral("%@.%@ called on an object that is not a %@"), className, name,
                               className));
                return method(self, call);
            });
        result.setProperty(name, function, JSPropertyAttribute::DontEnum);
    }
    for (const JSNativeClass::Property &property : nativeClass->properties()) {
        JSValue descriptor = makeObject();
        const QString name = property.name;
        const JSNativeClass::Getter getter = property.getter;
        descriptor.setProperty(
            QStringLiteral("get"),
            makeFunction(name, [nativeClass, getter, name, className](const JSCall &call) -> JSValue {
                JSNativeClass::Object self = call.thisObject(nativeClass);
                if (!self)
                    return call.throwTypeError(
                        format(QStringLiteral("%@.%@ read on an object that is not a %@"), className, name,
                               className));
                return getter ? getter(self, call.context()) : JSValue();
            }));
        if (property.setter) {
            const JSNativeClass::Setter setter = property.setter;
            descriptor.setProperty(
                QStringLiteral("set"),
                makeFunction(name, [nativeClass, setter, name, className](const JSCall &call) -> JSValue {
                    JSNativeClass::Object self = call.thisObject(nativeClass);
                    if (!self)
                        return call.throwTypeError(
                            format(QStringLiteral("%@.%@ set on an object that is not a %@"), className, name,
                                   className));
                    setter(self, call.argument(0));
                    return JSValue();
                }));
        }
        descriptor.setProperty(QStringLiteral("enumerable"), makeBoolean(true));
        descriptor.setProperty(QStringLiteral("configurable"), makeBoolean(true));
        if (d->objectDefineProperty) {
            const JSValue key = makeString(name);
            JSValueRef arguments[3] = {prototype, key.valueRef(), descriptor.valueRef()};
            JSObjectCallAsFunction(d->ref, d->objectDefineProperty.object(), nullptr, 3, arguments, nullptr);
        }
    }
    return result;
}

JSValue JSContext::constructorForClass(const JSNativeClassPtr &nativeClass)
{
    JSValue prototype = prototypeForClass(nativeClass);
    Impl::ClassObjects &objects = d->classes[nativeClass.get()];
    if (objects.constructor)
        return JSEngineAccess::value(shared_from_this(), objects.constructor.get());

    auto *data = new ConstructorPrivate{nativeClass, d->virtualMachine->releaseQueue()};
    JSObjectRef constructor = JSObjectMake(d->ref, constructorClass(), data);
    JSValue result = JSEngineAccess::value(shared_from_this(), constructor);
    if (d->functionPrototype)
        JSObjectSetPrototype(d->ref, constructor, d->functionPrototype.get());
    if (d->objectDefineProperty) {
        JSObjectRef define = d->objectDefineProperty.object();
        StringHolder nameValue(nativeClass->name());
        defineOwnValue(d->ref, define, constructor, QStringLiteral("prototype"), prototype.valueRef(), false,
                       false, false);
        defineOwnValue(d->ref, define, constructor, QStringLiteral("name"),
                       JSValueMakeString(d->ref, nameValue.get()), false, false, true);
        defineOwnValue(d->ref, define, const_cast<JSObjectRef>(prototype.valueRef()),
                       QStringLiteral("constructor"), constructor, true, false, true);
    }
    objects.constructor = ProtectedRef(d->ref, constructor);
    return result;
}

JSValue JSContext::promiseConstructor()
{
    if (!d->promiseConstructor)
        return undefinedValue();
    return JSEngineAccess::value(shared_from_this(), d->promiseConstructor.get());
}

} // namespace platform
