#pragma once

// An action of the layout joined with its provider and its option values. It is also what the action's
// scripts run on behalf of (the runtime host: identity and entitlements from the provider, option values
// of this row) and the target of its sign-in. Two rows of one provider give two items that differ only
// in their layout item identifier and values.
//
// Option values are read live. On the main thread they come from the options store over the layout
// store's main context; elsewhere (a script queue) from a reader context of the same store on a private
// queue, which sees what was saved, so no read waits for the main thread.

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/extensions/KesAuthFlowTarget.h"
#include "Kes/extensions/KesAuthSecret.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/extensions/KesResolvedLayoutItem.h"
#include "Kes/runtime/KesRuntimeHost.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class ObjectContext;
class PersistentStore;
} // namespace platform

class KesResolvedActionItem final : public KesResolvedLayoutItem,
                                    public KesRuntimeHost,
                                    public KesAuthFlowTarget {
public:
    /// The internal option that holds the stored sign-in.
    static inline const QString kAuthSecretOptionIdentifier = QStringLiteral("authsecret");

    KesResolvedActionItem(const QString &layoutItemIdentifier, const QString &providerIdentifier,
                          KesActionProviderPtr provider, std::shared_ptr<KesOptionsStore> optionsStore,
                          const QString &displayName, std::shared_ptr<const KesIcon> displayIcon,
                          const QString &nameOverride, const QString &iconSpecifierOverride,
                          const QString &colorKey, qint32 presentationMode, bool presentationCommandsEnabled);
    ~KesResolvedActionItem() override;

    const QString &providerIdentifier() const { return m_providerIdentifier; }
    const KesActionProviderPtr &provider() const { return m_provider; }
    /// Over the layout store's main context; main thread only.
    const std::shared_ptr<KesOptionsStore> &optionsStore() const { return m_optionsStore; }

    /// A password held in memory only while a sign-in runs; never stored. Any thread.
    QString ephemeralAuthPassword() const;
    void setEphemeralAuthPassword(const QString &password);

    // Runtime host, each answer read live.
    /// The provider's identifier, not the layout row's.
    QString identifier() const override;
    /// The display name.
    QString localizedName() const override;
    qint64 requiredSoftwareVersion() const override;
    bool trustedForSharedJSContext() const override;
    bool hasNetworkEntitlement() const override;
    bool hasScriptEntitlement() const override;
    KesPackageReadingPtr packageReader() const override;
    QList<KesRuntimeOptionPtr> runtimeOptions() const override;
    /// This row's current value of the option; any thread.
    QVariant currentValueForOption(const KesRuntimeOptionPtr &option) const override;
    void printMessage(const QString &message) const override;
    void logMessage(const QString &message) const override;
    /// A null format does nothing.
    void logMessageFormat(const QString &format, const QVariantList &arguments) const override;

    /// Invalid when the provider declares no such option.
    QVariant currentValueForOptionIdentifier(const QString &identifier) const;
    /// The value's text form; null when there is none.
    QString currentStringValueForOptionIdentifier(const QString &identifier) const;
    /// The value as a boolean when it is a number (booleans included); false otherwise.
    bool currentBoolValueForOptionIdentifier(const QString &identifier) const;

    /// The provider's menu nodes for the event, for this item; the completion may run later and on any
    /// queue.
    void menuNodesForEvent(const std::shared_ptr<KesEvent> &event,
                           KesActionProvider::MenuNodesCompletion completion) const;

    // Sign-in target: forwarded to the provider when it runs sign-ins.
    /// Without an executor the completion gets an unknown result at once.
    void doAuthWithCallbackUrl(const QUrl &callbackUrl,
                               KesAuthExecutor::Completion completion) const override;
    void completeAuthWithCallbackDict(const QVariantMap &callback) const override;
    void cancelAuth() const override;
    void failAuthWithMessage(const QString &message) const override;
    QStringList authExpectedValues() const override;
    QVariantMap authSentParameters() const override;
    bool isAwaitingCallback() const override;

    // Sign-in state, read from the stored secret.
    /// Null unless the provider offers sign-in and declares "authsecret", and a value is stored.
    KesAuthSecretPtr currentAuthSecret() const;
    /// A current secret that is neither expired nor empty.
    bool isSignedIn() const;
    /// Null (invalid) when there is no secret or it is expired.
    QString signedInLabel() const;
    QDateTime signedInDate() const;
    QDateTime signedInExpiryDate() const;
    /// Deletes the stored sign-in and calls the completion when the store reports back, whatever the
    /// outcome; at once when the provider has no "authsecret" option. Main thread.
    void signOutWithCompletion(std::function<void()> completion) const;

private:
    std::shared_ptr<KesResolvedActionItem> self() const;
    const KesAuthExecutor *executor() const;
    KesAuthSecretPtr unexpiredAuthSecret() const;
    std::shared_ptr<platform::ObjectContext> readerContext() const;

    QString m_providerIdentifier;
    KesActionProviderPtr m_provider;
    std::shared_ptr<KesOptionsStore> m_optionsStore;
    std::shared_ptr<platform::PersistentStore> m_persistentStore;

    mutable std::mutex m_mutex;
    QString m_ephemeralAuthPassword;
    mutable std::shared_ptr<platform::ObjectContext> m_readerContext;
};

using KesResolvedActionItemPtr = std::shared_ptr<KesResolvedActionItem>;
