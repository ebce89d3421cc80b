#pragma once

// Reads a zip archive held in memory into a package. The archive must hold exactly one top-level folder
// named "*.kestrixext" with the package's files inside it; "__MACOSX" content is skipped; absolute names,
// "." and ".." components, symbolic links, special files and files beside the folder are refused. Every
// file is checked against the package limits before a byte of it is extracted, and extraction stops at
// the first byte past the entry's declared size.

#include "Kes/extensions/KesPackageLoadResult.h"
#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QString>

/// The domain of the zip reader's errors (code KesZipLoaderErrorCode).
inline const QString KesZipLoaderErrorDomain = QStringLiteral("KesZipLoaderErrorDomain");
constexpr qint64 KesZipLoaderErrorCode = 1;

class KesZipLoader {
public:
    static constexpr qint64 ExtractionChunkSize = 16384; // bytes

    KesZipLoader() = delete;

    /// The package and its top-level folder's name, or null with a KesZipLoaderErrorDomain error.
    static KesPackageLoadResultPtr loadResultFromZipData(const QByteArray &data,
                                                         KesErrorPtr *error = nullptr);
};
