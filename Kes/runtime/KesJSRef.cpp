#include "Kes/runtime/KesJSRef.h"

#include "Kes/runtime/KesJSQueues.h"

std::shared_ptr<KesJSRef> KesJSRef::refWithValue(const platform::JSValue &value)
{
    if (value.isEmpty())
        return nullptr;
    return std::shared_ptr<KesJSRef>(new KesJSRef(value));
}

KesJSRef::KesJSRef(platform::JSValue value) : m_value(std::move(value)) {}

KesJSRef::~KesJSRef()
{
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
    return m_value;
}
