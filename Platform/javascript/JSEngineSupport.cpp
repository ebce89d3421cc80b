// The shared building blocks of the layer's implementation (see JSEngineInternal.h).

#include "Platform/javascript/JSEngineInternal.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/syslog/SystemLog.h"

#include <exception>
#include <vector>

namespace platform {

namespace {

// The contexts of the native functions running on this thread, innermost last.
thread_local std::vector<JSContext *> t_currentContexts;

} // namespace

JSContextPtr JSContext::current()
{
    if (t_currentContexts.empty())
        return nullptr;
    return t_currentContexts.back()->shared_from_this();
}

namespace jsengine {

namespace {

// From this length on, ASCII text goes to the engine as 8-bit characters: the engine keeps a string, and
// a script's source for as long as its functions live, in the width it was given, so module sources
// (several MB for the bundled compiler) take half the memory. Shorter strings are not worth the pass.
constexpr qsizetype kEightBitMinimumLength = 1024;

bool isEightBitCandidate(const QString &text)
{
    if (text.size() < kEightBitMinimumLength)
        return false;
    // No NUL: the engine's 8-bit entry point reads up to the first one.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == 0 || unit > 0x7f)
            return false;
    }
    return true;
}

JSStringRef makeEngineString(const QString &text)
{
    if (isEightBitCandidate(text))
        return JSStringCreateWithUTF8CString(text.toLatin1().constData());
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()),
                                        static_cast<std::size_t>(text.size()));
}

} // namespace

StringHolder::StringHolder(const QString &text) : m_ref(makeEngineString(text)) {}

StringHolder::~StringHolder()
{
    JSStringRelease(m_ref);
}

QString toQString(JSStringRef string)
{
    if (!string)
        return QString();
    return QString(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(string)),
                   static_cast<qsizetype>(JSStringGetLength(string)));
}

QString adoptQString(JSStringRef string)
{
    if (!string)
        return QString();
    QString text = toQString(string);
    JSStringRelease(string);
    // An empty engine string is an empty text, never the null "no string".
    return text.isNull() ? QStringLiteral("") : text;
}

QString valueToQString(JSContextRef ctx, JSValueRef value, JSValueRef *exception)
{
    return adoptQString(JSValueToStringCopy(ctx, value, exception));
}

void logError(const char *source, const QString &message)
{
    systemLogWrite(format(QStringLiteral("[ERROR] %@: %@"), source, message));
}

ProtectedRef::ProtectedRef(JSContextRef ctx, JSValueRef value) : m_ctx(ctx), m_value(value)
{
    if (m_value)
        JSValueProtect(m_ctx, m_value);
}

ProtectedRef::ProtectedRef(ProtectedRef &&other) noexcept
    : m_ctx(std::exchange(other.m_ctx, nullptr)), m_value(std::exchange(other.m_value, nullptr))
{}

ProtectedRef &ProtectedRef::operator=(ProtectedRef &&other) noexcept
{
    if (this != &other) {
        reset();
        m_ctx = std::exchange(other.m_ctx, nullptr);
        m_value = std::exchange(other.m_value, nullptr);
    }
    return *this;
}

ProtectedRef::~ProtectedRef()
{
    reset();
}

void ProtectedRef::reset()
{
    if (m_value)
        JSValueUnprotect(m_ctx, m_value);
    m_value = nullptr;
    m_ctx = nullptr;
}

JSContextPtr contextForRef(JSContextRef ctx)
{
    if (!ctx)
        return nullptr;
    JSGlobalContextRef global = JSContextGetGlobalContext(ctx);
    auto *link = static_cast<ContextLink *>(JSObjectGetPrivate(JSContextGetGlobalObject(global)));
    if (!link)
        return nullptr;
    if (JSContextPtr context = link->context.lock())
        return context;
    // Every way into a context goes through something that holds its JSContext, so this is only reached
    // from a function object that outlived it; give the engine context a JSContext again.
    JSVirtualMachinePtr virtualMachine = link->virtualMachine.lock();
    if (!virtualMachine) {
        virtualMachine = JSEngineAccess::adoptGroup(JSContextGetGroup(global), link->releaseQueue);
        link->virtualMachine = virtualMachine;
    }
    JSGlobalContextRetain(global);
    auto impl = std::make_unique<JSContext::Impl>();
    impl->virtualMachine = std::move(virtualMachine);
    impl->ref = global;
    impl->link = link;
    impl->captureBuiltins();
    JSContextPtr context = JSEngineAccess::adopt(std::move(impl));
    link->context = context;
    return context;
}

JSValueRef refForContext(const JSValue &value, JSContext &target)
{
    JSContextRef targetRef = target.contextRef();
    if (value.isEmpty())
        return JSValueMakeUndefined(targetRef);
    const JSContextPtr &source = value.context();
    if (source.get() == &target)
        return value.valueRef();
    JSContextRef sourceRef = source->contextRef();
    const JSValueRef ref = value.valueRef();
    switch (JSValueGetType(sourceRef, ref)) {
    case kJSTypeUndefined:
        return JSValueMakeUndefined(targetRef);
    case kJSTypeNull:
        return JSValueMakeNull(targetRef);
    case kJSTypeBoolean:
        return JSValueMakeBoolean(targetRef, JSValueToBoolean(sourceRef, ref));
    case kJSTypeNumber:
        return JSValueMakeNumber(targetRef, JSValueToNumber(sourceRef, ref, nullptr));
    case kJSTypeString: {
        JSStringRef string = JSValueToStringCopy(sourceRef, ref, nullptr);
        JSValueRef copy = JSValueMakeString(targetRef, string);
        JSStringRelease(string);
        return copy;
    }
    default:
        break;
    }
    // Objects (and symbols, big integers) carry their context with them: an object of another context
    // would hand this one that context's globals.
    logError("JSContext",
             format(QStringLiteral("Refused a script object of context \"%@\" in context \"%@\""),
                    source->name(), target.name()));
    return JSValueMakeUndefined(targetRef);
}

JSValueRef runCallback(JSContextRef ctx, JSValueRef *exception,
                       const std::function<JSValue(const JSContextPtr &)> &body)
{
    JSContextPtr context = contextForRef(ctx);
    if (!context) {
        logError("JSContext", QStringLiteral("Native function called in a context the layer did not make"));
        return JSValueMakeUndefined(ctx);
    }
    JSContext::Impl &impl = context->impl();
    ProtectedRef callerException = std::move(impl.exception);
    t_currentContexts.push_back(context.get());
    JSValue result;
    try {
        result = body(context);
    } catch (const std::exception &error) {
        context->throwError(format(QStringLiteral("Internal error: %@"), error.what()));
    } catch (...) {
        context->throwError(QStringLiteral("Internal error"));
    }
    t_currentContexts.pop_back();

    JSValueRef returned = nullptr;
    if (impl.exception) {
        if (exception)
            *exception = impl.exception.get();
        returned = JSValueMakeUndefined(ctx);
    } else {
        returned = refForContext(result, *context);
    }
    // The values handed out stay alive on this stack (the collector scans it) until the engine takes them.
    impl.exception = std::move(callerException);
    return returned;
}

void releaseOnQueue(const DispatchQueueRef &queue, std::function<void()> release)
{
    if (!release)
        return;
    if (!queue) {
        release();
        return;
    }
    queue->async(std::move(release));
}

} // namespace jsengine

} // namespace platform
