#pragma once

// The error object of the program: a domain, a code and user information that may hold a description
// and the underlying error that caused this one. Errors are shared, immutable once handed out.

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <memory>

class KesError;
using KesErrorPtr = std::shared_ptr<const KesError>;
Q_DECLARE_METATYPE(KesErrorPtr)

/// User-information keys, spelled as the stored files and peers of the original platform spell them.
inline const QString KesLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString KesUnderlyingErrorKey = QStringLiteral("NSUnderlyingError");

class KesError {
public:
    KesError(QString domain, qint64 code, QVariantMap userInfo = {});
    static KesErrorPtr make(QString domain, qint64 code, QVariantMap userInfo = {});

    const QString &domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    /// Replaces the user information; only for the creator, before the error is shared.
    void setUserInfo(QVariantMap userInfo) { m_userInfo = std::move(userInfo); }

    /// The description entry, else "The operation couldn't be completed. (<domain> error <code>.)".
    QString localizedDescription() const;
    /// The error under KesUnderlyingErrorKey, or null.
    KesErrorPtr underlyingError() const;
    /// The log form: Error Domain=<domain> Code=<code> "<localized description>" UserInfo={...}.
    QString description() const;

private:
    QString m_domain;
    qint64 m_code;
    QVariantMap m_userInfo;
};
