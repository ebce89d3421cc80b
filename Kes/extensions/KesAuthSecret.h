#pragma once

// The stored result of a sign-in: the secret (an access token or key), a label naming the account, when
// the sign-in happened and how long the secret lives. Kept as the value of an action's internal secret
// option "authsecret": bare text when there is nothing but the secret, else a small JSON envelope.
// Immutable.

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class KesAuthSecret;
using KesAuthSecretPtr = std::shared_ptr<const KesAuthSecret>;

class KesAuthSecret {
public:
    /// A secret within this many seconds of its expiry counts as expired.
    static constexpr qint64 kExpiryMarginSeconds = 60;

    /// A null secret is kept as ""; an empty label as none.
    KesAuthSecret(const QString &secret, const QString &label, const QDateTime &signedInDate,
                  std::optional<double> expiresInSeconds);

    /// None for an empty value; an envelope (a JSON object whose "kestrix_envelope" is true); else the
    /// whole text as a bare secret.
    static KesAuthSecretPtr secretFromStoredValue(const QString &storedValue);
    /// What scripts see of a stored value: its secret when there is one and it has not expired at the
    /// moment, else "".
    static QString usableSecretOfStoredValue(const QString &storedValue, const QDateTime &now);
    /// The bare secret when there is no label, date or lifetime, else the envelope.
    QString storedValue() const;

    const QString &secret() const { return m_secret; }
    /// Null when none.
    const QString &label() const { return m_label; }
    /// Invalid when none.
    const QDateTime &signedInDate() const { return m_signedInDate; }
    const std::optional<double> &expiresInSeconds() const { return m_expiresInSeconds; }
    /// The sign-in date plus the lifetime; invalid unless both are there.
    QDateTime expiryDate() const;
    /// An expiry date exists and is at most a minute ahead, or past.
    bool isExpired() const;
    bool isExpiredAt(const QDateTime &now) const;

private:
    QString m_secret;
    QString m_label;
    QDateTime m_signedInDate;
    std::optional<double> m_expiresInSeconds;
};
