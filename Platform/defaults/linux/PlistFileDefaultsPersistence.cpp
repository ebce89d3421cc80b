/*
 * Keeps one suite's dictionary in a property list file that is replaced whole, not edited in
 * place. save() encodes the values, writes them to a locked temporary file in the same folder,
 * flushes it and renames it over the settings file. load() first sweeps temporary files that
 * nobody holds locked, then decodes the settings file; contents it can't use are moved to another
 * name and the result is empty. m_mutex makes calls on one object take turns, while flock() on the
 * temporary file tells other processes that a save is under way.
 */
#include "Platform/defaults/linux/PlistFileDefaultsPersistence.h"

#include "Platform/plist/PropertyList.h"
#include "Platform/syslog/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMaxTemporaryFileAttempts = 8;
constexpr int kMaxAsideNameAttempts = 100;
constexpr mode_t kDirectoryMode = 0700;

// Used both to name temporary files and to find them again in the sweep. The names of damaged
// copies carry the other infix, so the sweep doesn't match them.
const QString kTemporaryInfix = QStringLiteral(".tmp-");
const QString kDamagedInfix = QStringLiteral(".damaged-");

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Always returns false, so a caller can report and leave in one statement; a null error pointer is
// accepted.
bool fail(KesErrorPtr *error, const QString &description)
{
    if (error)
        *error = KesError::make(QStringLiteral("KestrixErrorDomain"), -1,
                                {{KesLocalizedDescriptionKey, description}});
    return false;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    // write() may take only part of the data: if 4096 of 10000 bytes go out, the next round starts
    // 4096 bytes further on with 5904 left. A signal before any byte was written just repeats the
    // call.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// An open descriptor outlives its name, so a lock alone doesn't prove that the path still leads to
// the locked file. Device and inode together identify the file; a path that is gone gives false.
bool sameFile(int fd, const QByteArray &path)
{
    struct stat byFd {};
    struct stat byPath {};
    return ::fstat(fd, &byFd) == 0 && ::stat(path.constData(), &byPath) == 0 &&
           byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

// Makes the rename itself durable, not only the file's contents.
void syncDirectory(const QString &directory)
{
    // Best effort: the rename has already happened by now, so a failure here isn't reported.
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool makeDirectory(const QString &directory)
{
    if (QFileInfo(directory).isDir())
        return true;
    // mkpath() creates missing parents with default permissions; only the last folder gets the
    // owner-only mode.
    const QString parent = QFileInfo(directory).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    // EEXIST counts as success because another process may have created the folder since the check
    // above.
    return ::mkdir(QFile::encodeName(directory).constData(), kDirectoryMode) == 0 || errno == EEXIST;
}

// A temporary file that belongs to us: created, locked, and still under its name (a concurrent load in
// another process may have removed it between the creation and the lock). -1 on failure, errno set.
int createLockedTemporaryFile(const QString &finalPath, QByteArray *temporaryPath)
{
    for (int attempt = 0; attempt < kMaxTemporaryFileAttempts; ++attempt) {
        // Built anew for each attempt, because mkostemp() overwrites the X characters in this
        // buffer with the name it chose.
        QByteArray pattern = QFile::encodeName(finalPath + kTemporaryInfix) + "XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // The lock tells loads in other processes that this file is being written, not left by a crash.
        if (::flock(fd, LOCK_EX) == 0 && sameFile(fd, pattern)) {
            *temporaryPath = pattern;
            return fd;
        }
        ::close(fd);
    }
    // The caller puts errno into its message, and after lost races it would hold nothing
    // meaningful.
    errno = EAGAIN;
    return -1;
}

} // namespace

PlistFileDefaultsPersistence::PlistFileDefaultsPersistence(QString suiteName, QString directory)
    : m_suiteName(std::move(suiteName)),
      m_directory(directory.isEmpty() ? defaultDirectory() : std::move(directory))
{
    QString fileName = m_suiteName;
    // A slash would point into a subfolder: suite "a/b" is stored as "a_b.plist" directly in the
    // directory.
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    m_filePath = m_directory + QLatin1Char('/') + fileName + QStringLiteral(".plist");
}

QString PlistFileDefaultsPersistence::defaultDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path would depend on the working directory, so it is ignored just like an unset
    // variable.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kestrix");
}

QString PlistFileDefaultsPersistence::suiteName() const
{
    return m_suiteName;
}

void PlistFileDefaultsPersistence::setBeforeRenameHookForTesting(BeforeRenameHook hook)
{
    std::lock_guard lock(m_mutex);
    // save() calls the hook with m_mutex held, after the flush and before the rename; a false
    // result stops the save there.
    m_beforeRename = std::move(hook);
}

QVariantMap PlistFileDefaultsPersistence::load()
{
    std::lock_guard lock(m_mutex);
    removeStaleTemporaryFiles();

    QFile file(m_filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file stays where it is, since nothing is known to be wrong with its
        // contents; only undecodable data is set aside.
        systemLogWrite(QStringLiteral("The settings of %1 start empty: the file %2 couldn't be opened (%3).")
                           .arg(m_suiteName, m_filePath, file.errorString()));
        return {};
    }
    const QByteArray data = file.readAll();
    file.close();

    KesErrorPtr error;
    const QVariant value = PropertyList::fromData(data, &error);
    if (error) {
        setAside(error->localizedDescription());
        return {};
    }
    // A well-formed list can still have an array or a string at the top, which can't serve as
    // settings.
    if (value.typeId() != QMetaType::QVariantMap) {
        setAside(QStringLiteral("it holds a %1, not a dictionary")
                     .arg(QString::fromLatin1(value.metaType().name())));
        return {};
    }
    return value.toMap();
}

bool PlistFileDefaultsPersistence::save(const QVariantMap &values, KesErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    KesErrorPtr encodeError;
    // Encoding comes first, so values that can't be encoded fail before anything on disk is
    // touched.
    const QByteArray data = PropertyList::toData(values, PropertyList::Format::Xml, &encodeError);
    if (encodeError)
        return fail(error, QStringLiteral("The settings of %1 couldn't be saved: %2")
                               .arg(m_suiteName, encodeError->localizedDescription()));

    if (!makeDirectory(m_directory))
        return fail(error,
                    QStringLiteral("The settings of %1 couldn't be saved because the folder %2 couldn't be "
                                   "created (%3).")
                        .arg(m_suiteName, m_directory, errnoText(errno)));

    QByteArray temporaryPath;
    const int fd = createLockedTemporaryFile(m_filePath, &temporaryPath);
    if (fd < 0)
        return fail(error,
                    QStringLiteral("The settings of %1 couldn't be saved because no temporary file could be "
                                   "created in %2 (%3).")
                        .arg(m_suiteName, m_directory, errnoText(errno)));

    // The errno value is passed in because unlink() and close() may overwrite it before the
    // message is built.
    const auto abandon = [&](const QString &what, int savedErrno) {
        ::unlink(temporaryPath.constData());
        ::close(fd);
        return fail(error, QStringLiteral("The settings of %1 couldn't be saved because %2 (%3).")
                               .arg(m_suiteName, what, errnoText(savedErrno)));
    };
    if (!writeAll(fd, data))
        return abandon(QStringLiteral("the temporary file couldn't be written"), errno);
    // The contents must reach the disk before the rename does, or a power loss could leave the
    // settings name on an incomplete file.
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("the temporary file couldn't be flushed to disk"), errno);

    if (m_beforeRename && !m_beforeRename(QFile::decodeName(temporaryPath))) {
        // Left as a crash would leave it; the next load cleans it up.
        ::close(fd);
        return fail(error,
                    QStringLiteral("The settings of %1 weren't saved: the save was interrupted before it "
                                   "replaced the old file.")
                        .arg(m_suiteName));
    }

    // The old file is untouched up to here. Both names are in one folder, so the rename is atomic
    // and a reader finds either the old contents or the new.
    if (::rename(temporaryPath.constData(), QFile::encodeName(m_filePath).constData()) != 0)
        return abandon(QStringLiteral("the temporary file couldn't replace %1").arg(m_filePath), errno);
    syncDirectory(m_directory);
    ::close(fd);
    return true;
}

void PlistFileDefaultsPersistence::removeStaleTemporaryFiles() const
{
    const QString fileName = QFileInfo(m_filePath).fileName();
    const QStringList candidates = QDir(m_directory)
                                       .entryList({fileName + kTemporaryInfix + QLatin1Char('*')},
                                                  QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &candidate : candidates) {
        const QByteArray path = QFile::encodeName(m_directory + QLatin1Char('/') + candidate);
        // A save may finish between this open and the lock below. Its file then has the settings
        // name, the temporary path no longer leads to it, and sameFile() prevents the unlink.
        // LOCK_NB keeps a load from waiting for a running save.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer holds the lock from creation until after its rename: a file we can lock was left by a
        // save that never finished.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path))
            ::unlink(path.constData());
        ::close(fd);
    }
}

void PlistFileDefaultsPersistence::setAside(const QString &reason) const
{
    const QByteArray original = QFile::encodeName(m_filePath);
    // The stamp counts whole seconds, so two copies made within one second collide. The first
    // candidate ends in the stamp alone, the next in "-2", and the last in "-100".
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside;
    int lastErrno = 0;
    for (int attempt = 0; attempt < kMaxAsideNameAttempts && aside.isEmpty(); ++attempt) {
        const QString candidate = m_filePath + kDamagedInfix + stamp +
                                  (attempt == 0 ? QString() : QStringLiteral("-%1").arg(attempt + 1));
        const QByteArray candidatePath = QFile::encodeName(candidate);
        // link() fails on an existing name, so an earlier damaged copy is never replaced.
        if (::link(original.constData(), candidatePath.constData()) == 0) {
            ::unlink(original.constData());
            aside = candidate;
        } else if (errno != EEXIST) {
            // Kept before the fallback can change errno, so the log gives the reason why link()
            // failed.
            lastErrno = errno;
            // Some file systems have no hard links; fall back to a rename onto a name that is free now.
            if (!QFileInfo::exists(candidate) &&
                ::rename(original.constData(), candidatePath.constData()) == 0)
                aside = candidate;
            else
                break;
        }
    }
    if (!aside.isEmpty()) {
        systemLogWrite(
            QStringLiteral("The settings file %1 of %2 is damaged (%3). It was kept as %4 and the settings "
                           "start empty.")
                .arg(m_filePath, m_suiteName, reason, aside));
        // Flushes the folder so that the new name of the damaged copy survives a power loss too.
        syncDirectory(m_directory);
    } else {
        systemLogWrite(
            QStringLiteral("The settings file %1 of %2 is damaged (%3) and couldn't be moved aside (%4). "
                           "The settings start empty and the next save replaces it.")
                .arg(m_filePath, m_suiteName, reason, errnoText(lastErrno)));
    }
}

} // namespace platform
