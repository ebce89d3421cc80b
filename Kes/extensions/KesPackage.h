#pragma once

// An extension package in memory: at most 100 files, 1 MiB each and 2 MiB in all, kept sorted by
// KesComparePackagePaths, with paths in NFC that are unique regardless of letter case. A package is
// built on one thread (by a loader) and afterwards only read, from any thread; nothing removes or
// replaces a file once added.

#include "Kes/extensions/KesPackageListing.h"
#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class KesPackage;
class KesPackageLoadResult;
using KesPackagePtr = std::shared_ptr<const KesPackage>;
using KesPackageLoadResultPtr = std::shared_ptr<const KesPackageLoadResult>;

class KesPackage : public KesPackageListing {
public:
    static constexpr qsizetype MaxFileCount = 100;
    static constexpr quint64 MaxFileSize = 1048576;  // bytes
    static constexpr quint64 MaxTotalSize = 2097152; // bytes

    KesPackage() = default;

    /// Whether a file of this path and size could be added now; the first failing check, in the order
    /// missing path, empty path, unsafe path, duplicate, file size, total size, file count, decides the
    /// error. Changes nothing; loaders ask before reading a file's bytes.
    bool canAddEntryWithPath(const QString &path, quint64 size, KesErrorPtr *error = nullptr) const;
    /// Adds the file (path normalized to NFC) at its sorted place, or refuses it and changes nothing.
    /// Null data is refused ("Missing data"); empty data is a file like any other.
    bool addEntryWithPath(const QString &path, const QByteArray &data, bool executable,
                          KesErrorPtr *error = nullptr);

    /// The files, sorted.
    QList<KesPackageFilePtr> sortedPackageFiles() const override;
    /// The file whose NFC path equals the NFC form of the argument exactly (case-sensitive), or null.
    KesPackageFilePtr packageFileWithPath(const QString &path) const override;
    bool containsFileWithPath(const QString &path) const override;
    std::optional<QByteArray> contentsOfFileWithPath(const QString &path) const override;

    /// The package digest of the files (KesPackageDigestForFiles); none for an empty package. Computed
    /// at every call.
    std::optional<QByteArray> packageDigest() const;

    qsizetype count() const { return m_entries.size(); }
    /// The sum of the files' byte lengths.
    quint64 totalSize() const { return m_totalSize; }

    // Loaders. Each stops at the first failure and returns null with the error; see KesPackage.cpp.
    static KesPackageLoadResultPtr loadFromFolderURL(const QUrl &folderURL, KesErrorPtr *error = nullptr);
    static KesPackageLoadResultPtr loadFromZipURL(const QUrl &fileURL, KesErrorPtr *error = nullptr);
    static KesPackageLoadResultPtr loadFromZipData(const QByteArray &data, KesErrorPtr *error = nullptr);
    /// Whether the text carries the snippet marker: "#", at most one space and "kestrix" in any case,
    /// anywhere in the text.
    static bool isCandidateSnippetText(const QString &text);
    static KesPackageLoadResultPtr loadFromText(const QString &text, KesErrorPtr *error = nullptr);
    /// A one-file package from snippet text, through the installed KesExtensionStaticConfigLoader.
    static KesPackageLoadResultPtr loadFromText(const QString &text, const QString &sourceSuffix,
                                                KesErrorPtr *error = nullptr);

private:
    QList<KesPackageFilePtr> m_entries;
    QSet<QString> m_paths; // lower-case NFC paths, to refuse paths that differ in case alone
    quint64 m_totalSize = 0;
};

/// The file extensions opened as snippet text: "js", "ts", "yaml", "yml".
QStringList KesSnippetFileExtensions();
