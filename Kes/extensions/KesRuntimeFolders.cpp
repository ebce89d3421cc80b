#include "Kes/extensions/KesRuntimeFolders.h"

#include "XVKit/HVFolders.h"

#include <QCache>
#include <QDir>
#include <QHash>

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
