#include "Kes/extensions/KesResolvedActionItem.h"

#include "Kes/extensions/KesExtensionProviderOption.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/foundation/VariantKinds.h"
#include "Platform/store/ObjectContext.h"
#include "Platform/store/PersistentStore.h"

KesResolvedActionItem::KesResolvedActionItem(const QString &layoutItemIdentifier,
                                             const QString &providerIdentifier, KesActionProviderPtr provider,
                                             std::shared_ptr<KesOptionsStore> optionsStore,
                                             const QString &displayName,
                                             std::shared_ptr<const KesIcon> displayIcon,
                                             const QString &nameOverride,
                                             const QString &iconSpecifierOverride, const QString &colorKey,
                                             qint32 presentationMode, bool presentationCommandsEnabled)
    : KesResolvedLayoutItem(layoutItemIdentifier, kActionKind, displayName, std::move(displayIcon),
                            nameOverride, iconSpecifierOverride, colorKey, presentationMode,
                            presentationCommandsEnabled),
      m_providerIdentifier(providerIdentifier), m_provider(std::move(provider)),
      m_optionsStore(std::move(optionsStore))
{
    if (m_optionsStore && m_optionsStore->managedObjectContext())
        m_persistentStore = m_optionsStore->managedObjectContext()->persistentStore();
}

KesResolvedActionItem::~KesResolvedActionItem() = default;

std::shared_ptr<KesResolvedActionItem> KesResolvedActionItem::self() const
{
    return std::static_pointer_cast<KesResolvedActionItem>(
        std::const_pointer_cast<KesResolvedLayoutItem>(shared_from_this()));
}

QString KesResolvedActionItem::ephemeralAuthPassword() const
{
    std::lock_guard lock(m_mutex);
    return m_ephemeralAuthPassword;
}

void KesResolvedActionItem::setEphemeralAuthPassword(const QString &password)
{
    std::lock_guard lock(m_mutex);
    m_ephemeralAuthPassword = password;
}

QString KesResolvedActionItem::identifier() const
{
    return m_providerIdentifier;
}

QString KesResolvedActionItem::localizedName() const
{
    return displayName();
}

qint64 KesResolvedActionItem::requiredSoftwareVersion() const
{
    return m_provider ? m_provider->requiredSoftwareVersion() : 0;
}

bool KesResolvedActionItem::trustedForSharedJSContext() const
{
    return m_provider && m_provider->trustedForSharedJSContext();
}

bool KesResolvedActionItem::hasNetworkEntitlement() const
{
    return m_provider && m_provider->hasNetworkEntitlement();
}

bool KesResolvedActionItem::hasScriptEntitlement() const
{
    return m_provider && m_provider->hasScriptEntitlement();
}

KesPackageReadingPtr KesResolvedActionItem::packageReader() const
{
    return m_provider ? m_provider->packageReader() : nullptr;
}

QList<KesRuntimeOptionPtr> KesResolvedActionItem::runtimeOptions() const
{
    return m_provider ? m_provider->runtimeOptions() : QList<KesRuntimeOptionPtr>();
}

std::shared_ptr<platform::ObjectContext> KesResolvedActionItem::readerContext() const
{
    std::lock_guard lock(m_mutex);
    if (!m_readerContext && m_persistentStore) {
        m_readerContext = platform::ObjectContext::create(
            m_persistentStore, platform::ObjectContext::ConcurrencyType::PrivateQueue);
        m_readerContext->setName(QStringLiteral("KesResolvedActionItem reader"));
    }
    return m_readerContext;
}

QVariant KesResolvedActionItem::currentValueForOption(const KesRuntimeOptionPtr &option) const
{
    if (!option)
        return QVariant();
    const KesExtensionOptionPtr extensionOption = KesExtensionProviderOption::extensionOptionOf(option);
    if (!extensionOption || !m_optionsStore) {
        // An option with no stored values behind it: whatever the provider answers for it.
        return m_provider ? m_provider->currentValueForOption(option) : option->effectiveDefaultValue();
    }
    if (platform::isMainThread())
        return m_optionsStore->currentValueForOption(*extensionOption, layoutItemIdentifier());
    const std::shared_ptr<platform::ObjectContext> reader = readerContext();
    if (!reader)
        return KesDefaultValueForOption(*extensionOption);
    QVariant value;
    reader->performAndWait([&] {
        KesOptionsStore store(reader);
        value = store.currentValueForOption(*extensionOption, layoutItemIdentifier());
    });
    return value;
}

void KesResolvedActionItem::printMessage(const QString &message) const
{
    if (m_provider)
        m_provider->printMessage(message);
}

void KesResolvedActionItem::logMessage(const QString &message) const
{
    if (m_provider)
        m_provider->logMessage(message);
}

void KesResolvedActionItem::logMessageFormat(const QString &format, const QVariantList &arguments) const
{
    // The provider formats only while its debug output is on.
    if (!format.isNull() && m_provider)
        m_provider->logMessageFormat(format, arguments);
}

QVariant KesResolvedActionItem::currentValueForOptionIdentifier(const QString &identifier) const
{
    const KesActionProviderOptionPtr option =
        m_provider ? m_provider->optionForIdentifier(identifier) : nullptr;
    return option ? currentValueForOption(option) : QVariant();
}

QString KesResolvedActionItem::currentStringValueForOptionIdentifier(const QString &identifier) const
{
    const QVariant value = currentValueForOptionIdentifier(identifier);
    if (!value.isValid())
        return QString();
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return platform::describeValue(value);
}

bool KesResolvedActionItem::currentBoolValueForOptionIdentifier(const QString &identifier) const
{
    const QVariant value = currentValueForOptionIdentifier(identifier);
    return platform::isNumberOrBoolValue(value) && value.toBool();
}

void KesResolvedActionItem::menuNodesForEvent(const std::shared_ptr<KesEvent> &event,
                                              KesActionProvider::MenuNodesCompletion completion) const
{
    if (!m_provider) {
        if (completion)
            completion({});
        return;
    }
    m_provider->menuNodesForResolvedActionItem(self(), event, std::move(completion));
}

const KesAuthExecutor *KesResolvedActionItem::executor() const
{
    return dynamic_cast<const KesAuthExecutor *>(m_provider.get());
}

void KesResolvedActionItem::doAuthWithCallbackUrl(const QUrl &callbackUrl,
                                                  KesAuthExecutor::Completion completion) const
{
    if (const KesAuthExecutor *authExecutor = executor()) {
        authExecutor->doAuthForResolvedActionItem(self(), callbackUrl, std::move(completion));
        return;
    }
    if (completion)
        completion(KesExecutionResult::unknown());
}

void KesResolvedActionItem::completeAuthWithCallbackDict(const QVariantMap &callback) const
{
    if (const KesAuthExecutor *authExecutor = executor())
        authExecutor->completeAuthWithCallbackDict(callback);
}

void KesResolvedActionItem::cancelAuth() const
{
    if (const KesAuthExecutor *authExecutor = executor())
        authExecutor->cancelAuth();
}

void KesResolvedActionItem::failAuthWithMessage(const QString &message) const
{
    if (const KesAuthExecutor *authExecutor = executor())
        authExecutor->failAuthWithMessage(message);
}

QStringList KesResolvedActionItem::authExpectedValues() const
{
    const KesAuthExecutor *authExecutor = executor();
    return authExecutor ? authExecutor->authExpectedValues() : QStringList();
}

QVariantMap KesResolvedActionItem::authSentParameters() const
{
    const KesAuthExecutor *authExecutor = executor();
    return authExecutor ? authExecutor->authSentParameters() : QVariantMap();
}

bool KesResolvedActionItem::isAwaitingCallback() const
{
    const KesAuthExecutor *authExecutor = executor();
    return authExecutor && authExecutor->isAwaitingCallback();
}

KesAuthSecretPtr KesResolvedActionItem::currentAuthSecret() const
{
    if (!m_provider || !m_provider->offersSignIn())
        return nullptr;
    const KesActionProviderOptionPtr option = m_provider->optionForIdentifier(kAuthSecretOptionIdentifier);
    if (!option)
        return nullptr;
    const QVariant value = currentValueForOption(option);
    return KesAuthSecret::secretFromStoredValue(value.typeId() == QMetaType::QString ? value.toString()
                                                                                     : QString());
}

KesAuthSecretPtr KesResolvedActionItem::unexpiredAuthSecret() const
{
    KesAuthSecretPtr secret = currentAuthSecret();
    return secret && !secret->isExpired() ? secret : nullptr;
}

bool KesResolvedActionItem::isSignedIn() const
{
    const KesAuthSecretPtr secret = unexpiredAuthSecret();
    return secret && !secret->secret().isEmpty();
}

QString KesResolvedActionItem::signedInLabel() const
{
    const KesAuthSecretPtr secret = unexpiredAuthSecret();
    return secret ? secret->label() : QString();
}

QDateTime KesResolvedActionItem::signedInDate() const
{
    const KesAuthSecretPtr secret = unexpiredAuthSecret();
    return secret ? secret->signedInDate() : QDateTime();
}

QDateTime KesResolvedActionItem::signedInExpiryDate() const
{
    const KesAuthSecretPtr secret = unexpiredAuthSecret();
    return secret ? secret->expiryDate() : QDateTime();
}

void KesResolvedActionItem::signOutWithCompletion(std::function<void()> completion) const
{
    const KesActionProviderOptionPtr option =
        m_provider ? m_provider->optionForIdentifier(kAuthSecretOptionIdentifier) : nullptr;
    const KesExtensionOptionPtr extensionOption = KesExtensionProviderOption::extensionOptionOf(option);
    if (!extensionOption || !m_optionsStore) {
        if (completion)
            completion();
        return;
    }
    m_optionsStore->deleteValueForOption(*extensionOption, layoutItemIdentifier(),
                                         [completion = std::move(completion)](bool, KesErrorPtr) {
                                             if (completion)
                                                 completion();
                                         });
}
