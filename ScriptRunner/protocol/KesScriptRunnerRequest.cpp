#include "ScriptRunner/protocol/KesScriptRunnerRequest.h"

namespace {

KesRunnerValue stringOrNull(const QString &text)
{
    return text.isNull() ? KesRunnerValue() : KesRunnerValue(text);
}

} // namespace

KesScriptRunnerRequest::KesScriptRunnerRequest(const KesScriptRunnerRequest &other)
{
    std::lock_guard lock(other.m_mutex);
    m_source = other.m_source;
    m_compiledScriptPath = other.m_compiledScriptPath;
    m_handlerName = other.m_handlerName;
    m_parameters = other.m_parameters;
    m_requestId = other.m_requestId;
}

KesScriptRunnerRequestPtr KesScriptRunnerRequest::requestWithSource(const QString &source)
{
    auto request = std::make_shared<KesScriptRunnerRequest>();
    request->setSource(source);
    return request;
}

KesScriptRunnerRequestPtr KesScriptRunnerRequest::requestWithCompiledScriptPath(const QString &path)
{
    auto request = std::make_shared<KesScriptRunnerRequest>();
    request->setCompiledScriptPath(path);
    return request;
}

#define KES_LOCKED_GET(type, getter, member)                                                                 \
    type KesScriptRunnerRequest::getter() const                                                              \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return member;                                                                                       \
    }
#define KES_LOCKED_SET(type, setter, member)                                                                 \
    void KesScriptRunnerRequest::setter(type value)                                                          \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        member = value;                                                                                      \
    }

KES_LOCKED_GET(QString, source, m_source)
KES_LOCKED_SET(const QString &, setSource, m_source)
KES_LOCKED_GET(QString, compiledScriptPath, m_compiledScriptPath)
KES_LOCKED_SET(const QString &, setCompiledScriptPath, m_compiledScriptPath)
KES_LOCKED_GET(QString, handlerName, m_handlerName)
KES_LOCKED_SET(const QString &, setHandlerName, m_handlerName)
KES_LOCKED_GET(std::optional<QList<KesAppleEventDescriptor>>, parameters, m_parameters)
KES_LOCKED_SET(const std::optional<QList<KesAppleEventDescriptor>> &, setParameters, m_parameters)
KES_LOCKED_GET(quint64, requestId, m_requestId)
KES_LOCKED_SET(quint64, setRequestId, m_requestId)

KesRunnerValue KesScriptRunnerRequest::archive() const
{
    std::lock_guard lock(m_mutex);
    KesRunnerValue parameters;
    if (m_parameters) {
        KesRunnerValue::List list;
        for (const auto &parameter : *m_parameters)
            list.append(parameter);
        parameters = list;
    }
    return KesRunnerValue::Map{{QStringLiteral("source"), stringOrNull(m_source)},
                               {QStringLiteral("compiledScriptPath"), stringOrNull(m_compiledScriptPath)},
                               {QStringLiteral("handlerName"), stringOrNull(m_handlerName)},
                               {QStringLiteral("parameters"), parameters},
                               {QStringLiteral("requestId"), qint64(m_requestId)}};
}

KesScriptRunnerRequestPtr KesScriptRunnerRequest::unarchive(const KesRunnerValue &value, QString *reason)
{
    using Kind = KesRunnerValue::Kind;
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return nullptr;
    };
    if (value.kind() != Kind::Map)
        return refuse(QStringLiteral("request is not a map"));
    auto request = std::make_shared<KesScriptRunnerRequest>();
    for (const auto &[key, item] : value.toMap()) {
        const bool isNull = item.isNull();
        if (key == QLatin1String("source") || key == QLatin1String("compiledScriptPath") ||
            key == QLatin1String("handlerName")) {
            if (!isNull && item.kind() != Kind::String)
                return refuse(key + QStringLiteral(" is not a string"));
            // An empty text stays empty, not nil.
            const QString text =
                isNull ? QString() : (item.toString().isNull() ? QStringLiteral("") : item.toString());
            if (key == QLatin1String("source"))
                request->m_source = text;
            else if (key == QLatin1String("compiledScriptPath"))
                request->m_compiledScriptPath = text;
            else
                request->m_handlerName = text;
        } else if (key == QLatin1String("parameters")) {
            if (isNull)
                continue;
            if (item.kind() != Kind::List)
                return refuse(QStringLiteral("parameters is not a list"));
            QList<KesAppleEventDescriptor> parameters;
            for (const auto &parameter : item.toList()) {
                if (parameter.kind() != Kind::Descriptor)
                    return refuse(QStringLiteral("a parameter is not a descriptor"));
                parameters.append(parameter.toDescriptor());
            }
            request->m_parameters = parameters;
        } else if (key == QLatin1String("requestId")) {
            if (item.kind() != Kind::Integer)
                return refuse(QStringLiteral("requestId is not an integer"));
            request->m_requestId = quint64(item.toInteger());
        } else {
            return refuse(QStringLiteral("unknown key ") + key);
        }
    }
    return request;
}
