/*
 * Unpacks a ZIP archive in two passes. The first reads the directory, refuses unwanted names,
 * kinds and sizes, and builds a list of cleaned entries. The second works from that list alone,
 * creating folders, copying data in chunks and reporting progress against the total found in the
 * first pass. A failure in either pass goes through one helper that sets the error and returns
 * false, while the archive and entry handles close themselves.
 */
#include "Kes/updates/KesUpdateArchiveExtractor.h"

#include "Kes/shell/core/KesErrors.h"
#include "Kes/updates/KesUpdatesController.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr qint64 kChunkBytes = 65536;

KesErrorPtr extractError(const QString &description)
{
    return KesError::make(KesUpdaterErrorDomain, 3, {{KesLocalizedDescriptionKey, description}});
}

struct ArchiveCloser {
    // zip_discard closes the archive without trying to write changes back.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

} // namespace

bool KesUpdateArchiveExtractor::extract(const QString &archivePath, const QString &destination,
                                        const std::function<void(double)> &progress, KesErrorPtr *error)
{
    auto fail = [error](const QString &description) {
        KesSetErrorOut(error, extractError(description));
        return false;
    };
    int openError = 0;
    // ZIP_CHECKCONS makes libzip run extra consistency checks on the archive while opening it, and
    // a failure there counts as an invalid archive.
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    if (!archive)
        return fail(QStringLiteral("The update archive is not a valid ZIP archive."));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0 || count > kMaxEntries)
        return fail(QStringLiteral("The update archive holds no files or too many."));

    // Check every entry before a byte is written, so a refused archive leaves nothing half-made.
    qint64 totalBytes = 0;
    // What the second pass needs of an entry. The path has been rejoined from its components, so
    // "a//b/" is kept as "a/b" and the folder flag carries what the trailing slash said.
    struct Entry {
        zip_uint64_t index;
        QString path;
        bool folder;
        bool executable;
        qint64 size;
    };
    QList<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char *rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_STRICT);
        if (!rawName)
            return fail(QStringLiteral("The update archive cannot be read."));
        const QString name = QString::fromUtf8(rawName);
        if (name.startsWith(u'/'))
            return fail(QStringLiteral("Archive contains absolute path: ") + name);
        const QStringList components = name.split(u'/', Qt::SkipEmptyParts);
        // Only an empty name gets here without components, since a leading slash was refused
        // above.
        if (components.isEmpty())
            continue;
        if (components.contains(QStringLiteral(".")) || components.contains(QStringLiteral("..")) ||
            name.contains(u'\\') || name.contains(QChar(0)))
            return fail(QStringLiteral("Archive contains unsafe path components. (") + name +
                        QStringLiteral(")"));
        zip_uint8_t system = 0;
        zip_uint32_t external = 0;
        const bool known = zip_file_get_external_attributes(archive.get(), index, 0, &system, &external) == 0;
        // Unix archives keep the file mode in the upper 16 bits: 0x81ED0000 gives octal 100755, a
        // regular executable file. For another system, or when the attributes cannot be read, the
        // mode is 0.
        const zip_uint32_t mode = (known && system == ZIP_OPSYS_UNIX) ? (external >> 16) : 0;
        bool folder = false;
        switch (mode & S_IFMT) {
        case S_IFLNK:
            return fail(QStringLiteral("Symlinks are not allowed in updates. (") + name +
                        QStringLiteral(")"));
        case S_IFDIR:
            folder = true;
            break;
        // Without a type in the mode, or with that of a regular file, a trailing slash decides
        // whether the entry is a folder.
        case 0:
        case S_IFREG:
            folder = name.endsWith(u'/');
            break;
        default:
            return fail(QStringLiteral("Special files are not allowed in updates. (") + name +
                        QStringLiteral(")"));
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return fail(QStringLiteral("The update archive cannot be read."));
        // Comparing with the room left avoids adding first, which could overflow for a huge
        // declared size. totalBytes never passes the cap, so the difference is not negative and
        // the casts below lose nothing.
        if (stat.size > zip_uint64_t(kMaxTotalBytes - totalBytes))
            return fail(QStringLiteral("The update archive is too large to extract."));
        totalBytes += qint64(stat.size);
        // Any one of the three execute bits is enough; a mode of 0 gives a plain file.
        entries.append({index, components.join(u'/'), folder, (mode & 0111) != 0, qint64(stat.size)});
    }

    const QDir root(destination);
    qint64 written = 0;
    char chunk[kChunkBytes];
    for (const Entry &entry : entries) {
        const QString target = root.filePath(entry.path);
        const QString folder = entry.folder ? target : QFileInfo(target).path();
        // Folders are made one component at a time below the root, none of which can be a link: the
        // archive holds none, and nothing else writes into the private staging folder.
        if (!root.mkpath(QDir(destination).relativeFilePath(folder)))
            return fail(QStringLiteral("Cannot create a folder of the update: ") + entry.path);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (entry.folder)
            continue;
        std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive.get(), entry.index, 0));
        if (!file)
            return fail(QStringLiteral("Failed to extract ") + entry.path + QStringLiteral("."));
        // O_EXCL refuses a path that already exists, so a second entry with the same name stops
        // the extraction instead of overwriting the first.
        const int fd =
            ::open(QFile::encodeName(target).constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.executable ? 0755 : 0644);
        if (fd < 0)
            return fail(QStringLiteral("Cannot write a file of the update: ") + entry.path);
        qint64 entryBytes = 0;
        // Errors in the loop set this flag and break instead of returning, so the descriptor is
        // closed below on each way out.
        bool ok = true;
        for (;;) {
            const zip_int64_t read = zip_fread(file.get(), chunk, sizeof chunk);
            if (read < 0) {
                ok = false;
                break;
            }
            if (read == 0)
                break;
            entryBytes += read;
            // Tested before writing: if an entry declares 100 bytes and the first chunk brings
            // 65536, none of that chunk reaches the disk. A short write counts as a failure.
            if (entryBytes > entry.size || ::write(fd, chunk, size_t(read)) != read) {
                ok = false;
                break;
            }
            written += read;
            if (progress && totalBytes > 0)
                progress(double(written) / double(totalBytes));
        }
        // The umask must not take the modes away: they are what the program needs to run.
        ::fchmod(fd, entry.executable ? 0755 : 0644);
        ::close(fd);
        // This also catches an entry that ends early, with fewer bytes than it declared.
        if (!ok || entryBytes != entry.size)
            return fail(QStringLiteral("File size mismatch while extracting ") + entry.path +
                        QStringLiteral("."));
    }
    // Archives holding only folders or empty files report nothing in the loop, so the end is
    // announced here.
    if (progress)
        progress(1.0);
    return true;
}
