/*
 * Finds the resource folder from the environment or from the executable's real location, and reads
 * Info.plist from it on the first request. Later requests get the same dictionary.
 */
#include "Platform/bundle/linux/InstallTreeBundle.h"

#include "Platform/plist/PropertyList.h"
#include "Platform/syslog/SystemLog.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

InstallTreeBundle::InstallTreeBundle(QString resourcePath) : m_resourcePath(std::move(resourcePath)) {}

QString InstallTreeBundle::defaultResourcePath()
{
    const QByteArray env = qgetenv("KESTRIX_RESOURCE_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    // /proc/self/exe works before a QCoreApplication exists, which the start of main needs.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // For /opt/k/bin/app this gives /opt/k/share/kestrix.
    return QDir::cleanPath(QFileInfo(exe).absolutePath() + QStringLiteral("/../share/kestrix"));
}

QVariantMap InstallTreeBundle::infoDictionary() const
{
    // Concurrent first callers wait here, so m_info is complete and no longer written when it is
    // returned. A failed read is logged once, is not retried and leaves the dictionary empty.
    std::call_once(m_infoOnce, [this] {
        const QString path = m_resourcePath + QStringLiteral("/Info.plist");
        KesErrorPtr error;
        const QVariant info = PropertyList::readFile(path, &error);
        if (info.typeId() == QMetaType::QVariantMap)
            m_info = info.toMap();
        else
            systemLogWrite(
                QStringLiteral("Cannot read the information property list %1: %2")
                    .arg(path, error ? error->localizedDescription() : QStringLiteral("not a dictionary")));
    });
    return m_info;
}

} // namespace platform
