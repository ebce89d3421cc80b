#pragma once

// Writes an extension's package files as a package folder. Nothing on disk changes until every path is
// known to stay inside the folder; the files go to a hidden sibling first, and only a complete copy
// takes the folder's place, so a failure leaves what was there before as it was. Files get 0644,
// executable files and folders 0755.

#include "Kes/extensions/model/KesPackageFile.h"
#include "Platform/foundation/KesError.h"

#include <QList>
#include <QString>

class KesSourceViewerPackageWriter {
public:
    KesSourceViewerPackageWriter() = delete;

    static inline const QString kPackageExtension = QStringLiteral("kestrixext");

    /// Whether the name is a package folder name ("<something>.kestrixext", no folder separators).
    static bool isPackageFolderName(const QString &name);
    /// False with the error when a path climbs out, a name is wrong, or writing fails; the destination
    /// (an existing package folder is replaced) is then untouched.
    static bool writeFiles(const QList<KesPackageFilePtr> &files, const QString &destinationPath,
                           KesErrorPtr *error);
    /// The package-relative path when it stays inside the package; null otherwise.
    static QString safeRelativePath(const QString &packagePath);
};
