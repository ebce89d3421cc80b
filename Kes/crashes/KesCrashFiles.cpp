#include "Kes/crashes/KesCrashFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>

bool KesCrashFiles::makePrivateFolder(const QString &path, QString *error)
{
    if (path.isEmpty() || !QDir().mkpath(path)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(path);
        return false;
    }
    if (::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
        if (error)
            *error = QStringLiteral("cannot restrict the folder %1").arg(path);
        return false;
    }
    return true;
}

bool KesCrashFiles::writeAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

QDateTime KesCrashFiles::modificationDate(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toUTC() : QDateTime();
}

bool KesCrashFiles::isReportFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-f]{32}\\.mxdiagnostic\\z"));
    return pattern.match(name).hasMatch();
}

QString KesCrashFiles::withoutHome(const QString &path, const QString &home)
{
    const QString cleanHome = QDir::cleanPath(home);
    if (cleanHome.isEmpty() || cleanHome == QLatin1String("/"))
        return path;
    if (path == cleanHome)
        return QStringLiteral("~");
    if (path.startsWith(cleanHome + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(cleanHome.size());
    return path;
}
