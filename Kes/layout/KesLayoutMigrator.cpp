/*
 * Turns older stored settings into layout rows, one provider at a time. The entry point orders the
 * providers, then makes a row, saves it and only then copies its option values, through an options
 * store on the layout store's own context. A provider that fails is rolled back and noted, and the
 * loop goes on. Most notes are logged together at the end, while a secret that fails to copy is
 * logged from its own completion.
 */
#include "Kes/layout/KesLayoutMigrator.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesMigrationSupport.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include <QSet>

#include <algorithm>

namespace {

using Type = KesExtensionOptionType;

// Option identifier from which the defaults key of the older icon-or-text choice is built.
const QString kShowIconOption = QStringLiteral("showicon");

/// Only these built-ins kept an icon-or-text choice of their own.
bool keepsLegacyPresentation(const QString &builtInName)
{
    // The comparison is case-sensitive, and the null name of a provider that is not built in
    // matches none of the three.
    return builtInName == QLatin1String("cut") || builtInName == QLatin1String("copy") ||
           builtInName == QLatin1String("paste");
}

} // namespace

// A null registry is allowed: the provider lists come back empty and option values are left alone.
// The store is used without a check, so it must not be null.
KesLayoutMigrator::KesLayoutMigrator(std::shared_ptr<KesLayoutStore> layoutStore,
                                     std::shared_ptr<const KesLayoutProviders> providerRegistry)
    : m_layoutStore(std::move(layoutStore)), m_providerRegistry(std::move(providerRegistry)),
      m_identifierMaker([] { return XVCreateULID(); })
{}

void KesLayoutMigrator::setIdentifierMaker(IdentifierMaker maker)
{
    // An empty maker brings the ULID default back, so the member can always be called; calling an
    // empty std::function would throw.
    m_identifierMaker = maker ? std::move(maker) : IdentifierMaker([] { return XVCreateULID(); });
}

QHash<QString, KesActionProviderPtr> KesLayoutMigrator::providersByMigrationIdentifier() const
{
    QHash<QString, KesActionProviderPtr> providers;
    if (!m_providerRegistry)
        return providers;
    for (const KesActionProviderPtr &provider : m_providerRegistry->allProviders()) {
        // A null provider gets an empty identity here, so one test leaves out both null providers
        // and those without an older identity.
        const QString identity = provider ? provider->identifierForMigration() : QString();
        if (!identity.isEmpty())
            providers.insert(identity, provider);
    }
    return providers;
}

QList<KesActionProviderPtr> KesLayoutMigrator::providersForMigration() const
{
    QList<KesActionProviderPtr> providers;
    if (!m_providerRegistry)
        return providers;
    // Repeats are told by object address, not by identifier: the same object listed by two
    // registries is kept once, but two objects that share an identifier both stay.
    QSet<const KesActionProvider *> seen;
    for (const KesActionProviderPtr &provider : m_providerRegistry->allProviders()) {
        if (!provider || seen.contains(provider.get()))
            continue;
        seen.insert(provider.get());
        providers.append(provider);
    }
    // Being stable, the sort leaves providers with equal identifiers in registry order, so the
    // resulting layout does not vary between runs over the same list.
    std::stable_sort(providers.begin(), providers.end(),
                     [](const KesActionProviderPtr &a, const KesActionProviderPtr &b) {
                         return a->identifier() < b->identifier();
                     });
    return providers;
}

void KesLayoutMigrator::migrateLegacyActionLayoutIfNeeded()
{
    // Rows already in the store end the run here, before anything is read or made; without this a
    // later start would add a second row for each provider.
    if (m_layoutStore->hasPersistedLayoutItems())
        return;
    QList<KesErrorPtr> failures;
    QList<KesActionProviderPtr> order = providersForMigration();
    const QHash<QString, KesActionProviderPtr> byIdentity = providersByMigrationIdentifier();

    // From the last name to the first, each named provider moves to the front: the named ones end up in
    // the older order, followed by the rest by identifier.
    const QStringList legacyOrder = KesMigrationSupport::legacyCombinedItemOrder();
    for (auto name = legacyOrder.crbegin(); name != legacyOrder.crend(); ++name) {
        const QString identity = KesMigrationSupport::legacyExtensionIdentifierForPopulatorName(*name);
        const KesActionProviderPtr provider = byIdentity.value(identity);
        // A name that no provider answers to gives -1. It is noted as a failure and skipped, and
        // the rest of the older order still counts.
        const qsizetype at = provider ? order.indexOf(provider) : -1;
        if (at < 0) {
            failures.append(KesMakeError(
                nullptr, QStringLiteral("Action being migrated %@ has no installed provider."), identity));
            continue;
        }
        // With the order a, b, c, d and the older names c, b, the walk takes b first, giving b, a,
        // c, d, and then c, giving c, b, a, d.
        order.move(at, 0);
    }

    // Counts rows saved, not providers tried, so a failure leaves no gap: if the second of three
    // providers fails, the first gets sort key 1000 and the third 2000.
    quint64 saved = 0;
    for (const KesActionProviderPtr &provider : order) {
        const QString populatorName =
            KesMigrationSupport::populatorNameForExtensionIdentifier(provider->identifierForMigration());
        KesErrorPtr error;
        const Item row = createMigratedRootActionLayoutItemForProviderIdentifier(
            provider->identifier(), populatorName, saved, &error);
        if (!row) {
            // Clears whatever is pending in the context, so the next provider's save writes its
            // own row alone.
            m_layoutStore->rollback();
            failures.append(
                error ? error
                      : KesMakeError(nullptr, QStringLiteral("Failed to migrate action %@."), populatorName));
            continue;
        }
        // The row is saved before its option values: each value saves the context at once, so a later
        // rollback could no longer take the row back, and two rows would share a sort key.
        KesErrorPtr saveError;
        if (!m_layoutStore->save(&saveError)) {
            m_layoutStore->rollback();
            failures.append(KesMakeError(saveError, QStringLiteral("Failed to save migrated action %@."),
                                         provider->identifier()));
            continue;
        }
        ++saved;
        // An option that fails to copy is only noted: the row stays saved and keeps its place.
        migrateLegacyOptionValuesForLayoutItem(row, provider, &failures);
    }

    for (const KesErrorPtr &failure : failures)
        XVLogError(QStringLiteral("Action Layout migration failure: %@"), KesErrorChainDescription(failure));
}

// Every check that can fail comes before the insert, so a null return leaves no half-made row in
// the context. The caller has to save the row or roll it back.
KesLayoutMigrator::Item KesLayoutMigrator::createMigratedRootActionLayoutItemForProviderIdentifier(
    const QString &providerIdentifier, const QString &populatorName, quint64 sortIndex, KesErrorPtr *error)
{
    if (providerIdentifier.isEmpty()) {
        KesSetErrorOut(
            error, KesMakeError(nullptr,
                                QStringLiteral("Action being migrated %@ has no action template identifier."),
                                populatorName));
        return nullptr;
    }
    const QString identifier = m_identifierMaker();
    if (identifier.isEmpty()) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Failed to generate ULID.")));
        return nullptr;
    }
    // A built-in identifier is accepted without asking the registry. Any other must name a
    // provider that the registry both finds and counts as an installed extension; with a null
    // registry it is refused.
    if (!KesActionProviderIdentifiers::isBuiltInIdentifier(providerIdentifier)) {
        const KesActionProviderPtr provider =
            m_providerRegistry ? m_providerRegistry->providerWithIdentifier(providerIdentifier) : nullptr;
        if (!provider || !m_providerRegistry->isInstalledExtension(provider)) {
            KesSetErrorOut(
                error,
                KesMakeError(nullptr,
                             QStringLiteral("Extension action being migrated %@ has no installed Extension "
                                            "provider."),
                             providerIdentifier));
            return nullptr;
        }
    }
    Item row = m_layoutStore->insertLayoutItem();
    row->setIdentifier(identifier);
    row->setKind(KesLayoutItemKindValue(KesLayoutItemKind::Action));
    row->setEnabled(KesMigrationSupport::enabledForLegacyPopulatorName(populatorName));
    row->setCanonical(true);
    // Index 0 gives 1000 and index 4 gives 5000, which leaves whole numbers free between
    // neighbours for rows placed there later.
    row->setSortKey(platform::DecimalNumber::fromInteger(qint64(sortIndex) * 1000 + 1000));
    row->setProviderIdentifier(providerIdentifier);
    if (keepsLegacyPresentation(KesActionProviderIdentifiers::builtInNameForIdentifier(providerIdentifier))) {
        // Mode 0 means no stored choice, and the new row then keeps the presentation mode it was
        // inserted with.
        if (const qint32 mode = legacyPresentationModeForProviderIdentifier(providerIdentifier))
            row->setPresentationMode(mode);
    }
    return row;
}

void KesLayoutMigrator::migrateLegacyOptionValuesForLayoutItem(const Item &item,
                                                               const KesActionProviderPtr &provider,
                                                               QList<KesErrorPtr> *failures)
{
    // Values are filed under the row's identifier, so a row without one has nowhere to put them.
    // These cases return quietly and add no failure.
    if (!item || item->identifier().isEmpty() || !provider || !m_providerRegistry)
        return;
    KesOptionsStore optionsStore(m_layoutStore->managedObjectContext());
    for (const KesExtensionOptionPtr &option : m_providerRegistry->storedOptionsForProvider(provider)) {
        if (!option)
            continue;
        // The older key is made from the provider's older identity and the option's identifier; an
        // empty key means there is nothing to look up.
        const QString legacyKey = KesMigrationSupport::optionKeyForExtensionIdentifier(
            provider->identifierForMigration(), option->identifier());
        if (legacyKey.isEmpty())
            continue;
        // The type decides where the old value is read: secrets come from the keychain, other
        // values from the user defaults. Password and heading options are passed over, so nothing
        // is carried over for them.
        switch (option->type()) {
        case Type::Secret:
            migrateLegacySecretOption(*option, legacyKey, item->identifier(), optionsStore);
            break;
        case Type::Password:
        case Type::Heading:
            break;
        default:
            migrateLegacyNonSecretOption(*option, legacyKey, item->identifier(), optionsStore, failures);
            break;
        }
    }
}

void KesLayoutMigrator::migrateLegacyNonSecretOption(const KesExtensionOption &option,
                                                     const QString &legacyKey,
                                                     const QString &layoutItemIdentifier,
                                                     KesOptionsStore &optionsStore,
                                                     QList<KesErrorPtr> *failures)
{
    // An invalid variant means the user never stored a value. Nothing is written then, so the new
    // row does not get a value that was never chosen.
    const QVariant value = XVDefaults::defaults().objectForKey(legacyKey);
    if (!value.isValid())
        return;
    // Row writes complete inside the call; a completion that comes later is not waited for and records
    // nothing (it only finds the shared outcome).
    struct Outcome {
        bool reported = false;
        bool succeeded = false;
        KesErrorPtr error;
    };
    // Shared with the completion, which may outlive this call; capturing a local by reference
    // would leave it writing to a dead stack frame.
    const auto outcome = std::make_shared<Outcome>();
    optionsStore.setCurrentValue(value, option, layoutItemIdentifier,
                                 [outcome](bool success, KesErrorPtr error) {
                                     outcome->reported = true;
                                     outcome->succeeded = success;
                                     outcome->error = std::move(error);
                                 });
    // Only a failure reported during the call is recorded. With no report yet, succeeded is still
    // false, so reported has to be tested too or a pending write would count as failed.
    if (!outcome->reported || outcome->succeeded || !failures)
        return;
    failures->append(outcome->error
                         ? outcome->error
                         : KesMakeError(nullptr,
                                        QStringLiteral("Failed to migrate option %@ for layout item %@."),
                                        option.identifier(), layoutItemIdentifier));
}

void KesLayoutMigrator::migrateLegacySecretOption(const KesExtensionOption &option, const QString &legacyKey,
                                                  const QString &layoutItemIdentifier,
                                                  KesOptionsStore &optionsStore)
{
    // An empty string counts as no stored secret and is not copied.
    const QString secret = KesKeychainHelper::legacyPasswordForIdentifier(legacyKey);
    if (secret.isEmpty())
        return;
    // The completion holds copies of both identifiers, since the references passed in may be gone
    // when it runs. It logs for itself because the list of failures is a local of the migration
    // and may be gone as well.
    optionsStore.setCurrentValue(
        secret, option, layoutItemIdentifier,
        [optionIdentifier = option.identifier(), layoutItemIdentifier](bool success, KesErrorPtr error) {
            if (!success)
                XVLogError(QStringLiteral("Failed to migrate secret option %@ for layout item %@: %@"),
                           optionIdentifier, layoutItemIdentifier, KesErrorChainDescription(error));
        });
}

qint32 KesLayoutMigrator::legacyPresentationModeForProviderIdentifier(const QString &providerIdentifier) const
{
    const QString name = KesActionProviderIdentifiers::builtInNameForIdentifier(providerIdentifier);
    // A null name marks an identifier that is not a built-in's, which has no such choice to look
    // up.
    if (name.isNull())
        return 0;
    const QString key = KesMigrationSupport::optionKeyForExtensionIdentifier(
        KesMigrationSupport::legacyExtensionIdentifierForPopulatorName(name), kShowIconOption);
    const QVariant value = XVDefaults::defaults().objectForKey(key);
    if (!value.isValid())
        return 0;
    // A stored false gives 2 rather than 0, so the caller, which tests for nonzero, still applies
    // it as a choice.
    return value.toBool() ? 1 : 2;
}
