#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"

KesScriptRunnerResponsePtr KesScriptRunnerResponse::responseWithResultDescriptor(
    const std::optional<KesAppleEventDescriptor> &descriptor)
{
    auto response = std::make_shared<KesScriptRunnerResponse>();
    response->m_success = true;
    response->m_resultDescriptor = descriptor;
    return response;
}

KesScriptRunnerResponsePtr KesScriptRunnerResponse::responseWithResultString(const QString &string)
{
    if (string.isNull())
        return responseWithResultDescriptor(std::nullopt);
    return responseWithResultDescriptor(KesAppleEventDescriptor::textDescriptor(string));
}

KesScriptRunnerResponsePtr KesScriptRunnerResponse::responseWithErrorNumber(std::optional<qint64> number,
                                                                            const QString &message)
{
    auto response = std::make_shared<KesScriptRunnerResponse>();
    response->m_errorNumber = number;
    response->m_errorMessage = message;
    return response;
}

bool KesScriptRunnerResponse::isEngineUnavailable() const
{
    return !m_success && !m_errorNumber &&
           m_errorMessage == QLatin1String(kKesScriptEngineUnavailableMessage);
}

KesRunnerValue KesScriptRunnerResponse::archive() const
{
    return KesRunnerValue::Map{
        {QStringLiteral("success"), m_success},
        {QStringLiteral("resultDescriptor"),
         m_resultDescriptor ? KesRunnerValue(*m_resultDescriptor) : KesRunnerValue()},
        {QStringLiteral("errorNumber"), m_errorNumber ? KesRunnerValue(*m_errorNumber) : KesRunnerValue()},
        {QStringLiteral("errorMessage"),
         m_errorMessage.isNull() ? KesRunnerValue() : KesRunnerValue(m_errorMessage)}};
}

KesScriptRunnerResponsePtr KesScriptRunnerResponse::unarchive(const KesRunnerValue &value, QString *reason)
{
    using Kind = KesRunnerValue::Kind;
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return nullptr;
    };
    if (value.kind() != Kind::Map)
        return refuse(QStringLiteral("response is not a map"));
    auto response = std::make_shared<KesScriptRunnerResponse>();
    bool sawSuccess = false;
    for (const auto &[key, item] : value.toMap()) {
        const bool isNull = item.isNull();
        if (key == QLatin1String("success")) {
            if (item.kind() != Kind::Bool)
                return refuse(QStringLiteral("success is not a boolean"));
            response->m_success = item.toBool();
            sawSuccess = true;
        } else if (key == QLatin1String("resultDescriptor")) {
            if (!isNull && item.kind() != Kind::Descriptor)
                return refuse(QStringLiteral("resultDescriptor is not a descriptor"));
            if (!isNull)
                response->m_resultDescriptor = item.toDescriptor();
        } else if (key == QLatin1String("errorNumber")) {
            if (!isNull && item.kind() != Kind::Integer)
                return refuse(QStringLiteral("errorNumber is not a number"));
            if (!isNull)
                response->m_errorNumber = item.toInteger();
        } else if (key == QLatin1String("errorMessage")) {
            if (!isNull && item.kind() != Kind::String)
                return refuse(QStringLiteral("errorMessage is not a string"));
            if (!isNull)
                response->m_errorMessage = item.toString().isNull() ? QStringLiteral("") : item.toString();
        } else {
            return refuse(QStringLiteral("unknown key ") + key);
        }
    }
    if (!sawSuccess)
        return refuse(QStringLiteral("success is missing"));
    return response;
}
