#include "XVKit/XVExtensions.h"

#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kCopyBufferBytes = 64 * 1024;
constexpr int kTemporaryNameAttempts = 16;

// --- Paths -------------------------------------------------------------------------------------------

// The absolute, cleaned local path of a file URL ("." and ".." removed lexically); null for other URLs.
QString standardizedPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    const QString local = url.toLocalFile();
    if (local.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(local).absoluteFilePath());
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// The path's longest existing leading part with symbolic links resolved, followed by the rest as written.
QString resolvingSymlinks(const QString &path)
{
    QString head = path;
    QStringList tail;
    while (!head.isEmpty()) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty()) {
            tail.prepend(canonical);
            return QDir::cleanPath(tail.join(u'/'));
        }
        const qsizetype slash = head.lastIndexOf(u'/');
        if (slash <= 0)
            break;
        tail.prepend(head.mid(slash + 1));
        head.truncate(slash);
    }
    return path;
}

QString parentPath(const QString &path)
{
    return QFileInfo(path).path();
}

bool statFollowingLinks(const QUrl &url, struct stat *st)
{
    const QString path = standardizedPath(url);
    return !path.isNull() && ::stat(nativePath(path).constData(), st) == 0;
}

// --- Errors ------------------------------------------------------------------------------------------

KesErrorPtr posixError(int code, const QString &operation, const QByteArray &path)
{
    const QString description = platform::format(QStringLiteral("%@ \"%@\": %@"), operation,
                                                 QFile::decodeName(path), qt_error_string(code));
    return KesError::make(XVPOSIXErrorDomain, code, {{KesLocalizedDescriptionKey, description}});
}

struct Failure {
    int code = 0;
    QString operation;
    QByteArray path;
};

bool fail(Failure &failure, QString operation, const QByteArray &path)
{
    failure = Failure{errno, std::move(operation), path};
    return false;
}

// --- Removing ----------------------------------------------------------------------------------------

// Removes a file or link, or a folder with everything in it, going on past failures. A link is removed
// itself: removing a linked folder's contents would reach outside the item. Works on the file system's
// bytes, so names that are not UTF-8 go too, and through a list rather than recursion.
bool removeItem(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0;

    bool removedAll = true;
    // Each folder is visited twice: first to remove its other items and queue its folders, then, once
    // those are gone, to remove the folder itself.
    std::vector<std::pair<QByteArray, bool>> folders{{path, false}};
    while (!folders.empty()) {
        if (folders.back().second) {
            removedAll = ::rmdir(folders.back().first.constData()) == 0 && removedAll;
            folders.pop_back();
            continue;
        }
        folders.back().second = true;
        const QByteArray folder = folders.back().first;
        DIR *dir = ::opendir(folder.constData());
        if (!dir) {
            removedAll = false;
            continue;
        }
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray child = folder + '/' + name;
            struct stat childStat;
            if (::lstat(child.constData(), &childStat) == 0 && S_ISDIR(childStat.st_mode))
                folders.emplace_back(child, false);
            else if (::unlink(child.constData()) != 0)
                removedAll = false;
        }
        ::closedir(dir);
    }
    return removedAll;
}

// --- Copying -----------------------------------------------------------------------------------------

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool copyFileContents(const QByteArray &from, const QByteArray &to, const struct stat &st, Failure &failure)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return fail(failure, QStringLiteral("Could not open"), from);
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (out < 0) {
        fail(failure, QStringLiteral("Could not create"), to);
        ::close(in);
        return false;
    }
    QByteArray buffer(kCopyBufferBytes, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = fail(failure, QStringLiteral("Could not read"), from);
            break;
        }
        if (got == 0)
            break;
        if (!writeAll(out, buffer.constData(), got)) {
            ok = fail(failure, QStringLiteral("Could not write"), to);
            break;
        }
    }
    ::close(in);
    if (ok) {
        // Attributes are kept where the file system allows; a file system without them still gets the data.
        ::fchmod(out, st.st_mode & 07777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    if (::close(out) != 0 && ok)
        ok = fail(failure, QStringLiteral("Could not write"), to);
    return ok;
}

bool copyLink(const QByteArray &from, const QByteArray &to, const struct stat &st, Failure &failure)
{
    QByteArray target(qMax<qsizetype>(st.st_size, 64) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t length =
            ::readlink(from.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0)
            return fail(failure, QStringLiteral("Could not read the link"), from);
        if (length < target.size()) {
            target.truncate(length);
            break;
        }
        // The link grew since it was measured.
        target.resize(target.size() * 2);
    }
    if (::symlink(target.constData(), to.constData()) != 0)
        return fail(failure, QStringLiteral("Could not create"), to);
    return true;
}

// Copies the item at `from` (a link as a link) to `to`, which must not exist. Works through a list rather
// than recursion, so a deep tree costs heap, not stack. Folders are made owner-writable while they fill
// and get their own mode and times at the end, so a read-only source folder still copies.
bool copyTree(const QByteArray &from, const QByteArray &to, Failure &failure)
{
    std::vector<std::pair<QByteArray, QByteArray>> pending{{from, to}};
    std::vector<std::pair<QByteArray, struct stat>> folders;
    while (!pending.empty()) {
        const auto [source, target] = std::move(pending.back());
        pending.pop_back();
        struct stat st;
        if (::lstat(source.constData(), &st) != 0)
            return fail(failure, QStringLiteral("Could not read"), source);
        if (S_ISLNK(st.st_mode)) {
            if (!copyLink(source, target, st, failure))
                return false;
        } else if (S_ISREG(st.st_mode)) {
            if (!copyFileContents(source, target, st, failure))
                return false;
        } else if (S_ISDIR(st.st_mode)) {
            if (::mkdir(target.constData(), S_IRWXU) != 0)
                return fail(failure, QStringLiteral("Could not create"), target);
            folders.emplace_back(target, st);
            DIR *dir = ::opendir(source.constData());
            if (!dir)
                return fail(failure, QStringLiteral("Could not list"), source);
            int listError = 0;
            for (;;) {
                // readdir(2) tells the end from an error only through errno, which other calls may touch.
                errno = 0;
                const dirent *entry = ::readdir(dir);
                if (!entry) {
                    listError = errno;
                    break;
                }
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    pending.emplace_back(source + '/' + name, target + '/' + name);
            }
            ::closedir(dir);
            if (listError != 0) {
                errno = listError;
                return fail(failure, QStringLiteral("Could not list"), source);
            }
        } else {
            // Pipes, sockets and devices: reading a pipe could block for ever.
            errno = ENOTSUP;
            return fail(failure, QStringLiteral("Cannot copy the special file"), source);
        }
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        ::chmod(it->first.constData(), it->second.st_mode & 07777);
        const struct timespec times[2] = {it->second.st_atim, it->second.st_mtim};
        ::utimensat(AT_FDCWD, it->first.constData(), times, 0);
    }
    return true;
}

QByteArray temporarySiblingPath(const QByteArray &path)
{
    const QByteArray folder = nativePath(parentPath(QFile::decodeName(path)));
    return folder + "/.kestrix-copy-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// Puts `replacement` where `destination` is (or is not yet) so that one of the two is always in place.
bool replaceItem(const QByteArray &replacement, const QByteArray &destination, Failure &failure)
{
    struct stat replacementStat;
    struct stat destinationStat;
    const bool replacementIsFolder =
        ::lstat(replacement.constData(), &replacementStat) == 0 && S_ISDIR(replacementStat.st_mode);
    const bool destinationExists = ::lstat(destination.constData(), &destinationStat) == 0;
    const bool destinationIsFolder = destinationExists && S_ISDIR(destinationStat.st_mode);

    // rename(2) replaces anything but a folder atomically, and a folder only by an empty one.
    if (!destinationExists || (!replacementIsFolder && !destinationIsFolder)) {
        if (::rename(replacement.constData(), destination.constData()) != 0)
            return fail(failure, QStringLiteral("Could not replace"), destination);
        return true;
    }
    if (::renameat2(AT_FDCWD, replacement.constData(), AT_FDCWD, destination.constData(), RENAME_EXCHANGE) ==
        0) {
        if (!removeItem(replacement))
            XVLogError("Could not remove the replaced item %@", QFile::decodeName(replacement));
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return fail(failure, QStringLiteral("Could not replace"), destination);

    // No atomic exchange on this file system: move the old item aside, and back if the new one cannot go in.
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const QByteArray aside = temporarySiblingPath(destination);
        if (::access(aside.constData(), F_OK) == 0)
            continue;
        if (::rename(destination.constData(), aside.constData()) != 0)
            return fail(failure, QStringLiteral("Could not replace"), destination);
        if (::rename(replacement.constData(), destination.constData()) != 0) {
            fail(failure, QStringLiteral("Could not replace"), destination);
            ::rename(aside.constData(), destination.constData());
            return false;
        }
        if (!removeItem(aside))
            XVLogError("Could not remove the replaced item %@", QFile::decodeName(aside));
        return true;
    }
    errno = EEXIST;
    return fail(failure, QStringLiteral("Could not replace"), destination);
}

} // namespace

// --- File URLs -----------------------------------------------------------------------------------------

bool XVExtensions::isReachableFileOrDirectoryURL(const QUrl &url)
{
    struct stat st;
    return statFollowingLinks(url, &st);
}

bool XVExtensions::isReachableFileOnlyURL(const QUrl &url)
{
    struct stat st;
    return statFollowingLinks(url, &st) && !S_ISDIR(st.st_mode);
}

bool XVExtensions::isReachableDirectoryOnlyURL(const QUrl &url)
{
    struct stat st;
    return statFollowingLinks(url, &st) && S_ISDIR(st.st_mode);
}

bool XVExtensions::isReachableExecutableFileURL(const QUrl &url)
{
    return isReachableFileOnlyURL(url) && ::access(nativePath(standardizedPath(url)).constData(), X_OK) == 0;
}

std::optional<qint64> XVExtensions::fileSize(const QUrl &url)
{
    struct stat st;
    if (!statFollowingLinks(url, &st) || S_ISDIR(st.st_mode))
        return std::nullopt;
    return static_cast<qint64>(st.st_size);
}

bool XVExtensions::containsURL(const QUrl &url, const QUrl &other)
{
    const auto comparablePath = [](const QUrl &u) {
        if (u.isLocalFile()) {
            const QString path = standardizedPath(u);
            return path.isNull() ? QString() : resolvingSymlinks(path);
        }
        return u.path().isEmpty() ? QString() : QDir::cleanPath(u.path());
    };
    const QString container = comparablePath(url);
    const QString contained = comparablePath(other);
    // An empty path names nothing; "" + "/" would otherwise contain every absolute path.
    if (container.isEmpty() || contained.isEmpty())
        return false;
    return contained.startsWith(container + u'/', Qt::CaseSensitive);
}

bool XVExtensions::refersToSameObjectAsURL(const QUrl &url, const QUrl &other)
{
    struct stat a;
    struct stat b;
    return statFollowingLinks(url, &a) && statFollowingLinks(other, &b) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool XVExtensions::isTrashedFile(const QUrl &url)
{
    const QString path = standardizedPath(url);
    struct stat item;
    if (path.isNull() || path == u"/" || ::lstat(nativePath(path).constData(), &item) != 0)
        return false;
    // The item itself stays unresolved: a trashed link is in the trash wherever it points.
    const QString itemPath =
        QDir::cleanPath(resolvingSymlinks(parentPath(path)) + u'/' + QFileInfo(path).fileName());

    // The top folder of the item's volume: the highest ancestor on the same device.
    QString topDir = itemPath;
    while (topDir != u"/") {
        const QString up = parentPath(topDir);
        struct stat upStat;
        if (::stat(nativePath(up).constData(), &upStat) != 0 || upStat.st_dev != item.st_dev)
            break;
        topDir = up;
    }

    const QString uid = QString::number(::getuid());
    QStringList trashes{QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/Trash")};
    const QString adminTrash = QDir::cleanPath(topDir + QStringLiteral("/.Trash"));
    struct stat adminStat;
    // The shared trash counts only as freedesktop.org trash rules allow it: a real, sticky folder.
    if (::lstat(nativePath(adminTrash).constData(), &adminStat) == 0 && S_ISDIR(adminStat.st_mode) &&
        (adminStat.st_mode & S_ISVTX))
        trashes << adminTrash + u'/' + uid;
    trashes << QDir::cleanPath(topDir + QStringLiteral("/.Trash-") + uid);

    for (const QString &trash : std::as_const(trashes)) {
        const QString files = QFileInfo(trash + QStringLiteral("/files")).canonicalFilePath();
        if (!files.isEmpty() && itemPath.startsWith(files + u'/'))
            return true;
    }
    return false;
}

std::optional<QUrl> XVExtensions::parentURL(const QUrl &url)
{
    const QString path = standardizedPath(url);
    struct stat st;
    if (path.isNull() || path == u"/" || ::lstat(nativePath(path).constData(), &st) != 0)
        return std::nullopt;
    return QUrl::fromLocalFile(parentPath(path));
}

QList<QUrl> XVExtensions::allParentURLs(const QUrl &url)
{
    const QString path = standardizedPath(url);
    if (path.isNull())
        return {};
    QList<QUrl> urls{QUrl::fromLocalFile(path)};
    // Each parent's path is shorter than its child's, so this ends at the root at the latest.
    while (const std::optional<QUrl> parent = parentURL(urls.last()))
        urls.append(*parent);
    return urls;
}

void XVExtensions::removeFileAndParentIfEmpty(const QUrl &url)
{
    const QString path = standardizedPath(url);
    // Never the root: that would try to empty the whole file system.
    if (path.isNull() || path == u"/" || !isReachableFileOrDirectoryURL(url))
        return;
    removeItem(nativePath(path));

    const QByteArray parent = nativePath(parentPath(path));
    DIR *dir = ::opendir(parent.constData());
    if (!dir)
        return;
    bool empty = true;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    // rmdir(2) removes only an empty folder, so an item added since the listing is safe.
    if (empty)
        ::rmdir(parent.constData());
}

bool XVExtensions::clobberingCopyToURL(const QUrl &url, const QUrl &destination, KesErrorPtr *error)
{
    const QString destinationPath = standardizedPath(destination);
    if (destinationPath.isNull())
        return false;
    if (refersToSameObjectAsURL(url, destination))
        return true;
    const QString sourcePath = standardizedPath(url);
    if (sourcePath.isNull()) {
        if (error)
            *error = posixError(EINVAL, QStringLiteral("Not a file URL"), url.toString().toUtf8());
        return false;
    }
    const QByteArray source = nativePath(sourcePath);
    const QByteArray target = nativePath(destinationPath);
    // A copy into the folder being copied would keep finding itself.
    if (containsURL(url, destination)) {
        if (error)
            *error = posixError(EINVAL, QStringLiteral("Cannot copy a folder into itself"), target);
        return false;
    }

    Failure failure;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const QByteArray temporary = temporarySiblingPath(target);
        if (copyTree(source, temporary, failure)) {
            if (replaceItem(temporary, target, failure))
                return true;
            removeItem(temporary);
            break;
        }
        // The temporary name was taken by something else: leave that alone and pick another.
        if (failure.path == temporary && failure.code == EEXIST)
            continue;
        removeItem(temporary);
        break;
    }
    if (error)
        *error = posixError(failure.code, failure.operation, failure.path);
    return false;
}

QString XVExtensions::utf8StringContents(const QUrl &url)
{
    struct stat st;
    // Only regular files: a pipe or device could block or never end.
    if (!statFollowingLinks(url, &st) || !S_ISREG(st.st_mode))
        return QString();
    QFile file(standardizedPath(url));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return QString();
    return text.isNull() ? QStringLiteral("") : text;
}
