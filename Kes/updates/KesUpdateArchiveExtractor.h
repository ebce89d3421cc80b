#pragma once

// Extracts a program archive (zip) from a file into a folder, entry by entry, with the package loader's
// refusals: absolute names, "." and ".." components, symbolic links and special files stop the extraction.
// Files get 0755 when the archive marks them executable, else 0644; folders 0755. A cap on the total size
// and on each entry's declared size bounds what a crafted archive can write. On any failure the caller
// removes the folder; nothing is written outside it.

#include "Platform/foundation/KesError.h"

#include <QString>

#include <functional>

class KesUpdateArchiveExtractor {
public:
    static constexpr qint64 kMaxTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr qint64 kMaxEntries = 100000;

    KesUpdateArchiveExtractor() = delete;

    /// Progress runs from 0 to 1 by bytes written. False with the error on the first refusal or failure.
    static bool extract(const QString &archivePath, const QString &destination,
                        const std::function<void(double)> &progress, KesErrorPtr *error = nullptr);
};
