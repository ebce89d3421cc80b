#pragma once

// The runtime root ("<Caches>/<bundle identifier>/Runtime"): one folder per stored package, named by the
// package digest, where its exposed files are written for tools that need real files. Also the
// process-wide memory of the modification date each file had right after this process wrote it (so an
// unchanged file is not rewritten), and one lock per digest so that two materializations of the same
// package never remove each other's files. Safe on any thread.

#include "Kes/extensions/model/KesPackageFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class KesRuntimeFolders {
public:
    KesRuntimeFolders() = delete;

    /// The root, created when missing; null when it cannot be made.
    static QString runtimeRoot();
    /// Points the root elsewhere (tests); a null string returns to the caches folder.
    static void setRuntimeRootForTesting(const QString &path);

    /// Whether the text can name a runtime folder: 64 lower-case hexadecimal characters.
    static bool isValidDigestName(const QString &digest);

    /// Creates every missing folder of the relative path below base (0755) without following a symbolic
    /// link: a link or file in a folder's place is replaced by the folder. base itself must exist.
    static bool makeFoldersBelow(const QString &base, const QString &relative, QString *failure);

    static std::optional<QDateTime> cachedModificationDate(const QString &path);
    static void cacheModificationDate(const QString &path, const QDateTime &date);
    static void clearModificationDatesForTesting();

    /// The lock held while the digest's folder is written or removed.
    static std::shared_ptr<std::mutex> lockForDigest(const QString &digest);

    /// Writes the files (a package's exposed files) into the digest's folder: unchanged files (size,
    /// permissions and the cached modification date) are kept, the others written atomically (0755 when
    /// executable, else 0644), and everything else in the folder removed. The folder, or none when the
    /// digest names no folder or writing failed (logged; files already written stay for the next try).
    static std::optional<QUrl> materializeFiles(const QString &digest, const QList<KesPackageFilePtr> &files);
    /// The location of a package path inside a materialized folder; none when it would lie outside.
    static std::optional<QUrl> locationInFolder(const QUrl &folder, const QString &path);
};
