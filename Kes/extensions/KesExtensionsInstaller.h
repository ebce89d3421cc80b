#pragma once

// The one way in for a new or changed extension package: loads the source, parses it with the strict
// signature policy, applies the rules for unsigned extensions, stores it through the extensions registry
// and tells the delegate. Interactive installs report every failure to the delegate exactly once; the
// updater's signed install never asks and reports only through its error. Main thread.

#include "Kes/extensions/KesExtensionsInstallDelegate.h"
#include "Kes/extensions/KesExtensionsRegistry.h"
#include "Kes/extensions/KesPackageInstallContext.h"

#include <QByteArray>
#include <QUrl>

#include <memory>

class KesExtensionsInstaller {
public:
    /// Refused unsigned extensions: the user already decided, so no alert is shown.
    static constexpr qint64 UnsignedExtensionErrorCode = 201;

    explicit KesExtensionsInstaller(KesExtensionsRegistryPtr registry);

    void setDelegate(std::weak_ptr<KesExtensionsInstallDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const KesExtensionsRegistryPtr &extensionsRegistry() const { return m_registry; }

    bool installExtensionFromFolderURL(const QUrl &folderURL);
    bool installExtensionFromTextURL(const QUrl &fileURL);
    bool installExtensionFromSnippetText(const QString &text);
    bool installExtensionFromZipURL(const QUrl &fileURL);
    bool installExtensionFromZipData(const QByteArray &data);
    bool installExtensionFromPackage(const KesPackageListingPtr &package,
                                     const KesPackageInstallContextPtr &installContext);
    /// A download of the updater: must be validly signed, and, when they are given, carry the expected
    /// identifier and have the expected version in its signature; never asks, never tells the delegate.
    KesExtensionPtr installSignedUpdateFromZipData(const QByteArray &data, KesErrorPtr *error,
                                                   const QString &expectedIdentifier = QString(),
                                                   const QString &expectedVersion = QString());

    /// The rules for unsigned extensions, and the questions, for a candidate arriving the given way.
    bool validateInstallCandidate(const KesExtensionDescriptorPtr &descriptor,
                                  const KesPackageInstallContextPtr &installContext, KesErrorPtr *error);
    static bool candidateRequiresSignature(const KesExtensionDescriptorPtr &descriptor);
    void reportInstallFailure(const KesErrorPtr &error);

private:
    bool installLoaded(const KesPackageLoadResultPtr &loaded, const KesErrorPtr &error,
                       KesInstallMethod method, const QString &fileName);

    KesExtensionsRegistryPtr m_registry;
    std::weak_ptr<KesExtensionsInstallDelegate> m_delegate;
};

using KesExtensionsInstallerPtr = std::shared_ptr<KesExtensionsInstaller>;
