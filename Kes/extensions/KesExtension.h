#pragma once

// One loaded extension, installed or built in: its package parsed (both parts, tolerant of a signature
// that no longer matches), with its options, action flags, icon and implementation. It is the action
// provider behind every layout action of the extension and the runtime host its scripts run under.
//
// An extension is complete when its creation returns and does not change afterwards (only its backing
// may adopt a newer row of the same package), so the script queues may read it while the main thread
// holds it. Its files are a snapshot of the package taken at creation (the stored rows belong to the
// store's queue); a new package version makes a new extension object. Created on the main thread.

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/actions/provider/KesActionProviderFlags.h"
#include "Kes/extensions/KesAuthExecutor.h"
#include "Kes/extensions/KesExtensionBacking.h"
#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/extensions/KesExtensionEntityResolving.h"
#include "Kes/extensions/KesExtensionImplementation.h"
#include "Kes/extensions/KesExtensionOption.h"
#include "Kes/extensions/KesPackageSnapshot.h"
#include "Platform/foundation/KesError.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class KesdPackage;
class KesExtensionSignIn;

class KesExtension : public KesActionProvider,
                     public KesAuthExecutor,
                     public std::enable_shared_from_this<KesExtension> {
public:
    /// The code of the error that refuses a stored package recorded as verified whose signature no
    /// longer verifies: it is not run, and its failure is for the user to see, not a silent one.
    static constexpr qint64 SignatureNoLongerValidErrorCode = 202;

    /// Loads everything from the backing; null with the first error met.
    static std::shared_ptr<KesExtension> extensionWithBacking(KesExtensionBackingPtr backing,
                                                              KesErrorPtr *error);
    /// The same over a stored row, found again through the resolver ("Missing package entity." for none).
    static std::shared_ptr<KesExtension>
    extensionWithPackageEntity(std::shared_ptr<KesdPackage> row,
                               std::weak_ptr<const KesExtensionEntityResolving> resolver, KesErrorPtr *error);
    ~KesExtension() override;

    /// Hands a newer stored row of the same package to the backing, when it takes one. Main thread.
    void adoptCurrentPackageEntity(const std::shared_ptr<KesdPackage> &row);

    // What the extension keeps.
    /// "Auth Keychain" is "local".
    bool authKeychainIsLocal() const { return m_authKeychainIsLocal; }
    /// From "Show As": 1 "icon", 2 "text", else 0.
    qint32 declaredPresentationMode() const override { return m_declaredPresentationMode; }
    /// The declared options, then the sign-in secret "authsecret" when the extension offers sign-in.
    const QList<KesExtensionOptionPtr> &extensionOptions() const { return m_extensionOptions; }
    QList<KesActionProviderOptionPtr> options() const override { return m_options; }
    /// A palette key, or null ("Color" naming anything else is dropped).
    QString declaredColor() const override { return m_declaredColor; }
    QString authServiceLabel() const override { return m_authServiceLabel; }
    /// Main thread.
    const KesExtensionBackingPtr &backing() const { return m_backing; }
    const QString &builtFromPackageDigest() const { return m_builtFromPackageDigest; }
    /// The extension-level action flags, read from the whole configuration: the base of every action's.
    const KesActionProviderFlagsPtr &flags() const { return m_flags; }
    const KesExtensionDescriptorPtr &descriptor() const { return m_descriptor; }
    /// The icon the configuration declares; null for none.
    const std::shared_ptr<const KesIcon> &extensionIcon() const { return m_extensionIcon; }
    const std::optional<bool> &offersMultipleInstancesOverride() const
    {
        return m_offersMultipleInstancesOverride;
    }
    const KesExtensionImplementationPtr &implementation() const { return m_implementation; }

    // The descriptor's.
    QVariantMap config() const;
    std::shared_ptr<KesJSRef> jsObjectRef() const;
    QString identifier() const override;
    QString canonicalName() const;
    QString localizedName() const override;
    qint64 requiredSoftwareVersion() const override;
    QString requiredMacOSVersion() const;
    bool hasNetworkEntitlement() const override;
    bool hasDynamicEntitlement() const;
    bool hasScriptEntitlement() const override;
    /// A verified signature of either version (an unsigned package may not replace it).
    bool hasValidSignature() const;
    /// A verified version 2 signature only.
    bool trustedForSharedJSContext() const override;
    bool offersSignIn() const override;

    /// The package as it was when the extension was made.
    const KesPackageSnapshotPtr &package() const { return m_package; }
    /// The backing's current row; null for built-ins. Main thread.
    std::shared_ptr<KesdPackage> packageEntity() const;
    KesPackageReadingPtr packageReader() const override;
    QString contentDigest() const override { return m_builtFromPackageDigest; }
    /// The configuration's icon, else the implementation's suggestion, else none.
    std::shared_ptr<const KesIcon> icon() const override;
    /// "autoid.<package name, lower case>" for an automatic identifier with a package name.
    QString identifierForMigration() const override;
    bool offersMultipleInstances() const override;
    void menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                        const std::shared_ptr<KesEvent> &event,
                                        MenuNodesCompletion completion) const override;

    /// Debug output goes to the program's log marked with the extension's identifier.
    void writeDebugOutputMessage(const QString &message) const override;

    // Sign-in (KesExtensionSignIn): the only state an extension changes after its creation.
    /// Without an exported `auth` the completion gets an unknown result at once. Main thread.
    void doAuthForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                     const QUrl &callbackUrl, Completion completion) const override;
    void completeAuthWithCallbackDict(const QVariantMap &callback) const override;
    void cancelAuth() const override;
    void failAuthWithMessage(const QString &message) const override;
    QStringList authExpectedValues() const override;
    QVariantMap authSentParameters() const override;
    bool isAwaitingCallback() const override;

protected:
    KesExtension();
    /// The second step of making an extension, once a shared pointer owns it (its implementation holds
    /// it weakly). Subclasses make themselves the same way.
    bool initWithBacking(KesExtensionBackingPtr backing, KesErrorPtr *error);

private:
    bool loadFromBacking(KesErrorPtr *error);
    bool loadOptions(KesErrorPtr *error);

    bool m_authKeychainIsLocal = false;
    qint32 m_declaredPresentationMode = 0;
    QList<KesExtensionOptionPtr> m_extensionOptions;
    QList<KesActionProviderOptionPtr> m_options;
    QString m_declaredColor;
    QString m_authServiceLabel;
    KesExtensionBackingPtr m_backing;
    QString m_builtFromPackageDigest;
    QString m_packageName;
    KesActionProviderFlagsPtr m_flags;
    KesExtensionDescriptorPtr m_descriptor;
    std::shared_ptr<const KesIcon> m_extensionIcon;
    std::optional<bool> m_offersMultipleInstancesOverride;
    KesExtensionImplementationPtr m_implementation;
    KesPackageSnapshotPtr m_package;
    std::shared_ptr<KesExtensionSignIn> m_signIn;
};

using KesExtensionPtr = std::shared_ptr<KesExtension>;
