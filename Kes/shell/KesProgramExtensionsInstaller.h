#pragma once

// The program's installer as the shell sees it: opened files, drops and install links go to the
// extensions installer once start-up has made it (before that they fail and are logged), and the
// installer's results and questions come back to the user through the install results and alerts.
//
// The installer asks its questions while it installs and wants the answer at once; the user's answer
// comes later. So an install of ours runs as attempts: a question not answered yet is declined for this
// attempt and asked without waiting, and the answer "yes" runs the install again with that question
// answered. Installs run one after another: a later one waits while an earlier one's question is open.

#include "Kes/extensions/KesExtensionsInstallDelegate.h"
#include "Kes/extensions/KesExtensionsInstaller.h"
#include "Kes/shell/KesAlerts.h"
#include "Kes/shell/KesExtensionsInstalling.h"
#include "Kes/shell/KesInstallResults.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class KesProgramExtensionsInstaller : public KesExtensionsInstalling,
                                      public KesExtensionsInstallDelegate,
                                      public std::enable_shared_from_this<KesProgramExtensionsInstaller> {
public:
    KesProgramExtensionsInstaller(std::shared_ptr<KesAlerts> alerts,
                                  std::shared_ptr<KesInstallResults> results);

    /// Made at the "extensionsInstaller" start-up step; its delegate must be this object.
    void setInstaller(KesExtensionsInstallerPtr installer) { m_installer = std::move(installer); }
    const KesExtensionsInstallerPtr &installer() const { return m_installer; }

    bool installExtensionFromFolderURL(const QUrl &folderURL) override;
    bool installExtensionFromTextURL(const QUrl &fileURL) override;
    bool installExtensionFromZipURL(const QUrl &fileURL,
                                    std::function<void(bool installed)> completion) override;
    bool installExtensionFromZipData(const QByteArray &zipData) override;
    bool installExtensionFromSnippetText(const QString &text) override;
    /// A package loaded already (the snippet offer's Install button), as an install of ours.
    bool installExtensionFromPackage(const KesPackageListingPtr &package,
                                     const KesPackageInstallContextPtr &installContext);

    void extensionsInstallDidInstallExtension(const KesExtensionPtr &extension) override;
    void extensionsInstallDidFailWithError(const KesErrorPtr &error) override;
    bool
    extensionsInstallShouldInstallUnsignedExtension(const KesExtensionDescriptorPtr &descriptor) override;
    bool extensionsInstallShouldInstallExtensionFromSource(const KesExtensionDescriptorPtr &descriptor,
                                                           const QString &source) override;
    bool extensionsInstallShouldReplaceExtension(const KesExtensionDescriptorPtr &descriptor,
                                                 const KesExtensionPtr &installed,
                                                 const QString &installedOrigin) override;

    /// Installs started here that have not ended (the one running or asking first).
    qsizetype pendingInstallCount() const { return m_requests.size(); }

private:
    struct Request {
        std::function<bool(KesExtensionsInstaller &)> attempt;
        std::function<void(bool installed)> completion;
        /// The questions the user confirmed, by their texts (which name the extension and its origin).
        QList<KesAlertQuestion> confirmed;
        /// The question the running attempt could not answer yet.
        std::optional<KesAlertQuestion> unanswered;
        bool started = false;
    };
    using RequestPtr = std::shared_ptr<Request>;

    bool ready() const;
    bool start(std::function<bool(KesExtensionsInstaller &)> attempt,
               std::function<void(bool installed)> completion = nullptr);
    bool runAttempt(const RequestPtr &request);
    void finish(const RequestPtr &request, bool installed);
    bool answer(const KesAlertQuestion &question);

    std::shared_ptr<KesAlerts> m_alerts;
    std::shared_ptr<KesInstallResults> m_results;
    KesExtensionsInstallerPtr m_installer;
    QList<RequestPtr> m_requests;
    RequestPtr m_attempting;
};
