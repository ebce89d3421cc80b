#pragma once

// The program's installer as the shell sees it: opened files, drops and install links go to the
// extensions installer once start-up has made it (before that they fail and are logged), and the
// installer's results and questions come back to the user through the install results and alerts.

#include "Kes/extensions/KesExtensionsInstallDelegate.h"
#include "Kes/extensions/KesExtensionsInstaller.h"
#include "Kes/shell/KesAlerts.h"
#include "Kes/shell/KesExtensionsInstalling.h"
#include "Kes/shell/KesInstallResults.h"

#include <memory>

class KesProgramExtensionsInstaller : public KesExtensionsInstalling, public KesExtensionsInstallDelegate {
public:
    KesProgramExtensionsInstaller(std::shared_ptr<KesAlerts> alerts,
                                  std::shared_ptr<KesInstallResults> results);

    /// Made at the "extensionsInstaller" start-up step; its delegate must be this object.
    void setInstaller(KesExtensionsInstallerPtr installer) { m_installer = std::move(installer); }
    const KesExtensionsInstallerPtr &installer() const { return m_installer; }

    bool installExtensionFromFolderURL(const QUrl &folderURL) override;
    bool installExtensionFromTextURL(const QUrl &fileURL) override;
    bool installExtensionFromZipURL(const QUrl &fileURL) override;
    bool installExtensionFromZipData(const QByteArray &zipData) override;
    bool installExtensionFromSnippetText(const QString &text) override;

    void extensionsInstallDidInstallExtension(const KesExtensionPtr &extension) override;
    void extensionsInstallDidFailWithError(const KesErrorPtr &error) override;
    bool
    extensionsInstallShouldInstallUnsignedExtension(const KesExtensionDescriptorPtr &descriptor) override;
    bool extensionsInstallShouldInstallExtensionFromSource(const KesExtensionDescriptorPtr &descriptor,
                                                           const QString &source) override;
    bool extensionsInstallShouldReplaceExtension(const KesExtensionDescriptorPtr &descriptor,
                                                 const QString &installedOrigin) override;

private:
    bool ready() const;

    std::shared_ptr<KesAlerts> m_alerts;
    std::shared_ptr<KesInstallResults> m_results;
    KesExtensionsInstallerPtr m_installer;
};
