#include "Kes/runtime/KesPackageFile.h"

#include "XVKit/XVDigest.h"

KesPackageFile::KesPackageFile(const QString &path, QByteArray data, bool executable)
    : m_path(path.normalized(QString::NormalizationForm_C)), m_data(std::move(data)), m_executable(executable)
{
    QByteArray header = "blob " + QByteArray::number(m_data.size());
    header.append('\0');
    m_blobDigest = XVSHA256(header + m_data);
}
