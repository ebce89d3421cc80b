/*
 * Turns zip bytes into a KesPackage in one pass over the entries and gives up at the first
 * problem. loadResultFromZipData opens the archive over the caller's buffer, then takes an entry
 * through its name, type, path, declared size, extraction and storing, in that order, so refusals
 * that need no data come before the entry is decompressed. attributesOf supplies the type and the
 * executable flag, extract the bytes. Failures come out as loader errors, with libzip's or the
 * package's error attached where there is one, and the partly filled package is dropped.
 */
#include "Kes/extensions/KesZipLoader.h"

#include "Kes/extensions/KesPackage.h"
#include "Kes/shell/core/KesErrors.h"

#include <QStringList>

#include <zip.h>

#include <sys/stat.h>

#include <limits>
#include <memory>

namespace {

KesErrorPtr zipLoaderError(const QString &description, KesErrorPtr underlying = nullptr)
{
    // The underlying key is left out when there is no cause, so its presence means that a lower
    // error exists.
    QVariantMap userInfo;
    userInfo.insert(KesLocalizedDescriptionKey, description);
    if (underlying) {
        userInfo.insert(KesUnderlyingErrorKey, QVariant::fromValue(std::move(underlying)));
    }
    return KesError::make(KesZipLoaderErrorDomain, KesZipLoaderErrorCode, std::move(userInfo));
}

/// libzip's own error, as the underlying error of a loader error.
KesErrorPtr libzipError(zip_error_t *error)
{
    QVariantMap userInfo;
    // The text belongs to the zip_error_t, so it is copied into a QString before the caller
    // finishes that error.
    userInfo.insert(KesLocalizedDescriptionKey, QString::fromUtf8(zip_error_strerror(error)));
    return KesError::make(QStringLiteral("libzip"), zip_error_code_zip(error), std::move(userInfo));
}

// zip_discard closes without writing anything back, which suits a read-only archive and leaves no
// failure to report from a destructor.
struct ArchiveCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

enum class EntryType { File, Folder, SymbolicLink, Special };

struct EntryAttributes {
    EntryType type = EntryType::File;
    bool executable = false;
};

/// Type and permission bits from the external attributes: Unix archivers keep the mode in the high 16
/// bits; other systems only mark folders, by a trailing "/".
EntryAttributes attributesOf(zip_t *archive, zip_uint64_t index, const QString &name)
{
    EntryAttributes attributes;
    zip_uint8_t system = 0;
    zip_uint32_t external = 0;
    const bool known = zip_file_get_external_attributes(archive, index, 0, &system, &external) == 0;
    // A Unix mode of 0100755 arrives as 0x81ED0000; the shift gives 0x81ED, whose type bits say
    // regular file and whose 0111 bits say executable. Entries from other systems, or with
    // unreadable attributes, get mode 0: their type comes from the name and they are not
    // executable.
    const zip_uint32_t mode = (known && system == ZIP_OPSYS_UNIX) ? (external >> 16) : 0;
    switch (mode & S_IFMT) {
    case S_IFLNK:
        attributes.type = EntryType::SymbolicLink;
        break;
    case S_IFDIR:
        attributes.type = EntryType::Folder;
        break;
    case 0:
    case S_IFREG:
        // The trailing "/" also wins over a regular-file mode, so such an entry counts as a
        // folder.
        attributes.type = name.endsWith(u'/') ? EntryType::Folder : EntryType::File;
        break;
    default:
        attributes.type = EntryType::Special;
        break;
    }
    attributes.executable = (mode & 0111) != 0;
    return attributes;
}

/// The entry's bytes, at most declaredSize of them; null with the error otherwise.
QByteArray extract(zip_t *archive, zip_uint64_t index, qint64 declaredSize, const QString &entryPath,
                   KesErrorPtr *error)
{
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        *error = libzipError(zip_get_error(archive));
        return {};
    }
    QByteArray data;
    // The caller has already had this size accepted by the package, so the reservation follows
    // that check.
    data.reserve(declaredSize);
    char chunk[KesZipLoader::ExtractionChunkSize];
    qint64 count = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), chunk, sizeof chunk);
        if (read < 0) {
            *error = libzipError(zip_file_get_error(file.get()));
            return {};
        }
        if (read == 0) {
            break;
        }
        count += read;
        // Tested before the append, so data never grows past the declared size. With 20000
        // declared, the first full chunk brings the count to 16384; a second one of 3617 bytes
        // makes 20001 and is refused.
        if (count > declaredSize) {
            *error = zipLoaderError(QStringLiteral("File size mismatch while extracting ") + entryPath +
                                    QStringLiteral("."));
            return {};
        }
        data.append(chunk, read);
    }
    // An entry without bytes must still come back non-null, since null stands for failure.
    if (data.isNull()) {
        data = QByteArray("", 0);
    }
    return data;
}

} // namespace

KesPackageLoadResultPtr KesZipLoader::loadResultFromZipData(const QByteArray &data, KesErrorPtr *error)
{
    // Records the error and yields null, so a refusal is a single return statement.
    auto fail = [error](KesErrorPtr failure) {
        KesSetErrorOut(error, std::move(failure));
        return nullptr;
    };
    zip_error_t openError;
    zip_error_init(&openError);
    // The 0 tells libzip not to free the buffer: it reads the caller's bytes in place, so data
    // must outlive the archive, which closes when this function returns.
    zip_source_t *source =
        zip_source_buffer_create(data.constData(), static_cast<zip_uint64_t>(data.size()), 0, &openError);
    std::unique_ptr<zip_t, ArchiveCloser> archive;
    if (source) {
        archive.reset(zip_open_from_source(source, ZIP_RDONLY, &openError));
        if (!archive) {
            // A successful open hands the source to the archive; after a failed one it is still
            // ours to free.
            zip_source_free(source);
        }
    }
    if (!archive) {
        // The error's text must be taken before zip_error_fini releases it.
        KesErrorPtr underlying = libzipError(&openError);
        zip_error_fini(&openError);
        return fail(zipLoaderError(QStringLiteral("Failed to open ZIP archive."), underlying));
    }
    zip_error_fini(&openError);

    auto package = std::make_shared<KesPackage>();
    QString topLevelFolder;
    bool addedFile = false;
    const zip_int64_t entryCount = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entryCount; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // Strict decoding: UTF-8 only when the entry's language-encoding flag says so, else code page 437.
        const char *rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_STRICT);
        if (!rawName) {
            return fail(zipLoaderError(QStringLiteral("Failed to open ZIP archive."),
                                       libzipError(zip_get_error(archive.get()))));
        }
        const QString entryPath = QString::fromUtf8(rawName);
        if (entryPath.startsWith(u'/')) {
            return fail(zipLoaderError(QStringLiteral("Archive contains absolute path: ") + entryPath));
        }
        // Empty parts vanish, so "a//b/" gives "a" and "b". An entry with an empty name has no
        // components and is skipped.
        const QStringList components = entryPath.split(u'/', Qt::SkipEmptyParts);
        if (components.isEmpty() || components.first() == u"__MACOSX") {
            continue;
        }
        // A null name means that no folder has been chosen yet. The first entry outside "__MACOSX"
        // chooses it, and later ones must match it exactly, case included.
        if (topLevelFolder.isNull()) {
            if (!components.first().endsWith(QStringLiteral(".kestrixext"))) {
                return fail(zipLoaderError(
                    QStringLiteral("Archive does not contain a .kestrixext package (found \"") +
                    components.first() + QStringLiteral("\").")));
            }
            topLevelFolder = components.first();
        }
        if (components.first() != topLevelFolder) {
            return fail(zipLoaderError(QStringLiteral("Archive contains multiple top-level folders.")));
        }
        const EntryAttributes attributes = attributesOf(archive.get(), index, entryPath);
        // The package stores files only. Folder entries still take part in the top-level check
        // above, but an archive of nothing else ends in the "did not contain any files" error.
        if (attributes.type == EntryType::Folder) {
            continue;
        }
        if (attributes.type == EntryType::SymbolicLink) {
            return fail(zipLoaderError(QStringLiteral("Symlinks are not allowed in extensions. (") +
                                       entryPath + QStringLiteral(")")));
        }
        if (attributes.type == EntryType::Special) {
            return fail(zipLoaderError(QStringLiteral("Special files are not allowed in extensions. (") +
                                       entryPath + QStringLiteral(")")));
        }
        // A lone component that is not a folder is a file bearing the top-level folder's own name;
        // it would leave an empty relative path.
        if (components.size() == 1) {
            return fail(
                zipLoaderError(QStringLiteral("Archive contains files directly in the package root. (") +
                               entryPath + QStringLiteral(")")));
        }
        // The first component needs no test, as it ends in ".kestrixext". Whole components are
        // compared, so a name such as "a..b" passes.
        const QStringList inner = components.mid(1);
        if (inner.contains(QStringLiteral(".")) || inner.contains(QStringLiteral(".."))) {
            return fail(zipLoaderError(QStringLiteral("Archive contains unsafe path components. (") +
                                       entryPath + QStringLiteral(")")));
        }
        const QString relativePath = inner.join(u'/');
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            return fail(zipLoaderError(QStringLiteral("Failed to extract ") + entryPath + QStringLiteral("."),
                                       libzipError(zip_get_error(archive.get()))));
        }
        // A larger value would turn negative in the cast to qint64 and break the size comparisons.
        if (stat.size > static_cast<zip_uint64_t>(std::numeric_limits<qint64>::max())) {
            return fail(zipLoaderError(QStringLiteral("File is too large to load into memory. (") +
                                       entryPath + QStringLiteral(")")));
        }
        KesErrorPtr refusal;
        // Asked before extraction, from the declared size alone, so a refused entry costs no
        // memory for its bytes.
        if (!package->canAddEntryWithPath(relativePath, stat.size, &refusal)) {
            return fail(zipLoaderError(
                QStringLiteral("Cannot add entry ") + relativePath + QStringLiteral("."), refusal));
        }
        const auto declaredSize = static_cast<qint64>(stat.size);
        KesErrorPtr extractionError;
        const QByteArray bytes = extract(archive.get(), index, declaredSize, entryPath, &extractionError);
        if (extractionError) {
            // The loader's own errors already name the entry; only libzip's need wrapping to keep
            // the promised domain.
            if (extractionError->domain() == KesZipLoaderErrorDomain) {
                return fail(extractionError);
            }
            return fail(zipLoaderError(QStringLiteral("Failed to extract ") + entryPath + QStringLiteral("."),
                                       extractionError));
        }
        // extract refuses surplus bytes; this catches a shortfall, such as 90 bytes where 100 were
        // declared.
        if (bytes.size() != declaredSize) {
            return fail(
                zipLoaderError(QStringLiteral("File size mismatch for ") + entryPath + QStringLiteral(".")));
        }
        if (!package->addEntryWithPath(relativePath, bytes, attributes.executable, &refusal)) {
            return fail(zipLoaderError(
                QStringLiteral("Failed to add entry ") + relativePath + QStringLiteral("."), refusal));
        }
        addedFile = true;
    }
    if (!addedFile) {
        return fail(zipLoaderError(QStringLiteral("ZIP archive did not contain any files.")));
    }
    return std::make_shared<const KesPackageLoadResult>(std::move(package), topLevelFolder);
}
