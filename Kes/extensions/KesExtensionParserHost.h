#pragma once

// The runtime host of an extension while its package is parsed: the extension does not exist yet, so its
// module is loaded, in the configuration-loading phase, on behalf of this host, which answers from the
// descriptor being parsed (held weakly: the descriptor keeps the host once it has a module object, not
// the other way round) and reads the package. It has no options. The program's own built-in packages are
// trusted as their extensions are, so their modules share the extension context instead of each keeping a
// context of its own for the life of the program.

#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/extensions/KesPackageListing.h"
#include "Kes/runtime/KesDebugOutputLogger.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Platform/foundation/KesError.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

class KesExtensionParserHost : public KesDebugOutputLogger,
                               public KesRuntimeHost,
                               public std::enable_shared_from_this<KesExtensionParserHost> {
public:
    /// builtIn: the package is one of the program's own built-in actions.
    explicit KesExtensionParserHost(KesPackageListingPtr package, bool builtIn = false);

    /// The runtime part of parsing: finds the module file (the "Module" path; without one, Config.js or
    /// Config.ts unless the configuration names a "JavaScript File"), loads it and merges what it
    /// exports. The descriptor, or null with the error.
    KesExtensionDescriptorPtr processDescriptor(const KesExtensionDescriptorPtr &descriptor,
                                                KesErrorPtr *error);

    KesExtensionDescriptorPtr descriptor() const;
    /// The configuration as the module step left it; empty before processDescriptor.
    QVariantMap config() const;
    /// The "Module" path; null when the configuration names none.
    QString modulePath() const;

    QString identifier() const override;
    QString localizedName() const override;
    qint64 requiredSoftwareVersion() const override;
    /// A built-in package, or a verified version 2 signature
    /// (KesExtensionDescriptor::grantsSharedContextTrust).
    bool trustedForSharedJSContext() const override;
    bool hasNetworkEntitlement() const override;
    bool hasScriptEntitlement() const override;
    KesPackageReadingPtr packageReader() const override;
    QList<KesRuntimeOptionPtr> runtimeOptions() const override;
    QVariant currentValueForOption(const KesRuntimeOptionPtr &option) const override;
    void printMessage(const QString &message) const override;

private:
    const KesPackageListingPtr m_package;
    const bool m_builtIn;
    mutable std::mutex m_mutex;
    std::weak_ptr<KesExtensionDescriptor> m_descriptor;
    QVariantMap m_config;
    QString m_modulePath;
};
