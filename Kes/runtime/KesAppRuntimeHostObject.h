#pragma once

// The application itself as a runtime host: the host of script work that has no extension of its own. One
// shared object (KesAppRuntimeHost).

#include "Kes/runtime/KesDebugOutputLogger.h"
#include "Kes/runtime/KesRuntimeHost.h"

#include <memory>

class KesAppRuntimeHostObject : public KesDebugOutputLogger, public KesRuntimeHost {
public:
    KesAppRuntimeHostObject() = default;

    QString identifier() const override;             ///< "app.kestrix.default-host"
    QString localizedName() const override;          ///< "Kestrix"
    qint64 requiredSoftwareVersion() const override; ///< buildNumber()
    bool trustedForSharedJSContext() const override { return true; }
    bool hasNetworkEntitlement() const override { return false; }
    bool hasScriptEntitlement() const override { return false; }
    KesPackageReadingPtr packageReader() const override { return nullptr; }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return {}; }
    /// The option's effective default.
    QVariant currentValueForOption(const KesRuntimeOptionPtr &option) const override;
    void printMessage(const QString &message) const override { KesDebugOutputLogger::printMessage(message); }

    /// The leading integer of the main bundle's "CFBundleVersion"; 0 when it does not begin with one.
    static qint64 buildNumber();
};

/// The one shared application host, made on first use (from any thread).
std::shared_ptr<KesAppRuntimeHostObject> KesAppRuntimeHost();
