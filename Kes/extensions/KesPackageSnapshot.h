#pragma once

// A package's files copied once into memory, with the digest under which the package is stored: an
// extension's package as scripts and services read it from any thread (a stored package's rows belong to
// the store's queue). With a stored digest it materializes into that digest's runtime folder, like the
// stored package; without one (built-ins) it is never written to disk.

#include "Kes/extensions/KesPackageListing.h"
#include "Kes/extensions/model/KesPackageMaterializing.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class KesPackageSnapshot;
using KesPackageSnapshotPtr = std::shared_ptr<const KesPackageSnapshot>;

class KesPackageSnapshot : public KesPackageListing, public KesPackageMaterializing {
public:
    /// The package's files, read now on the caller's thread; `digest` is null for a package that is not
    /// stored.
    static KesPackageSnapshotPtr snapshotOfPackage(const KesPackageListing &package, const QString &digest);

    const QString &digest() const { return m_digest; }

    KesPackageFilePtr packageFileWithPath(const QString &path) const override;
    bool containsFileWithPath(const QString &path) const override;
    std::optional<QByteArray> contentsOfFileWithPath(const QString &path) const override;
    QList<KesPackageFilePtr> sortedPackageFiles() const override;
    /// The files shown to the user and written to the runtime folder (KesIsExposedPackageFile).
    QList<KesPackageFilePtr> sortedExposedPackageFiles() const;

    std::optional<QUrl> materializedPackageUrl() const override;
    std::optional<QUrl> materializedPackageFileNamed(const QString &path) const override;

    /// The snapshot as the runtime's package reader.
    static KesPackageReadingPtr reader(const KesPackageSnapshotPtr &snapshot);

private:
    KesPackageSnapshot(QList<KesPackageFilePtr> files, QString digest);

    QList<KesPackageFilePtr> m_files;
    QHash<QString, KesPackageFilePtr> m_byPath;
    QString m_digest;
};
