#include "Kes/extensions/KesAuthSecret.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

const QString kEnvelopeKey = QStringLiteral("kestrix_envelope");
const QString kSecretKey = QStringLiteral("secret");
const QString kLabelKey = QStringLiteral("label");
const QString kSignedInAtKey = QStringLiteral("signed_in_at");
const QString kExpiresInKey = QStringLiteral("expires_in");

} // namespace

KesAuthSecret::KesAuthSecret(const QString &secret, const QString &label, const QDateTime &signedInDate,
                             std::optional<double> expiresInSeconds)
    : m_secret(secret.isNull() ? QStringLiteral("") : secret), m_label(label.isEmpty() ? QString() : label),
      m_signedInDate(signedInDate.isValid() ? signedInDate.toUTC() : QDateTime()),
      m_expiresInSeconds(expiresInSeconds)
{}

KesAuthSecretPtr KesAuthSecret::secretFromStoredValue(const QString &storedValue)
{
    if (storedValue.isEmpty())
        return nullptr;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(storedValue.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject envelope = document.object();
        const QJsonValue marker = envelope.value(kEnvelopeKey);
        if (marker.isBool() && marker.toBool()) {
            const QJsonValue secret = envelope.value(kSecretKey);
            const QJsonValue label = envelope.value(kLabelKey);
            const QJsonValue date = envelope.value(kSignedInAtKey);
            const QJsonValue lifetime = envelope.value(kExpiresInKey);
            QDateTime signedIn;
            if (date.isString())
                signedIn = QDateTime::fromString(date.toString(), Qt::ISODate);
            std::optional<double> expiresIn;
            if (lifetime.isDouble())
                expiresIn = lifetime.toDouble();
            return std::make_shared<const KesAuthSecret>(secret.isString() ? secret.toString() : QString(),
                                                         label.isString() ? label.toString() : QString(),
                                                         signedIn, expiresIn);
        }
    }
    return std::make_shared<const KesAuthSecret>(storedValue, QString(), QDateTime(), std::nullopt);
}

QString KesAuthSecret::storedValue() const
{
    if (m_label.isEmpty() && !m_signedInDate.isValid() && !m_expiresInSeconds)
        return m_secret;
    QJsonObject envelope{{kEnvelopeKey, true}, {kSecretKey, m_secret}};
    if (!m_label.isEmpty())
        envelope.insert(kLabelKey, m_label);
    if (m_signedInDate.isValid())
        envelope.insert(kSignedInAtKey, m_signedInDate.toUTC().toString(Qt::ISODate));
    if (m_expiresInSeconds && std::isfinite(*m_expiresInSeconds))
        envelope.insert(kExpiresInKey, *m_expiresInSeconds);
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

QDateTime KesAuthSecret::expiryDate() const
{
    if (!m_signedInDate.isValid() || !m_expiresInSeconds || !std::isfinite(*m_expiresInSeconds))
        return QDateTime();
    // Far beyond any real lifetime and short of what a date holds: a huge lifetime is a long one, not an
    // overflow into the past.
    constexpr double kLongestSeconds = 1e11;
    const double seconds = std::clamp(*m_expiresInSeconds, -kLongestSeconds, kLongestSeconds);
    return m_signedInDate.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QString KesAuthSecret::usableSecretOfStoredValue(const QString &storedValue, const QDateTime &now)
{
    const KesAuthSecretPtr secret = secretFromStoredValue(storedValue);
    return secret && !secret->isExpiredAt(now) ? secret->secret() : QString();
}

bool KesAuthSecret::isExpired() const
{
    return isExpiredAt(QDateTime::currentDateTimeUtc());
}

bool KesAuthSecret::isExpiredAt(const QDateTime &now) const
{
    const QDateTime expiry = expiryDate();
    return expiry.isValid() && expiry <= now.addSecs(kExpiryMarginSeconds);
}
