#pragma once

// One file of an extension package: its package-relative path (Unicode NFC, "/" between folders), its
// bytes, whether it is to be made executable, and its blob digest (computed once, when it is made).

#include <QByteArray>
#include <QString>

#include <memory>

class KesPackageFile {
public:
    KesPackageFile(const QString &path, QByteArray data, bool executable);

    const QString &path() const { return m_path; }
    const QByteArray &data() const { return m_data; }
    bool isExecutable() const { return m_executable; }
    /// SHA-256 over "blob <byte length>", a zero byte and the bytes (32 bytes).
    const QByteArray &blobDigest() const { return m_blobDigest; }

private:
    QString m_path;
    QByteArray m_data;
    bool m_executable;
    QByteArray m_blobDigest;
};

using KesPackageFilePtr = std::shared_ptr<const KesPackageFile>;
