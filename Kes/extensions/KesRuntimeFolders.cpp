#include "Kes/extensions/KesRuntimeFolders.h"

#include "XVKit/HVFolders.h"
#include "XVKit/XVLog.h"

#include <QCache>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex &stateMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString &rootOverride()
{
    static QString path;
    return path;
}

QCache<QString, QDateTime> &dateCache()
{
    static QCache<QString, QDateTime> cache(4096);
    return cache;
}

QHash<QString, std::weak_ptr<std::mutex>> &digestLocks()
{
    static QHash<QString, std::weak_ptr<std::mutex>> locks;
    return locks;
}

bool isInside(const QString &folder, const QString &path)
{
    return path.startsWith(folder + u'/') && path.size() > folder.size() + 1;
}

QFileDevice::Permissions permissionsForMode(bool executable)
{
    QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return permissions;
}

// Only the POSIX bits Qt reports for the owner, group and others (not the "user" aliases).
QFileDevice::Permissions posixBits(QFileDevice::Permissions permissions)
{
    return permissions & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

} // namespace

QString KesRuntimeFolders::runtimeRoot()
{
    QString root;
    {
        std::lock_guard lock(stateMutex());
        root = rootOverride();
    }
    if (root.isNull()) {
        const QUrl url = HVFolders::cachesSubDirWithPathComponents({QStringLiteral("Runtime")});
        if (!url.isValid() || !url.isLocalFile())
            return QString();
        root = url.toLocalFile();
    }
    if (!QDir().mkpath(root))
        return QString();
    return QDir::cleanPath(root);
}

void KesRuntimeFolders::setRuntimeRootForTesting(const QString &path)
{
    std::lock_guard lock(stateMutex());
    rootOverride() = path;
}

bool KesRuntimeFolders::isValidDigestName(const QString &digest)
{
    if (digest.size() != 64)
        return false;
    for (const QChar c : digest) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

bool KesRuntimeFolders::makeFoldersBelow(const QString &base, const QString &relative, QString *failure)
{
    const auto fail = [failure](const QString &text) {
        if (failure)
            *failure = text;
        return false;
    };
    int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const QStringList components = relative.split(u'/', Qt::SkipEmptyParts);
    for (const QString &component : components) {
        if (component == u"." || component == u"..") {
            ::close(fd);
            return fail(QStringLiteral("Invalid path component"));
        }
        const QByteArray name = QFile::encodeName(component);
        if (::mkdirat(fd, name.constData(), 0755) != 0 && errno != EEXIST) {
            const int saved = errno;
            ::close(fd);
            return fail(QString::fromLocal8Bit(std::strerror(saved)));
        }
        // O_NOFOLLOW: a symbolic link planted in the folder must not lead the writes elsewhere; it (or a
        // file where a folder belongs) is removed and the folder made in its place.
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR) && ::unlinkat(fd, name.constData(), 0) == 0 &&
            ::mkdirat(fd, name.constData(), 0755) == 0)
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        ::close(fd);
        if (next < 0)
            return fail(QString::fromLocal8Bit(std::strerror(saved)));
        fd = next;
    }
    ::close(fd);
    return true;
}

std::optional<QDateTime> KesRuntimeFolders::cachedModificationDate(const QString &path)
{
    std::lock_guard lock(stateMutex());
    if (const QDateTime *date = dateCache().object(path))
        return *date;
    return std::nullopt;
}

void KesRuntimeFolders::cacheModificationDate(const QString &path, const QDateTime &date)
{
    std::lock_guard lock(stateMutex());
    dateCache().insert(path, new QDateTime(date));
}

void KesRuntimeFolders::clearModificationDatesForTesting()
{
    std::lock_guard lock(stateMutex());
    dateCache().clear();
}

std::shared_ptr<std::mutex> KesRuntimeFolders::lockForDigest(const QString &digest)
{
    std::lock_guard lock(stateMutex());
    auto &locks = digestLocks();
    if (auto existing = locks.value(digest).lock())
        return existing;
    auto created = std::make_shared<std::mutex>();
    locks.insert(digest, created);
    for (auto it = locks.begin(); it != locks.end();)
        it = it.value().expired() ? locks.erase(it) : std::next(it);
    return created;
}

std::optional<QUrl> KesRuntimeFolders::materializeFiles(const QString &digest,
                                                        const QList<KesPackageFilePtr> &files)
{
    // The digest names a folder: anything else (a synced "../../x") could write outside the root.
    if (!isValidDigestName(digest)) {
        if (!digest.isEmpty())
            XVLogError(QStringLiteral("Materialize: invalid package digest %@"), digest);
        return std::nullopt;
    }
    const QString root = runtimeRoot();
    if (root.isEmpty())
        return std::nullopt;
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString folder = root + u'/' + digest;
    const auto lock = lockForDigest(digest);
    std::lock_guard guard(*lock);

    QString failure;
    if (!makeFoldersBelow(root, digest, &failure)) {
        const QFileInfo existing(folder);
        if (existing.isSymLink() || existing.exists()) {
            const bool removed = existing.isDir() && !existing.isSymLink() ? QDir(folder).removeRecursively()
                                                                           : QFile::remove(folder);
            if (!removed) {
                XVLogError(QStringLiteral("Materialize: failed to delete existing item at %@: %@"), folder,
                           failure);
                return std::nullopt;
            }
        }
        if (!makeFoldersBelow(root, digest, &failure)) {
            XVLogError(QStringLiteral("Materialize: failed to create directory at %@: %@"), folder, failure);
            return std::nullopt;
        }
    }
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realFolder.isEmpty() || !isInside(realRoot, realFolder)) {
        XVLogError(QStringLiteral("Materialize: %@ lies outside the runtime folder"), folder);
        return std::nullopt;
    }

    QSet<QString> wantedFiles;
    QSet<QString> wantedFolders{folder};
    for (const KesPackageFilePtr &file : files) {
        const QByteArray data = file->data();
        const QString location = QDir::cleanPath(folder + u'/' + file->path());
        if (!isInside(folder, location))
            continue;
        wantedFiles.insert(location);
        for (QString parent = QFileInfo(location).path(); isInside(folder, parent);
             parent = QFileInfo(parent).path())
            wantedFolders.insert(parent);

        const QFileDevice::Permissions mode = permissionsForMode(file->isExecutable());
        const qint64 size = data.size();
        const QFileInfo info(location);
        if (info.exists() || info.isSymLink()) {
            const std::optional<QDateTime> cached = cachedModificationDate(location);
            if (!info.isSymLink() && info.isFile() && info.size() == size &&
                posixBits(info.permissions()) == mode && cached && info.lastModified() == *cached)
                continue;
            if (info.isDir() && !info.isSymLink())
                QDir(location).removeRecursively();
            else
                QFile::remove(location);
        }
        const QString relativeParent = QFileInfo(location.mid(folder.size() + 1)).path();
        if (relativeParent != u"." && !makeFoldersBelow(folder, relativeParent, &failure)) {
            XVLogError(QStringLiteral("Materialize: Failed to create folder at %@: %@"), info.path(),
                       failure);
            return std::nullopt;
        }
        QSaveFile out(location);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
            XVLogError(QStringLiteral("Materialize: Failed to write data for %@: %@"), location,
                       out.errorString());
            return std::nullopt;
        }
        QFile written(location);
        if (!written.setPermissions(mode)) {
            XVLogError(QStringLiteral("Materialize: Failed to set attributes for %@: %@"), location,
                       written.errorString());
            return std::nullopt;
        }
        const QDateTime modified = QFileInfo(location).lastModified();
        if (modified.isValid())
            cacheModificationDate(location, modified);
    }

    QStringList listed;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        listed.append(it.next());
    std::stable_sort(listed.begin(), listed.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &path : listed) {
        const QFileInfo info(path);
        const bool isFolder = info.isDir() && !info.isSymLink();
        if (isFolder ? wantedFolders.contains(path) : wantedFiles.contains(path))
            continue;
        const bool removed =
            isFolder ? QDir().rmdir(path) || QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed)
            XVLogError(QStringLiteral("Materialize: Failed to prune item at %@: %@"), path,
                       QStringLiteral("could not remove"));
    }
    return QUrl::fromLocalFile(folder);
}

std::optional<QUrl> KesRuntimeFolders::locationInFolder(const QUrl &folder, const QString &path)
{
    const QString base = folder.toLocalFile();
    const QString location = QDir::cleanPath(base + u'/' + path);
    if (!isInside(base, location))
        return std::nullopt;
    return QUrl::fromLocalFile(location);
}
