#include "Kes/extensions/KesPackageSnapshot.h"

#include "Kes/extensions/KesRuntimeFolders.h"
#include "Kes/extensions/KesStoredPackage.h"

KesPackageSnapshot::KesPackageSnapshot(QList<KesPackageFilePtr> files, QString digest)
    : m_files(std::move(files)), m_digest(std::move(digest))
{
    for (const KesPackageFilePtr &file : m_files)
        m_byPath.insert(file->path(), file);
}

KesPackageSnapshotPtr KesPackageSnapshot::snapshotOfPackage(const KesPackageListing &package,
                                                            const QString &digest)
{
    return KesPackageSnapshotPtr(new KesPackageSnapshot(package.sortedPackageFiles(), digest));
}

KesPackageFilePtr KesPackageSnapshot::packageFileWithPath(const QString &path) const
{
    return m_byPath.value(path.normalized(QString::NormalizationForm_C));
}

bool KesPackageSnapshot::containsFileWithPath(const QString &path) const
{
    return packageFileWithPath(path) != nullptr;
}

std::optional<QByteArray> KesPackageSnapshot::contentsOfFileWithPath(const QString &path) const
{
    if (const KesPackageFilePtr file = packageFileWithPath(path))
        return file->data();
    return std::nullopt;
}

QList<KesPackageFilePtr> KesPackageSnapshot::sortedPackageFiles() const
{
    return m_files;
}

QList<KesPackageFilePtr> KesPackageSnapshot::sortedExposedPackageFiles() const
{
    QList<KesPackageFilePtr> files = m_files;
    files.removeIf(
        [](const KesPackageFilePtr &file) { return !KesIsExposedPackageFile(file->path(), file->data()); });
    return files;
}

std::optional<QUrl> KesPackageSnapshot::materializedPackageUrl() const
{
    if (m_digest.isEmpty())
        return std::nullopt;
    return KesRuntimeFolders::materializeFiles(m_digest, sortedExposedPackageFiles());
}

std::optional<QUrl> KesPackageSnapshot::materializedPackageFileNamed(const QString &path) const
{
    const KesPackageFilePtr file = packageFileWithPath(path);
    if (!file || !KesIsExposedPackageFile(file->path(), file->data()))
        return std::nullopt;
    const std::optional<QUrl> folder = materializedPackageUrl();
    return folder ? KesRuntimeFolders::locationInFolder(*folder, file->path()) : std::nullopt;
}

KesPackageReadingPtr KesPackageSnapshot::reader(const KesPackageSnapshotPtr &snapshot)
{
    return std::static_pointer_cast<const KesPackageListing>(snapshot);
}
