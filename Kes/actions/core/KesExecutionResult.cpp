#include "Kes/actions/core/KesExecutionResult.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/foundation/VariantKinds.h"

#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

namespace {

// So that %@ of a result prints its description.
void registerStringConverter()
{
    static const bool registered = QMetaType::registerConverter<KesExecutionResultPtr, QString>(
        [](const KesExecutionResultPtr &result) { return result ? result->description() : QString(); });
    Q_UNUSED(registered);
}

// Also at start-up, for a null result printed before any result was made.
const bool g_converterRegistered = (registerStringConverter(), true);

QString valueSummary(const QVariant &value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("no value");
    switch (value.typeId()) {
    case QMetaType::QString:
        return platform::format(QStringLiteral("text[%@ chars]"), value.toString().size());
    // Built by hand: the keys of an empty map join to a null string, which %@ would print as "(null)".
    case QMetaType::QVariantMap:
        return QStringLiteral("object{") + value.toMap().keys().join(QStringLiteral(", ")) + u'}';
    case QMetaType::QVariantHash:
        return QStringLiteral("object{") + value.toHash().keys().join(QStringLiteral(", ")) + u'}';
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return platform::format(QStringLiteral("array[%@]"), value.toList().size());
    default:
        break;
    }
    if (platform::isNumberTypeId(value.typeId()))
        return platform::format(QStringLiteral("number(%@)"), value);
    return QString::fromLatin1(value.typeName());
}

} // namespace

KesExecutionResult::KesExecutionResult()
{
    registerStringConverter();
}

KesExecutionResultPtr KesExecutionResult::make(KesExecutionStatus status, const QString &reason)
{
    auto result = std::make_shared<KesExecutionResult>();
    result->setStatus(status);
    if (!reason.isNull())
        result->setFailureReason(reason);
    return result;
}

KesExecutionResultPtr KesExecutionResult::unknown()
{
    return std::make_shared<KesExecutionResult>();
}

KesExecutionResultPtr KesExecutionResult::success()
{
    return make(KesExecutionStatusSuccess);
}

KesExecutionResultPtr KesExecutionResult::successWithText(const QString &text)
{
    KesExecutionResultPtr result = make(KesExecutionStatusSuccess);
    result->setValue(text);
    return result;
}

KesExecutionResultPtr KesExecutionResult::callbackFollows()
{
    return make(KesExecutionStatusCallbackFollows);
}

KesExecutionResultPtr KesExecutionResult::stopped()
{
    return make(KesExecutionStatusStopped, QStringLiteral("Stopped by user"));
}

KesExecutionResultPtr KesExecutionResult::generalFailureWithReason(const QString &reason)
{
    return make(KesExecutionStatusError, reason);
}

KesExecutionResultPtr KesExecutionResult::settingsFailureWithReason(const QString &reason)
{
    return make(KesExecutionStatusSettingsError, reason);
}

KesExecutionResultPtr KesExecutionResult::permissionFailureWithReason(const QString &reason)
{
    return make(KesExecutionStatusPermissionError, reason);
}

QVariant KesExecutionResult::value() const
{
    std::lock_guard lock(m_mutex);
    return m_value;
}

void KesExecutionResult::setValue(const QVariant &value)
{
    // A null QString is this program's "no string": it is no value, not an empty text.
    const bool none = value.typeId() == QMetaType::QString && value.toString().isNull();
    std::lock_guard lock(m_mutex);
    m_value = none ? QVariant() : value;
}

QString KesExecutionResult::text() const
{
    const QVariant v = value();
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

std::shared_ptr<KesJSRef> KesExecutionResult::jsRef() const
{
    std::lock_guard lock(m_mutex);
    return m_jsRef;
}

void KesExecutionResult::setJsRef(std::shared_ptr<KesJSRef> jsRef)
{
    std::lock_guard lock(m_mutex);
    m_jsRef = std::move(jsRef);
}

QString KesExecutionResult::failureReason() const
{
    std::lock_guard lock(m_mutex);
    return m_failureReason;
}

void KesExecutionResult::setFailureReason(const QString &reason)
{
    std::lock_guard lock(m_mutex);
    m_failureReason = reason;
}

QString KesExecutionResult::statusName(qint64 status)
{
    switch (status) {
    case KesExecutionStatusSuccess:
        return QStringLiteral("success");
    case KesExecutionStatusError:
        return QStringLiteral("error");
    case KesExecutionStatusSettingsError:
        return QStringLiteral("settings error");
    case KesExecutionStatusPermissionError:
        return QStringLiteral("permission error");
    case KesExecutionStatusCallbackFollows:
        return QStringLiteral("callback follows");
    case KesExecutionStatusStopped:
        return QStringLiteral("stopped");
    default:
        return QStringLiteral("unknown");
    }
}

QString KesExecutionResult::description() const
{
    const QString reason = failureReason();
    const QString reasonPart = reason.isNull() ? QStringLiteral("") : QStringLiteral(": ") + reason;
    return platform::format(QStringLiteral("%@%@ (%@)"), statusName(m_status), reasonPart,
                            valueSummary(value()));
}
