#pragma once

// The command-line script harness as a runtime host: a folder's script run from the terminal. Its output
// always reaches the terminal (print in cyan, debug output in magenta), whatever the developer settings.

#include "Kes/runtime/KesDebugOutputLogger.h"
#include "Kes/runtime/KesHarnessPackage.h"
#include "Kes/runtime/KesRuntimeHost.h"

#include <QUrl>

#include <memory>
#include <mutex>

class KesHarnessRuntimeHost : public KesDebugOutputLogger, public KesRuntimeHost {
public:
    /// Standardizes the folder URL and makes the package reader over it.
    explicit KesHarnessRuntimeHost(const QUrl &rootURL);

    QUrl rootURL() const;
    /// Also replaces the package reader with one over the new folder.
    void setRootURL(const QUrl &rootURL);
    std::shared_ptr<const KesHarnessPackage> harnessPackage() const;
    void setPackageReader(std::shared_ptr<const KesHarnessPackage> packageReader);

    QString identifier() const override;    ///< "app.kestrix.harness"
    QString localizedName() const override; ///< "Test Harness"
    qint64 requiredSoftwareVersion() const override;
    bool trustedForSharedJSContext() const override { return false; }
    bool hasNetworkEntitlement() const override { return true; }
    bool hasScriptEntitlement() const override { return true; }
    KesPackageReadingPtr packageReader() const override { return harnessPackage(); }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return {}; }
    QVariant currentValueForOption(const KesRuntimeOptionPtr &option) const override;

    bool debugOutputEnabled() const override { return true; }
    void writeDebugOutputMessage(const QString &message) const override;
    void printMessage(const QString &message) const override;

private:
    mutable std::mutex m_mutex;
    QUrl m_rootURL;
    std::shared_ptr<const KesHarnessPackage> m_packageReader;
};
