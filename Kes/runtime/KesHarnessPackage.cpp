/*
 * Maps relative paths to files below one root folder and reads them from disk on demand. The path
 * look-ups go through urlForPath, whose empty URL for a refused path becomes a null pointer, false
 * or nullopt in the callers. Nothing is cached, so each call sees the disk as it is then.
 */
#include "Kes/runtime/KesHarnessPackage.h"

#include "XVKit/XVExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

KesHarnessPackage::KesHarnessPackage(const QUrl &rootURL)
    : m_rootURL(rootURL.adjusted(QUrl::NormalizePathSegments))
{}

QUrl KesHarnessPackage::urlForPath(const QString &path) const
{
    if (!m_rootURL.isLocalFile())
        return QUrl();
    // Cleaning folds ".." before the containment check: root /a/b with path ../c becomes /a/c,
    // which is not below the root.
    const QString root = QDir::cleanPath(m_rootURL.toLocalFile());
    const QUrl candidate = QUrl::fromLocalFile(QDir::cleanPath(root + u'/' + path));
    // Resolves symbolic links on both sides, so a link inside the folder that points out of it is out.
    if (!XVExtensions::containsURL(m_rootURL, candidate))
        return QUrl();
    return candidate;
}

KesPackageFilePtr KesHarnessPackage::packageFileWithPath(const QString &path) const
{
    const QUrl url = urlForPath(path);
    if (url.isEmpty())
        return nullptr;
    const QString localPath = url.toLocalFile();
    if (!QFileInfo(localPath).isFile())
        return nullptr;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray data = file.readAll();
    // readAll returns an empty array both for an empty file and for a failed read, so only error()
    // tells them apart.
    if (file.error() != QFileDevice::NoError)
        return nullptr;
    return std::make_shared<const KesPackageFile>(path, std::move(data), QFileInfo(localPath).isExecutable());
}

bool KesHarnessPackage::containsFileWithPath(const QString &path) const
{
    return packageFileWithPath(path) != nullptr;
}

std::optional<QByteArray> KesHarnessPackage::contentsOfFileWithPath(const QString &path) const
{
    KesPackageFilePtr file = packageFileWithPath(path);
    if (!file)
        return std::nullopt;
    return file->data();
}

std::optional<QUrl> KesHarnessPackage::materializedPackageFileNamed(const QString &path) const
{
    const QUrl url = urlForPath(path);
    // Only tests that the file exists, so a file that cannot be opened still gets a URL here
    // although packageFileWithPath returns null for it.
    if (url.isEmpty() || !QFileInfo(url.toLocalFile()).isFile())
        return std::nullopt;
    return url;
}

std::optional<QUrl> KesHarnessPackage::materializedPackageUrl() const
{
    if (!m_rootURL.isLocalFile())
        return std::nullopt;
    return m_rootURL;
}
