#include "Kes/extensions/KesAuthSecret.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

const QString kEnvelopeKey = QStringLiteral("kestrix_envelope");
const QString kSecretKey = QStringLiteral("secret");
const QString kLabelKey = QStringLiteral("label");
const QString kSignedInKey = QStringLiteral("signed_in_at");
const QString kExpiresInKey = QStringLiteral("expires_in");

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

KesAuthSecret::KesAuthSecret(const QString &secret, const QString &label, const QDateTime &signedInDate,
                             const QVariant &expiresInSeconds)
    : m_secret(secret.isNull() ? QStringLiteral("") : secret), m_label(label.isEmpty() ? QString() : label),
      m_signedInDate(signedInDate.isValid() ? signedInDate.toUTC() : QDateTime()),
      m_expiresInSeconds(isNumber(expiresInSeconds) && std::isfinite(expiresInSeconds.toDouble())
                             ? expiresInSeconds
                             : QVariant())
{}

KesAuthSecretPtr KesAuthSecret::secretFromStoredValue(const QString &storedValue)
{
    if (storedValue.isEmpty())
        return nullptr;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(storedValue.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        if (object.value(kEnvelopeKey) == QJsonValue(true)) {
            const QJsonValue secret = object.value(kSecretKey);
            const QJsonValue label = object.value(kLabelKey);
            const QJsonValue signedIn = object.value(kSignedInKey);
            const QJsonValue expiresIn = object.value(kExpiresInKey);
            QDateTime date;
            if (signedIn.isString())
                date = QDateTime::fromString(signedIn.toString(), Qt::ISODate);
            return std::make_shared<KesAuthSecret>(secret.isString() ? secret.toString() : QStringLiteral(""),
                                                   label.isString() ? label.toString() : QString(), date,
                                                   expiresIn.isDouble() ? QVariant(expiresIn.toDouble())
                                                                        : QVariant());
        }
    }
    return std::make_shared<KesAuthSecret>(storedValue, QString(), QDateTime(), QVariant());
}

QString KesAuthSecret::storedValue() const
{
    if (m_label.isEmpty() && !m_signedInDate.isValid() && !m_expiresInSeconds.isValid())
        return m_secret;
    QJsonObject object;
    object.insert(kEnvelopeKey, true);
    object.insert(kSecretKey, m_secret);
    if (!m_label.isEmpty())
        object.insert(kLabelKey, m_label);
    if (m_signedInDate.isValid())
        object.insert(kSignedInKey, m_signedInDate.toString(Qt::ISODate));
    if (m_expiresInSeconds.isValid())
        object.insert(kExpiresInKey, QJsonValue::fromVariant(m_expiresInSeconds));
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return json.isEmpty() ? m_secret : QString::fromUtf8(json);
}

QDateTime KesAuthSecret::expiryDate() const
{
    if (!m_signedInDate.isValid() || !m_expiresInSeconds.isValid())
        return {};
    // Far beyond any real lifetime, and short of what a date can hold.
    constexpr double kLongestSeconds = 1e11;
    const double seconds = std::clamp(m_expiresInSeconds.toDouble(), -kLongestSeconds, kLongestSeconds);
    return m_signedInDate.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

bool KesAuthSecret::isExpiredAt(const QDateTime &now) const
{
    const QDateTime expiry = expiryDate();
    if (!expiry.isValid())
        return false;
    return now.msecsTo(expiry) <= ExpiryMarginSeconds * 1000;
}
