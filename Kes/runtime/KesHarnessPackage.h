#pragma once

// The command-line script harness's package: the files of the folder its script lives in, which are
// already on disk (so the folder is its own materialized copy; a file's executable mark is the disk's).
// A path that leaves the folder (through "..", an absolute form or a symbolic link), names a folder or
// cannot be read gives nothing; nothing is reported.

#include "Kes/extensions/model/KesPackageMaterializing.h"

#include <QUrl>

class KesHarnessPackage : public KesPackageMaterializing {
public:
    /// The folder's URL, standardized.
    explicit KesHarnessPackage(const QUrl &rootURL);

    const QUrl &rootURL() const { return m_rootURL; }

    /// The root with the relative path appended, standardized, when the root contains it (its
    /// symlink-resolved path lies below the root's); an empty QUrl otherwise.
    QUrl urlForPath(const QString &path) const;

    KesPackageFilePtr packageFileWithPath(const QString &path) const override;
    /// Reads the file to answer.
    bool containsFileWithPath(const QString &path) const override;
    std::optional<QByteArray> contentsOfFileWithPath(const QString &path) const override;
    std::optional<QUrl> materializedPackageFileNamed(const QString &path) const override;
    std::optional<QUrl> materializedPackageUrl() const override;

private:
    QUrl m_rootURL;
};
