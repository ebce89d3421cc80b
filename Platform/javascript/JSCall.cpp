#include "Platform/javascript/JSCall.h"

#include "Platform/javascript/JSEngineInternal.h"

namespace platform {

JSCall::JSCall(JSContextPtr context, OpaqueJSValue *callee, OpaqueJSValue *thisObject,
               std::size_t argumentCount, const OpaqueJSValue *const *arguments)
    : m_context(std::move(context)), m_callee(callee), m_thisObject(thisObject),
      m_argumentCount(argumentCount), m_arguments(arguments)
{}

JSValue JSCall::callee() const
{
    return JSEngineAccess::value(m_context, m_callee);
}

JSValue JSCall::thisValue() const
{
    if (!m_thisObject)
        return m_context->undefinedValue();
    return JSEngineAccess::value(m_context, m_thisObject);
}

JSValue JSCall::argument(std::size_t index) const
{
    if (index >= m_argumentCount || !m_arguments)
        return m_context->undefinedValue();
    return JSEngineAccess::value(m_context, m_arguments[index]);
}

QList<JSValue> JSCall::arguments() const
{
    QList<JSValue> result;
    result.reserve(static_cast<qsizetype>(m_argumentCount));
    for (std::size_t i = 0; i < m_argumentCount; ++i)
        result.append(argument(i));
    return result;
}

std::shared_ptr<void> JSCall::thisObject(const JSNativeClassPtr &nativeClass) const
{
    if (!m_thisObject)
        return nullptr;
    return thisValue().nativeObject(nativeClass);
}

JSValue JSCall::throwError(const QString &message) const
{
    m_context->throwError(message);
    return m_context->undefinedValue();
}

JSValue JSCall::throwTypeError(const QString &message) const
{
    m_context->throwTypeError(message);
    return m_context->undefinedValue();
}

JSValue JSCall::undefinedValue() const
{
    return m_context->undefinedValue();
}

} // namespace platform
