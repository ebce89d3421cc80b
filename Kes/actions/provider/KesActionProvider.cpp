#include "Kes/actions/provider/KesActionProvider.h"

#include "Kes/runtime/KesAppRuntimeHostObject.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVLogger.h"

KesActionProvider::~KesActionProvider() = default;

QString KesActionProvider::identifierForMigration() const
{
    return identifier();
}

QList<KesActionProviderOptionPtr> KesActionProvider::options() const
{
    return {};
}

bool KesActionProvider::isConfigurable() const
{
    if (offersSignIn())
        return true;
    for (const KesActionProviderOptionPtr &option : options()) {
        if (option && option->userConfigurable())
            return true;
    }
    return false;
}

bool KesActionProvider::offersSignIn() const
{
    return false;
}

bool KesActionProvider::offersMultipleInstances() const
{
    return isConfigurable();
}

qint32 KesActionProvider::declaredPresentationMode() const
{
    return 0;
}

QString KesActionProvider::declaredColor() const
{
    return QString();
}

QString KesActionProvider::authServiceLabel() const
{
    return QString();
}

QString KesActionProvider::contentDigest() const
{
    return QString();
}

qint64 KesActionProvider::requiredSoftwareVersion() const
{
    return KesAppRuntimeHostObject::buildNumber();
}

bool KesActionProvider::trustedForSharedJSContext() const
{
    return true;
}

bool KesActionProvider::hasNetworkEntitlement() const
{
    return false;
}

bool KesActionProvider::hasScriptEntitlement() const
{
    return false;
}

KesPackageReadingPtr KesActionProvider::packageReader() const
{
    return nullptr;
}

QList<KesRuntimeOptionPtr> KesActionProvider::runtimeOptions() const
{
    QList<KesRuntimeOptionPtr> visible;
    for (const KesActionProviderOptionPtr &option : options()) {
        if (option && !option->exclude())
            visible.append(option);
    }
    return visible;
}

QVariant KesActionProvider::currentValueForOption(const KesRuntimeOptionPtr &option) const
{
    return option ? option->effectiveDefaultValue() : QVariant();
}

void KesActionProvider::printMessage(const QString &message) const
{
    KesLogger::sink()->logMessage(
        platform::format(QStringLiteral("[%@] print: %@"), localizedName(), message));
    logMessage(message);
}

KesActionProviderOptionPtr KesActionProvider::optionForIdentifier(const QString &identifier) const
{
    for (const KesActionProviderOptionPtr &option : options()) {
        if (option && option->identifier() == identifier)
            return option;
    }
    return nullptr;
}

void KesActionProvider::menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &,
                                                       const std::shared_ptr<KesEvent> &,
                                                       MenuNodesCompletion completion) const
{
    if (completion)
        completion({});
}
