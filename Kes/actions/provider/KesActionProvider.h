#pragma once

// The abstract base of everything that supplies actions to the layout (the extension object, built in
// or installed). The layout joins its rows with providers by identifier, the settings show a provider's
// name, icon, options and sign-in, the menu builder asks it for an action's menu nodes, and the script
// runtime runs its scripts with it as their host. It keeps no state: every answer below is the one a
// subclass inherits unless it overrides it.

#include "Kes/actions/provider/KesActionProviderOption.h"
#include "Kes/extensions/model/KesPackageReading.h"
#include "Kes/runtime/KesDebugOutputLogger.h"
#include "Kes/runtime/KesRuntimeHost.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class KesEvent;
class KesIcon;
class KesMenuNode;
class KesResolvedActionItem;

class KesActionProvider : public KesDebugOutputLogger, public KesRuntimeHost {
public:
    using MenuNodesCompletion = std::function<void(const QList<std::shared_ptr<KesMenuNode>> &nodes)>;

    ~KesActionProvider() override;

    // A subclass supplies identifier(), localizedName() and icon().
    QString identifier() const override = 0;
    QString localizedName() const override = 0;
    virtual std::shared_ptr<const KesIcon> icon() const = 0;

    /// The identifier older layouts knew the provider by: identifier().
    virtual QString identifierForMigration() const;
    /// None.
    virtual QList<KesActionProviderOptionPtr> options() const;
    /// Whether the provider offers sign-in or has at least one option the user sets.
    virtual bool isConfigurable() const;
    virtual bool offersSignIn() const;
    /// isConfigurable(): an action whose settings can differ may be added more than once.
    virtual bool offersMultipleInstances() const;
    /// KesPresentationMode; 0, none declared.
    virtual qint32 declaredPresentationMode() const;
    /// A colour key of the palette; null for none.
    virtual QString declaredColor() const;
    virtual QString authServiceLabel() const;
    /// The digest of the provider's package; null without a package.
    virtual QString contentDigest() const;

    // Runtime host.
    /// The program's own build number (the leading integer of its bundle version, 0 when none).
    qint64 requiredSoftwareVersion() const override;
    bool trustedForSharedJSContext() const override;
    bool hasNetworkEntitlement() const override;
    bool hasScriptEntitlement() const override;
    KesPackageReadingPtr packageReader() const override;
    /// The options whose exclude() is false, in order.
    QList<KesRuntimeOptionPtr> runtimeOptions() const override;
    /// The base stores no values: the option's effective default.
    QVariant currentValueForOption(const KesRuntimeOptionPtr &option) const override;
    /// "[<localizedName>] print: <message>" into the program's log, then the provider's debug output.
    void printMessage(const QString &message) const override;

    /// The first option with that identifier; null when none.
    KesActionProviderOptionPtr optionForIdentifier(const QString &identifier) const;

    /// The base answers no nodes at once. Subclasses may complete later and on another queue.
    virtual void menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                                const std::shared_ptr<KesEvent> &event,
                                                MenuNodesCompletion completion) const;
};

using KesActionProviderPtr = std::shared_ptr<const KesActionProvider>;
