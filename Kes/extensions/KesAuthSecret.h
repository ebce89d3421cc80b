#pragma once

// The secret a sign-in leaves behind, as kept in an action's "authsecret" option (so in the keychain).
// Stored bare (the secret text alone) when it carries nothing else, else as a small JSON envelope that
// also records the account's label, when the sign-in happened and how long the secret lives.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class KesAuthSecret;
using KesAuthSecretPtr = std::shared_ptr<const KesAuthSecret>;

class KesAuthSecret {
public:
    /// How long before its expiry date a secret already counts as expired.
    static constexpr qint64 ExpiryMarginSeconds = 60;

    /// A null secret is kept as ""; an empty label as none. expiresInSeconds: a number, or invalid for none.
    KesAuthSecret(const QString &secret, const QString &label, const QDateTime &signedInDate,
                  const QVariant &expiresInSeconds);

    /// The secret a stored value holds: none for an empty value, the envelope's members for an envelope,
    /// else the whole text as a bare secret.
    static KesAuthSecretPtr secretFromStoredValue(const QString &storedValue);

    /// The bare secret when there is nothing else to keep, else the envelope as compact JSON.
    QString storedValue() const;

    const QString &secret() const { return m_secret; }
    /// Null when there is none.
    const QString &label() const { return m_label; }
    const QDateTime &signedInDate() const { return m_signedInDate; }
    /// A number of seconds, or invalid.
    const QVariant &expiresInSeconds() const { return m_expiresInSeconds; }
    /// signedInDate plus the lifetime, when both are set; else invalid.
    QDateTime expiryDate() const;
    /// An expiry date exists and is at most ExpiryMarginSeconds away, or past.
    bool isExpired() const { return isExpiredAt(QDateTime::currentDateTimeUtc()); }
    bool isExpiredAt(const QDateTime &now) const;

private:
    QString m_secret;
    QString m_label;
    QDateTime m_signedInDate;
    QVariant m_expiresInSeconds;
};
