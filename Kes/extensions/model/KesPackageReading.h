#pragma once

// How the runtime reads a host's files (module loading, icons, services): by package-relative path.

#include "Kes/extensions/model/KesPackageFile.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class KesPackageReading {
public:
    virtual ~KesPackageReading();

    /// The file at the path, or null.
    virtual KesPackageFilePtr packageFileWithPath(const QString &path) const = 0;
    virtual bool containsFileWithPath(const QString &path) const = 0;
    /// The file's bytes, or none.
    virtual std::optional<QByteArray> contentsOfFileWithPath(const QString &path) const = 0;
};

using KesPackageReadingPtr = std::shared_ptr<const KesPackageReading>;
