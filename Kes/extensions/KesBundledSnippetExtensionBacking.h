#pragma once

// The backing of a built-in action: a snippet resource of the program's "BuiltInExtensions" folder,
// loaded once in memory. Immutable after creation.

#include "Kes/extensions/KesBundledSnippetPackage.h"
#include "Kes/extensions/KesExtensionBacking.h"
#include "Platform/foundation/KesError.h"

#include <memory>

class KesBundledSnippetExtensionBacking : public KesExtensionBacking {
public:
    /// Loads the resource (its full name, extension included); null with the error when it is missing,
    /// unreadable, empty or not a valid snippet.
    static std::shared_ptr<KesBundledSnippetExtensionBacking> backingWithResource(const QString &resourceName,
                                                                                  KesErrorPtr *error);

    /// <resources>/BuiltInExtensions, unless a test pointed it elsewhere.
    static QString resourceFolder();
    /// A null path returns to the program's resources.
    static void setResourceFolderForTesting(const QString &path);

    KesPackageListingPtr package() const override { return m_snippetPackage; }
    QString packageDigest() const override { return QString(); }
    QString packageName() const override { return m_snippetPackageName; }
    bool isBuiltIn() const override { return true; }
    std::shared_ptr<KesdPackage> packageEntity() const override { return nullptr; }
    QList<KesPackageFilePtr> sortedExposedPackageFiles() const override;

    const std::shared_ptr<const KesBundledSnippetPackage> &snippetPackage() const { return m_snippetPackage; }

private:
    KesBundledSnippetExtensionBacking(std::shared_ptr<const KesBundledSnippetPackage> package, QString name);

    std::shared_ptr<const KesBundledSnippetPackage> m_snippetPackage;
    QString m_snippetPackageName;
};
