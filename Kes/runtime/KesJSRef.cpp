/*
 * Holds something for later use by script code in one of two forms: a script value, tied to its
 * context, or a native object with its class, from which a wrapper is obtained on each read.
 * Whether the native object is set decides the form. Reads are accepted on the runtime queue only.
 */
#include "Kes/runtime/KesJSRef.h"

#include "Kes/runtime/KesJSQueues.h"
#include "Platform/javascript/JSContext.h"

std::shared_ptr<KesJSRef> KesJSRef::refWithValue(const platform::JSValue &value)
{
    // An empty value yields no ref at all, so callers have to test the returned pointer.
    if (value.isEmpty())
        return nullptr;
    return std::shared_ptr<KesJSRef>(new KesJSRef(value));
}

KesJSRef::KesJSRef(platform::JSValue value) : m_value(std::move(value)) {}

KesJSRef::KesJSRef(std::shared_ptr<void> object, platform::JSNativeClassPtr nativeClass)
    : m_object(std::move(object)), m_nativeClass(std::move(nativeClass))
{}

std::shared_ptr<KesJSRef> KesJSRef::refWithNativeObject(std::shared_ptr<void> object,
                                                        platform::JSNativeClassPtr nativeClass)
{
    if (!object || !nativeClass)
        return nullptr;
    return std::shared_ptr<KesJSRef>(new KesJSRef(std::move(object), std::move(nativeClass)));
}

platform::JSValue KesJSRef::valueInContext(const platform::JSContextPtr &context) const
{
    // Tested before the queue, so a null context gives an empty value without a report.
    if (!context)
        return platform::JSValue();
    if (!KesIsOnJSQueue()) {
        KesJSQueues::reportInconsistency(
            QStringLiteral("KesJSRef value read off the JS queue; returning nil"));
        return platform::JSValue();
    }
    if (m_object)
        return context->wrapperForObject(m_object, m_nativeClass);
    // A script value is handed out only to the context it came from; another context gets an empty
    // value.
    return m_value.context() == context ? m_value : platform::JSValue();
}

KesJSRef::~KesJSRef()
{
    // A ref to a native object has an empty value and needs no hop to the queue.
    if (m_value.isEmpty() || KesIsOnJSQueue())
        return;
    // The block is the last owner of the value; it does nothing but let go of it there.
    auto held = std::make_shared<platform::JSValue>(std::move(m_value));
    KesJSQueues::jsQueue()->async([held]() mutable { held.reset(); });
}

platform::JSValue KesJSRef::value() const
{
    if (!KesIsOnJSQueue()) {
        KesJSQueues::reportInconsistency(
            QStringLiteral("KesJSRef value read off the JS queue; returning nil"));
        return platform::JSValue();
    }
    if (m_object) {
        // Without a context argument, a native object can be wrapped only while a current context
        // exists; otherwise the result is empty. A script value is returned below whatever the
        // current context is.
        const platform::JSContextPtr context = platform::JSContext::current();
        return context ? context->wrapperForObject(m_object, m_nativeClass) : platform::JSValue();
    }
    return m_value;
}
