/*
 * Builds an extension package in memory from a folder, a ZIP archive or snippet text, refusing
 * files that break the path and size rules. The folder and text loaders start with an empty
 * package and feed it through addEntryWithPath, which runs canAddEntryWithPath and then updates
 * the sorted list, the path set and the byte total together. The ZIP loaders leave the unpacking
 * to KesZipLoader. Failures travel as a null or false return plus an error that often wraps a more
 * specific cause. Lookups read the sorted list and change nothing.
 */
#include "Kes/extensions/KesPackage.h"

#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/model/KesPackageDigest.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/extensions/KesPackagePathOrder.h"
#include "Kes/extensions/KesZipLoader.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVRegexUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Stored paths and lookup arguments both pass through here, so an "é" typed as one character and
// one typed as "e" plus a combining accent name the same file.
QString nfc(const QString &path)
{
    return path.normalized(QString::NormalizationForm_C);
}

// The system's text goes in as an argument of "%@" rather than as the format itself, so a percent
// sign in it is not read as a placeholder.
KesErrorPtr systemError(const std::error_code &code)
{
    return KesMakeErrorWithCode(nullptr, code.value(), QStringLiteral("%@"),
                                QString::fromStdString(code.message()));
}

// Turns the raw bytes of a native path back into a QString; the counterpart of the
// QFile::encodeName call in loadFromFolderURL.
QString pathString(const std::filesystem::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace

bool KesPackage::canAddEntryWithPath(const QString &path, quint64 size, KesErrorPtr *error) const
{
    if (path.isNull()) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Missing path")));
        return false;
    }
    if (path.isEmpty()) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Empty path")));
        return false;
    }
    // The remaining path checks and the error texts use the NFC form, because that is the form
    // addEntryWithPath stores.
    const QString normalized = nfc(path);
    // Control characters, lone surrogates, absolute names and dot components have no place in a package:
    // they would escape the runtime folder or make the digest's UTF-8 form ambiguous.
    if (!KesIsSafePackagePath(normalized)) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Unsafe path: %@"), normalized));
        return false;
    }
    // The set holds lower-case paths, so once "README.md" is in the package, "readme.md" is
    // refused as a duplicate.
    if (m_paths.contains(normalized.toLower())) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Duplicate path: %@"), normalized));
        return false;
    }
    // This has to come before the total check, which relies on size being bounded. A file of
    // exactly 1048576 bytes passes; one of 1048577 does not.
    if (size > MaxFileSize) {
        KesSetErrorOut(error,
                       KesMakeError(nullptr, QStringLiteral("File is too large (%lu bytes, max %lu): %@"),
                                    size, MaxFileSize, normalized));
        return false;
    }
    // size alone is at most MaxFileSize here, so the sum cannot overflow.
    if (size + m_totalSize > MaxTotalSize) {
        KesSetErrorOut(error, KesMakeError(nullptr,
                                           QStringLiteral("Total size of files is too large (max %lu bytes)"),
                                           MaxTotalSize));
        return false;
    }
    // With 99 files present one more is accepted, making 100; the next is refused. Empty files
    // count here although they add nothing to the total size.
    if (m_entries.size() >= MaxFileCount) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Too many files (max %lu)"),
                                           static_cast<quint64>(MaxFileCount)));
        return false;
    }
    return true;
}

// Runs all checks before touching a member, so a refusal leaves the list, the path set and the
// total as they were.
bool KesPackage::addEntryWithPath(const QString &path, const QByteArray &data, bool executable,
                                  KesErrorPtr *error)
{
    // A null path is kept null so that canAddEntryWithPath can report "Missing path" rather than
    // "Empty path".
    const QString normalized = path.isNull() ? QString() : nfc(path);
    if (!canAddEntryWithPath(normalized, static_cast<quint64>(data.size()), error)) {
        return false;
    }
    // Tested after the path and limits, so null data under a refused path yields the path's error.
    // Null data has size 0 and would otherwise pass as an empty file.
    if (data.isNull()) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Missing data")));
        return false;
    }
    auto file = std::make_shared<const KesPackageFile>(normalized, data, executable);
    // The binary search needs m_entries to be sorted already, which holds because this is the only
    // place that inserts. The new file goes before the first entry that does not compare less than
    // its path.
    const auto position = std::lower_bound(m_entries.begin(), m_entries.end(), normalized,
                                           [](const KesPackageFilePtr &entry, const QString &key) {
                                               return KesComparePackagePaths(entry->path(), key) < 0;
                                           });
    m_entries.insert(position, std::move(file));
    // The key must be formed exactly as in canAddEntryWithPath (NFC, then lower case), or
    // duplicates would no longer be found.
    m_paths.insert(normalized.toLower());
    m_totalSize += static_cast<quint64>(data.size());
    return true;
}

QList<KesPackageFilePtr> KesPackage::sortedPackageFiles() const
{
    return m_entries;
}

// A linear scan, short because a package holds at most 100 files. The match is case-sensitive
// although uniqueness is not: with "Main.js" stored, looking up "main.js" gives null, yet adding
// "main.js" is refused.
KesPackageFilePtr KesPackage::packageFileWithPath(const QString &path) const
{
    const QString normalized = nfc(path);
    for (const KesPackageFilePtr &entry : m_entries) {
        if (entry->path() == normalized) {
            return entry;
        }
    }
    return nullptr;
}

bool KesPackage::containsFileWithPath(const QString &path) const
{
    return packageFileWithPath(path) != nullptr;
}

// An empty file gives an empty byte array; no value at all means that there is no such file.
std::optional<QByteArray> KesPackage::contentsOfFileWithPath(const QString &path) const
{
    if (const KesPackageFilePtr file = packageFileWithPath(path)) {
        return file->data();
    }
    return std::nullopt;
}

std::optional<QByteArray> KesPackage::packageDigest() const
{
    return KesPackageDigestForFiles(m_entries);
}

// Folders: only regular files and folders are read; hidden items (and everything inside hidden folders)
// are skipped; symbolic links anywhere refuse the whole folder, even those pointing inside it, and so do
// FIFOs, devices and sockets (reading one would block or never end). Each file is checked against the
// limits before its bytes are read, and at most one byte more than its size is ever read.
KesPackageLoadResultPtr KesPackage::loadFromFolderURL(const QUrl &folderURL, KesErrorPtr *error)
{
    namespace fs = std::filesystem;
    const QString folderPath = folderURL.toLocalFile();
    std::error_code ec;
    // Links in the path of the folder itself are resolved here, so the root can be compared with
    // the canonical item paths built in the loop.
    const fs::path root = fs::canonical(fs::path(QFile::encodeName(folderPath).toStdString()), ec);
    // An empty location is refused even if no system error was reported; the error then has no
    // underlying cause.
    if (ec || folderPath.isEmpty()) {
        KesSetErrorOut(error, KesMakeError(ec ? systemError(ec) : nullptr,
                                           QStringLiteral("Failed to get NSURLCanonicalPathKey for %@"),
                                           folderPath));
        return nullptr;
    }
    const QString rootPath = pathString(root);
    auto package = std::make_shared<KesPackage>();
    KesErrorPtr walkError;

    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) {
        walkError = KesMakeError(systemError(ec), QStringLiteral("Error enumerating directory: %@"),
                                 folderURL.toString());
    }
    // A failed increment sets ec and ends the loop; the check after the loop turns that into an
    // error, so a partly read folder is not returned as a complete package.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry &entry = *it;
        const QString itemPath = pathString(entry.path());
        // This comes before the type checks, so a hidden link or FIFO is skipped instead of
        // refusing the folder. Turning recursion off keeps the walk out of a hidden folder's
        // contents.
        if (entry.path().filename().native().starts_with('.')) {
            it.disable_recursion_pending();
            continue;
        }
        auto propertyError = [&](const char *key, const std::error_code &cause) {
            KesSetErrorOut(error, KesMakeError(systemError(cause), QStringLiteral("Failed to get %@ for %@"),
                                               QString::fromLatin1(key), itemPath));
        };
        std::error_code itemError;
        // symlink_status describes the link itself, not its target, so a link to a folder is not
        // taken for a folder and reaches the link check below.
        const fs::file_status status = entry.symlink_status(itemError);
        if (itemError) {
            propertyError("NSURLIsDirectoryKey", itemError);
            return nullptr;
        }
        // Folders get no entry of their own; they appear only as parts of their files' paths, and
        // an empty folder leaves no trace.
        if (fs::is_directory(status)) {
            continue;
        }
        // The canonical path resolves the folders above the item but not the item itself, so a link is
        // reported as the link it is.
        const fs::path parent = fs::canonical(entry.path().parent_path(), itemError);
        if (itemError) {
            propertyError("NSURLCanonicalPathKey", itemError);
            return nullptr;
        }
        const QString canonicalPath = pathString(parent / entry.path().filename());
        if (fs::is_symlink(status)) {
            KesSetErrorOut(
                error, KesMakeError(nullptr, QStringLiteral("Symlinks are not allowed: %@"), canonicalPath));
            return nullptr;
        }
        // Linux has no alias files; the link check above covers what they would be.
        if (!canonicalPath.startsWith(rootPath + u'/')) {
            KesSetErrorOut(
                error, KesMakeError(nullptr, QStringLiteral("Path escapes package root: %@"), canonicalPath));
            return nullptr;
        }
        // The extra 1 drops the slash: with root "/tmp/pkg" (8 characters), "/tmp/pkg/lib/a.js"
        // becomes "lib/a.js".
        const QString relativePath = canonicalPath.mid(rootPath.size() + 1);
        if (!fs::is_regular_file(status)) {
            KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Only regular files are allowed: %@"),
                                               canonicalPath));
            return nullptr;
        }
        const std::uintmax_t size = entry.file_size(itemError);
        if (itemError) {
            propertyError("NSURLFileSizeKey", itemError);
            return nullptr;
        }
        KesErrorPtr refusal;
        // Asking with the reported size first means that a file over the limits is refused without
        // being opened.
        if (!package->canAddEntryWithPath(relativePath, size, &refusal)) {
            KesSetErrorOut(
                error, KesMakeError(refusal, QStringLiteral("Can't add file entry for %@"), relativePath));
            return nullptr;
        }
        // One execute bit for owner, group or others is enough: mode 0744 counts as executable,
        // 0644 does not.
        const bool executable = (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                                         fs::perms::others_exec)) != fs::perms::none;
        QFile file(itemPath);
        if (!file.open(QIODevice::ReadOnly)) {
            KesSetErrorOut(error,
                           KesMakeError(KesMakeError(nullptr, QStringLiteral("%@"), file.errorString()),
                                        QStringLiteral("Could not load file data: %@"), itemPath));
            return nullptr;
        }
        // One byte more than expected is enough to see that the file grew.
        QByteArray data = file.read(static_cast<qint64>(size) + 1);
        if (file.error() != QFileDevice::NoError) {
            KesSetErrorOut(error,
                           KesMakeError(KesMakeError(nullptr, QStringLiteral("%@"), file.errorString()),
                                        QStringLiteral("Could not load file data: %@"), itemPath));
            return nullptr;
        }
        // Catches a file that changed after its size was taken. For a reported size of 10, a file
        // grown to 12 bytes yields 11 and one cut to 7 yields 7; both are refused.
        if (static_cast<std::uintmax_t>(data.size()) != size) {
            KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("File size mismatch: %@"), itemPath));
            return nullptr;
        }
        // addEntryWithPath treats null data as missing, so an empty file must arrive as an empty
        // but non-null array.
        if (data.isNull()) {
            data = QByteArray("", 0);
        }
        // Runs the checks again, now with the size of the bytes actually read, and only then
        // stores the file.
        if (!package->addEntryWithPath(relativePath, data, executable, &refusal)) {
            KesSetErrorOut(error, KesMakeError(refusal, QStringLiteral("Failed to add file entry for %@"),
                                               relativePath));
            return nullptr;
        }
    }
    if (ec && !walkError) {
        walkError = KesMakeError(systemError(ec), QStringLiteral("Error enumerating directory: %@"),
                                 folderURL.toString());
    }
    // A walk that ends without an error may have found no files; the result then holds an empty
    // package, which is not an error here.
    if (walkError) {
        KesSetErrorOut(error, walkError);
        return nullptr;
    }
    // The last component as given (not the canonical one), also when the location ends in "/".
    return std::make_shared<const KesPackageLoadResult>(std::move(package),
                                                        QFileInfo(QDir::cleanPath(folderPath)).fileName());
}

KesPackageLoadResultPtr KesPackage::loadFromZipURL(const QUrl &fileURL, KesErrorPtr *error)
{
    QFile file(fileURL.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        KesSetErrorOut(error,
                       KesMakeError(KesMakeError(nullptr, QStringLiteral("%@"), file.errorString()),
                                    QStringLiteral("Failed to read ZIP file: %@"), fileURL.toLocalFile()));
        return nullptr;
    }
    const qint64 size = file.size();
    QByteArray data;
    // A zero-length file cannot be mapped; it is passed on as empty data, and loadFromZipData
    // reports it.
    if (size > 0) {
        if (uchar *mapped = file.map(0, size)) {
            // The loader only reads the bytes while this function runs, so the mapping need not be copied.
            data = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size);
        } else {
            // Mapping can fail for a file that is still readable, so the bytes are then read into
            // memory instead.
            data = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                KesSetErrorOut(error,
                               KesMakeError(KesMakeError(nullptr, QStringLiteral("%@"), file.errorString()),
                                            QStringLiteral("Failed to read ZIP file: %@"),
                                            fileURL.toLocalFile()));
                return nullptr;
            }
        }
    }
    return loadFromZipData(data, error);
}

KesPackageLoadResultPtr KesPackage::loadFromZipData(const QByteArray &data, KesErrorPtr *error)
{
    if (data.isEmpty()) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("ZIP archive is empty.")));
        return nullptr;
    }
    // The ZIP loader's own error is kept as the cause beneath the general message.
    KesErrorPtr zipError;
    KesPackageLoadResultPtr result = KesZipLoader::loadResultFromZipData(data, &zipError);
    if (!result) {
        KesSetErrorOut(error,
                       KesMakeError(zipError, QStringLiteral("Failed to load extension from ZIP data.")));
        return nullptr;
    }
    return result;
}

// "#kestrix" and "# Kestrix" match, while "#" followed by two spaces and "kestrix" does not.
// loadFromText does not call this, so testing for the marker is up to its callers.
bool KesPackage::isCandidateSnippetText(const QString &text)
{
    return xv_isMatchedByRegex(text, QStringLiteral("(?is)# ?kestrix"));
}

KesPackageLoadResultPtr KesPackage::loadFromText(const QString &text, KesErrorPtr *error)
{
    // A null suffix stands for text whose source gives no file extension.
    return loadFromText(text, QString(), error);
}

KesPackageLoadResultPtr KesPackage::loadFromText(const QString &text, const QString &sourceSuffix,
                                                 KesErrorPtr *error)
{
    const std::shared_ptr<KesExtensionStaticConfigLoader> loader = KesExtensionStaticConfigLoader::shared();
    if (!loader) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("No configuration loader")));
        return nullptr;
    }
    QString embedType;
    QString fileName;
    bool executable = false;
    QString message;
    // One call fills the embed type, file name and executable flag used below; when it gives no
    // configuration, message becomes the error text.
    const std::optional<QVariantMap> config =
        loader->getConfigFromText(text, sourceSuffix, &embedType, &fileName, &executable, &message);
    if (!config) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
        return nullptr;
    }
    // Checked before validation, so text without a known language gets this message rather than a
    // validation error.
    if (embedType == KesExtensionStaticConfigLoader::UnknownEmbedType) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Specify language or interpreter")));
        return nullptr;
    }
    // Cleared so that text left by the parsing step cannot show up as the reason for a failed
    // validation.
    message.clear();
    if (!loader->validateStaticConfig(*config, &message)) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
        return nullptr;
    }
    auto package = std::make_shared<KesPackage>();
    KesErrorPtr refusal;
    // The module's file name becomes a path of its own: it must stay one component inside the package.
    if (!KesIsSafePackageFileName(nfc(fileName))) {
        refusal = KesMakeError(nullptr, QStringLiteral("Unsafe file name: %@"), fileName);
    } else {
        // As in the folder loader, empty content must be non-null, or addEntryWithPath would
        // refuse it as missing data.
        QByteArray bytes = text.toUtf8();
        if (bytes.isNull()) {
            bytes = QByteArray("", 0);
        }
        package->addEntryWithPath(fileName, bytes, executable, &refusal);
    }
    // The result of addEntryWithPath is not looked at; a set refusal is the one sign of failure
    // for both the name check and the insertion.
    if (refusal) {
        KesSetErrorOut(error, KesMakeError(refusal, QStringLiteral("File processing error")));
        return nullptr;
    }
    return std::make_shared<const KesPackageLoadResult>(std::move(package), QString());
}

QStringList KesSnippetFileExtensions()
{
    return {QStringLiteral("js"), QStringLiteral("ts"), QStringLiteral("yaml"), QStringLiteral("yml")};
}
