/*
 * Builds error objects and turns them into text for users and for logs. description() and
 * platform::describeValue() call each other, so errors nested in the user information, even inside
 * lists or maps, are written out in full.
 */
#include "Platform/foundation/KesError.h"

#include "Platform/foundation/StringFormat.h"

#include <QStringList>

KesError::KesError(QString domain, qint64 code, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo))
{}

KesErrorPtr KesError::make(QString domain, qint64 code, QVariantMap userInfo)
{
    return std::make_shared<const KesError>(std::move(domain), code, std::move(userInfo));
}

QString KesError::localizedDescription() const
{
    const QVariant text = m_userInfo.value(KesLocalizedDescriptionKey);
    // An entry of another type is ignored, and the generic sentence is used instead.
    if (text.typeId() == QMetaType::QString)
        return text.toString();
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

KesErrorPtr KesError::underlyingError() const
{
    // A missing key gives an invalid variant, which cannot convert and so ends as null.
    const QVariant v = m_userInfo.value(KesUnderlyingErrorKey);
    return v.canConvert<KesErrorPtr>() ? v.value<KesErrorPtr>() : nullptr;
}

QString KesError::description() const
{
    QString text = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
                       .arg(m_domain)
                       .arg(m_code)
                       .arg(localizedDescription());
    if (!m_userInfo.isEmpty()) {
        QStringList parts;
        for (auto it = m_userInfo.constBegin(); it != m_userInfo.constEnd(); ++it) {
            // Null for a value that holds no error; such values are left to describeValue().
            const KesErrorPtr nested = it.value().value<KesErrorPtr>();
            // An error may name itself as its cause: never recurse into it.
            const QString value =
                nested ? (nested.get() == this ? QStringLiteral("<self>") : nested->description())
                       : platform::describeValue(it.value());
            parts.append(it.key() + QStringLiteral("=") + value);
        }
        text += QStringLiteral(" UserInfo={") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
    }
    return text;
}
