/*
 * Builds a package file, normalizing its path before anything can read it.
 */
#include "Kes/extensions/model/KesPackageFile.h"

#include "Kes/extensions/model/KesPackageDigest.h"

KesPackageFile::KesPackageFile(const QString &path, QByteArray data, bool executable)
    : m_path(path.normalized(QString::NormalizationForm_C)), m_data(std::move(data)), m_executable(executable)
{
    // Hashes the member, because the data parameter has been moved from.
    m_blobDigest = KesBlobDigest(m_data);
}
