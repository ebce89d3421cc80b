/*
 * Keeps the option values of action layout items, with secrets going to the keychain and other
 * values to rows in the object context. A change inserts a row with a new record identifier
 * instead of editing the old one, and clearing inserts a tombstone; readers take the row with the
 * greatest record identifier. Setting or clearing a row value also refreshes the item's digest
 * before the one save, so both are stored or rolled back together. Sweeping and reaping are what
 * delete rows. Row writes report through the completion before returning, while secret writes are
 * queued and report later.
 */
#include "Kes/extensions/KesOptionsStore.h"

#include "Kes/extensions/KesKeychainHelper.h"
#include "Kes/extensions/KesOptionDigest.h"
#include "Kes/extensions/KesOptionRows.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/store/StorePredicate.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include <QHash>

namespace {

using Type = KesExtensionOptionType;
// The layout item kind the lookup accepts; an item of another kind with the same identifier counts
// as not found.
constexpr qint32 kActionKind = 1;

// False for a null row and for a tombstone, so callers can pass the result of a lookup straight
// in.
bool holdsValue(const std::shared_ptr<KesdOptionValue> &row)
{
    return row && (row->kind() == qint32(KesOptionValueKind::String) ||
                   row->kind() == qint32(KesOptionValueKind::Boolean));
}

// The result is never a null string. The second check is needed because a variant that is not null
// itself can still convert to a null string.
QString textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QLatin1String("");
    QString text = value.toString();
    return text.isNull() ? QLatin1String("") : text;
}

KesErrorPtr missingItem(const QString &identifier)
{
    return KesMakeError(nullptr, QStringLiteral("Action layout item %@ was not found."), identifier);
}

/// Per option identifier, the row with the greatest record identifier (the first of equals).
QList<std::shared_ptr<KesdOptionValue>> newestPerOption(const QList<std::shared_ptr<KesdOptionValue>> &rows)
{
    // The hash has no stable order, so this list remembers the order in which the options first
    // appeared.
    QList<QString> order;
    QHash<QString, std::shared_ptr<KesdOptionValue>> newest;
    for (const std::shared_ptr<KesdOptionValue> &row : rows) {
        // Tombstones are deliberately let through and may win. With a value at record "01a" and a
        // tombstone at "01b", the result holds the tombstone; dropping tombstones before the
        // comparison would bring the cleared value back. Callers filter with holdsValue
        // afterwards.
        if (row->isDeleted() || row->identifier().isEmpty() || row->recordIdentifier().isEmpty())
            continue;
        const auto it = newest.find(row->identifier());
        if (it == newest.end()) {
            order.append(row->identifier());
            newest.insert(row->identifier(), row);
        } else if (row->recordIdentifier() > (*it)->recordIdentifier()) {
            *it = row;
        }
    }
    QList<std::shared_ptr<KesdOptionValue>> out;
    for (const QString &id : order)
        out.append(newest.value(id));
    return out;
}

} // namespace

KesOptionsStore::KesOptionsStore(std::shared_ptr<platform::ObjectContext> context)
    : m_context(std::move(context))
{}

QString KesOptionsStore::keychainIdentifierForLayoutItemIdentifier(const QString &layoutItemIdentifier,
                                                                   const QString &optionIdentifier)
{
    // Item "L1" and option "token" give "item#L1#token". Passing both arguments in one call keeps
    // a "%2" inside the item identifier from being replaced.
    return QStringLiteral("item#%1#%2").arg(layoutItemIdentifier, optionIdentifier);
}

QString KesOptionsStore::keychainLabelForProviderIdentifier(const QString &providerIdentifier)
{
    return providerIdentifier.isEmpty() ? QStringLiteral("Kestrix")
                                        : QStringLiteral("Kestrix: ") + providerIdentifier;
}

QString KesOptionsStore::keychainIdentifierForOption(const KesExtensionOption &option,
                                                     const QString &layoutItemIdentifier) const
{
    return keychainIdentifierForLayoutItemIdentifier(layoutItemIdentifier, option.identifier());
}

// Null means either that there is no such action item or that the fetch failed; the failure is
// logged, but callers cannot tell the two apart.
std::shared_ptr<KesdLayoutItem> KesOptionsStore::actionLayoutItemWithIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    platform::FetchRequest request = KesdLayoutItem::fetchRequest();
    request.setPredicate(platform::StorePredicate::equal(QStringLiteral("identifier"), identifier) &&
                         platform::StorePredicate::equal(QStringLiteral("kind"), kActionKind));
    request.setFetchLimit(2);
    KesErrorPtr error;
    const auto items = m_context->fetchObjects<KesdLayoutItem>(request, &error);
    if (!items) {
        XVLogError(QStringLiteral("Failed to fetch action layout item %@ for option store: %@"), identifier,
                   KesErrorChainDescription(error));
        return nullptr;
    }
    return items->isEmpty() ? nullptr : items->first();
}

// Returns the latest row whatever its kind, so the result may be a tombstone and callers must
// check the kind before using the value.
std::shared_ptr<KesdOptionValue>
KesOptionsStore::newestOptionValueForOptionIdentifier(const QString &optionIdentifier,
                                                      const QString &layoutItemIdentifier)
{
    if (optionIdentifier.isEmpty() || layoutItemIdentifier.isEmpty())
        return nullptr;
    platform::FetchRequest request = KesdOptionValue::fetchRequest();
    request.setPredicate(
        platform::StorePredicate::equal(QStringLiteral("layoutItemIdentifier"), layoutItemIdentifier) &&
        platform::StorePredicate::equal(QStringLiteral("identifier"), optionIdentifier));
    // Record identifiers sort as text in time order, so descending order with a limit of one
    // yields the latest row without loading the option's history.
    request.setSortDescriptors({{QStringLiteral("recordIdentifier"), false}});
    request.setFetchLimit(1);
    KesErrorPtr error;
    const auto rows = m_context->fetchObjects<KesdOptionValue>(request, &error);
    if (!rows) {
        XVLogError(QStringLiteral("Failed to fetch option value %@ for layout item %@: %@"), optionIdentifier,
                   layoutItemIdentifier, KesErrorChainDescription(error));
        return nullptr;
    }
    return rows->isEmpty() ? nullptr : rows->first();
}

// Returns the item's whole row history in no set order, superseded rows and tombstones included;
// newestPerOption reduces it to the current state.
QList<std::shared_ptr<KesdOptionValue>>
KesOptionsStore::optionValuesForLayoutItemIdentifier(const QString &layoutItemIdentifier)
{
    if (layoutItemIdentifier.isEmpty())
        return {};
    platform::FetchRequest request = KesdOptionValue::fetchRequest();
    request.setPredicate(
        platform::StorePredicate::equal(QStringLiteral("layoutItemIdentifier"), layoutItemIdentifier));
    KesErrorPtr error;
    const auto rows = m_context->fetchObjects<KesdOptionValue>(request, &error);
    if (!rows) {
        XVLogError(QStringLiteral("Failed to fetch option values for layout item %@: %@"),
                   layoutItemIdentifier, KesErrorChainDescription(error));
        return {};
    }
    return *rows;
}

// Finds a value still stored under the identifier the option migrates from. It counts while the
// newest row there is a non-empty string, so a tombstone under the old identifier is enough to end
// it.
std::shared_ptr<KesdOptionValue>
KesOptionsStore::migrationShadowRowForOption(const KesExtensionOption &option,
                                             const QString &layoutItemIdentifier)
{
    if (option.migrateFromIdentifier().isEmpty())
        return nullptr;
    std::shared_ptr<KesdOptionValue> row =
        newestOptionValueForOptionIdentifier(option.migrateFromIdentifier(), layoutItemIdentifier);
    if (!row || row->kind() != qint32(KesOptionValueKind::String) || row->stringValue().isEmpty())
        return nullptr;
    return row;
}

QVariant KesOptionsStore::currentValueForOption(const KesExtensionOption &option,
                                                const QString &layoutItemIdentifier)
{
    switch (option.type()) {
    case Type::Secret: {
        const QString secret = KesKeychainHelper::passwordForIdentifier(
            keychainIdentifierForOption(option, layoutItemIdentifier), !option.usesLocalKeychain());
        // A null string stands for an absent or unreadable secret; callers get an empty, non-null
        // string in that case.
        return secret.isNull() ? QString(QLatin1String("")) : secret;
    }
    case Type::Password:
    case Type::Heading:
        return QString(QLatin1String(""));
    default:
        break;
    }
    // The old identifier's value is looked at before the option's own row and wins over it. That
    // is why the write paths retire it: otherwise it would go on hiding the newly stored value.
    if (const std::shared_ptr<KesdOptionValue> shadow =
            migrationShadowRowForOption(option, layoutItemIdentifier))
        return shadow->stringValue();
    const std::shared_ptr<KesdOptionValue> row =
        newestOptionValueForOptionIdentifier(option.identifier(), layoutItemIdentifier);
    if (row && row->kind() == qint32(KesOptionValueKind::String))
        return textOf(row->stringValue());
    if (row && row->kind() == qint32(KesOptionValueKind::Boolean))
        return row->boolValue();
    // Reached when there is no row and also when the newest row is a tombstone, which is how a
    // cleared option returns to its default.
    return KesDefaultValueForOption(option);
}

void KesOptionsStore::setCurrentValue(const QVariant &value, const KesExtensionOption &option,
                                      const QString &layoutItemIdentifier, Completion completion)
{
    if (option.type() == Type::Secret) {
        const QString text = textOf(value);
        const std::shared_ptr<KesdLayoutItem> item = actionLayoutItemWithIdentifier(layoutItemIdentifier);
        const QString label =
            keychainLabelForProviderIdentifier(item ? item->providerIdentifier() : QString());
        // Empty text is turned into null because setPassword treats null as the request to delete.
        KesKeychainHelper::setPassword(text.isEmpty() ? QString() : text,
                                       keychainIdentifierForOption(option, layoutItemIdentifier),
                                       !option.usesLocalKeychain(), label, std::move(completion));
        return;
    }
    // These types have no stored value here, so the call reports success without writing.
    if (option.type() == Type::Password || option.type() == Type::Heading) {
        callCompletion(completion, true, nullptr);
        return;
    }
    // A value equal to the default is stored as the absence of a value. If the default is "a" and
    // the user sets "b" and then "a", the second call ends in a tombstone, and reads follow the
    // default again.
    if (!value.isValid() || value.isNull() || value == KesDefaultValueForOption(option)) {
        deleteValueForOption(option, layoutItemIdentifier, std::move(completion));
        return;
    }
    // Fetched before inserting because the row takes its layout item identifier from the item and
    // the digest is written to it. A missing item thus fails before the context is changed.
    const std::shared_ptr<KesdLayoutItem> item = actionLayoutItemWithIdentifier(layoutItemIdentifier);
    if (!item) {
        callCompletion(completion, false, missingItem(layoutItemIdentifier));
        return;
    }
    const std::shared_ptr<KesdOptionValue> row =
        insertOptionValueRowForOptionIdentifier(option.identifier(), item);
    if (!row) {
        callCompletion(completion, false,
                       KesMakeError(nullptr, QStringLiteral("Failed to save option value.")));
        return;
    }
    // The value, the tombstone for the old identifier and the digest must all be in place before
    // the save, since nothing is saved after it.
    configureOptionValue(*row, option, value);
    retireMigrationShadowForOption(option, item);
    updateOptionDigestForLayoutItem(item);
    saveWithCompletion(completion);
}

void KesOptionsStore::deleteValueForOption(const KesExtensionOption &option,
                                           const QString &layoutItemIdentifier, Completion completion)
{
    if (option.type() == Type::Secret) {
        KesKeychainHelper::setPassword(QString(), keychainIdentifierForOption(option, layoutItemIdentifier),
                                       !option.usesLocalKeychain(), QString(), std::move(completion));
        return;
    }
    const std::shared_ptr<KesdOptionValue> newest =
        newestOptionValueForOptionIdentifier(option.identifier(), layoutItemIdentifier);
    const std::shared_ptr<KesdOptionValue> shadow = migrationShadowRowForOption(option, layoutItemIdentifier);
    // Nothing is set, so the call succeeds without needing the layout item. Clearing the same
    // option repeatedly therefore adds no further tombstones.
    if (!holdsValue(newest) && !shadow) {
        callCompletion(completion, true, nullptr);
        return;
    }
    const std::shared_ptr<KesdLayoutItem> item = actionLayoutItemWithIdentifier(layoutItemIdentifier);
    if (!item) {
        callCompletion(completion, false, missingItem(layoutItemIdentifier));
        return;
    }
    // When just the old identifier holds a value, the option's own identifier needs no tombstone
    // and the retirement below does the work.
    if (holdsValue(newest)) {
        if (const auto tombstone = insertOptionValueRowForOptionIdentifier(option.identifier(), item))
            tombstone->setKind(qint32(KesOptionValueKind::Tombstone));
    }
    retireMigrationShadowForOption(option, item);
    updateOptionDigestForLayoutItem(item);
    saveWithCompletion(completion);
}

// Puts a tombstone under the old identifier, which becomes its newest row and makes
// migrationShadowRowForOption return null from then on. The change is left unsaved for the caller
// to save.
void KesOptionsStore::retireMigrationShadowForOption(const KesExtensionOption &option,
                                                     const std::shared_ptr<KesdLayoutItem> &layoutItem)
{
    if (!migrationShadowRowForOption(option, layoutItem->identifier()))
        return;
    if (const auto tombstone =
            insertOptionValueRowForOptionIdentifier(option.migrateFromIdentifier(), layoutItem))
        tombstone->setKind(qint32(KesOptionValueKind::Tombstone));
}

// Inserts an unsaved row that has its identifiers but no kind or value yet; the caller must set
// those before saving.
std::shared_ptr<KesdOptionValue>
KesOptionsStore::insertOptionValueRowForOptionIdentifier(const QString &optionIdentifier,
                                                         const std::shared_ptr<KesdLayoutItem> &layoutItem)
{
    // Record identifiers are compared as case-sensitive text, where "B" sorts before "a", so a mix
    // of cases would break the time order. Lower case keeps new rows comparable with each other.
    const QString recordIdentifier = XVCreateULID().toLower();
    if (recordIdentifier.isEmpty())
        return nullptr;
    std::shared_ptr<KesdOptionValue> row = m_context->insert<KesdOptionValue>();
    if (!row)
        return nullptr;
    row->setIdentifier(optionIdentifier);
    row->setLayoutItemIdentifier(layoutItem->identifier());
    row->setRecordIdentifier(recordIdentifier);
    return row;
}

// Boolean options use the boolean field and other types are stored as text, so a number 42 becomes
// "42" and is read back as a string.
void KesOptionsStore::configureOptionValue(KesdOptionValue &row, const KesExtensionOption &option,
                                           const QVariant &value)
{
    if (option.type() == Type::Boolean) {
        row.setKind(qint32(KesOptionValueKind::Boolean));
        row.setBoolValue(value.toBool());
        return;
    }
    row.setKind(qint32(KesOptionValueKind::String));
    row.setStringValue(textOf(value));
    row.setBoolValue(false);
}

void KesOptionsStore::updateOptionDigestForLayoutItem(const std::shared_ptr<KesdLayoutItem> &layoutItem)
{
    if (!layoutItem)
        return;
    QList<std::shared_ptr<KesdOptionValue>> rows;
    // The callers' new rows are still unsaved at this point and must count in the digest, so
    // pending changes are processed before the fetch.
    m_context->processPendingChanges();
    for (const auto &row : newestPerOption(optionValuesForLayoutItemIdentifier(layoutItem->identifier()))) {
        // Tombstones are dropped after the newest rows are chosen, so an item whose options were
        // all cleared gets the same null digest as one that never had values.
        if (holdsValue(row))
            rows.append(row);
    }
    layoutItem->setOptionDigest(KesOptionDigest(rows));
}

// Saving and rolling back act on the whole context, so other unsaved changes in it are committed
// or discarded along with the option value.
void KesOptionsStore::saveWithCompletion(const Completion &completion)
{
    KesErrorPtr error;
    if (!m_context->save(&error)) {
        m_context->rollback();
        XVLogError(QStringLiteral("Failed to save option value: %@"), KesErrorChainDescription(error));
        callCompletion(completion, false,
                       KesMakeError(error, QStringLiteral("Failed to save option value.")));
        return;
    }
    callCompletion(completion, true, nullptr);
}

void KesOptionsStore::callCompletion(const Completion &completion, bool success, KesErrorPtr error)
{
    if (completion)
        completion(success, std::move(error));
}

// Needs no list of options, because it removes by account prefix whatever secrets the items have.
bool KesOptionsStore::deleteSecretValuesForLayoutItemIdentifiers(const QStringList &layoutItemIdentifiers)
{
    QStringList prefixes;
    for (const QString &identifier : layoutItemIdentifiers) {
        // An empty option identifier yields "item#L1#", and the closing "#" keeps the prefix for
        // "L1" from matching the accounts of "L10".
        if (!identifier.isEmpty())
            prefixes.append(keychainIdentifierForLayoutItemIdentifier(identifier, QString()));
    }
    return KesKeychainHelper::removePasswordsForIdentifiersWithPrefixes(prefixes);
}

// Copies the current values and leaves the new rows and the digest unsaved, so the caller must
// save the context. Secrets are written to the keychain at once, and rolling back the context does
// not undo them.
void KesOptionsStore::copyValuesFromLayoutItemIdentifier(const QString &source, const QString &target,
                                                         const QList<KesExtensionOptionPtr> &options)
{
    if (source.isEmpty() || target.isEmpty())
        return;
    const std::shared_ptr<KesdLayoutItem> targetItem = actionLayoutItemWithIdentifier(target);
    if (!targetItem) {
        XVLogError(QStringLiteral("Cannot copy option values to missing action layout item %@."), target);
        return;
    }
    // Each copy gets a new record identifier and so takes over from earlier rows of the target.
    // Options without a value in the source are skipped, which leaves the target's own values for
    // them in place.
    for (const auto &row : newestPerOption(optionValuesForLayoutItemIdentifier(source))) {
        if (!holdsValue(row))
            continue;
        const auto copy = insertOptionValueRowForOptionIdentifier(row->identifier(), targetItem);
        if (!copy)
            continue;
        copy->setKind(row->kind());
        copy->setStringValue(row->stringValue());
        copy->setBoolValue(row->boolValue());
    }
    updateOptionDigestForLayoutItem(targetItem);
    const QString label = keychainLabelForProviderIdentifier(targetItem->providerIdentifier());
    // The option list is needed for secrets alone, since the rows above are copied whether or not
    // their option is listed.
    for (const KesExtensionOptionPtr &option : options) {
        if (!option || option->type() != Type::Secret)
            continue;
        const QString secret = KesKeychainHelper::passwordForIdentifier(
            keychainIdentifierForOption(*option, source), !option->usesLocalKeychain());
        // An absent or unreadable secret is skipped, because writing an empty one would delete
        // what the target already has.
        if (secret.isEmpty())
            continue;
        // The synchronous form makes the copied secrets readable when this method returns. A
        // failure is logged and the remaining options are still copied.
        if (!KesKeychainHelper::setPasswordSynchronously(secret, keychainIdentifierForOption(*option, target),
                                                         !option->usesLocalKeychain(), label)) {
            XVLogError(QStringLiteral("Failed to copy secret option %@ from layout item %@ to %@."),
                       option->identifier(), source, target);
        }
    }
}

// Trims history without changing current values. For one option with rows at times 1, 2 and 5 and
// a cut-off at 3, row 2 is the anchor and row 1 alone is deleted. A tombstone can be the anchor
// too, so a cleared option stays cleared. Zero is returned both when there is nothing to delete
// and when the fetch or save fails.
quint64 KesOptionsStore::sweepSupersededValuesBefore(const QDateTime &cutoff)
{
    KesErrorPtr error;
    const auto rows = m_context->fetchObjects<KesdOptionValue>(KesdOptionValue::fetchRequest(), &error);
    if (!rows) {
        XVLogError(QStringLiteral("Failed to fetch option values for sweep: %@"),
                   KesErrorChainDescription(error));
        return 0;
    }
    using RowPtr = std::shared_ptr<KesdOptionValue>;
    const QList<RowPtr> superseded = KesSupersededRowsBefore<RowPtr>(
        *rows,
        [](const RowPtr &row) {
            // An empty key keeps the row out of every group, so the sweep does not delete it.
            if (row->layoutItemIdentifier().isEmpty() || row->identifier().isEmpty())
                return QString();
            // The separator keeps pairs such as "a" with "bc" and "ab" with "c" in different
            // groups.
            return row->layoutItemIdentifier() + QChar(0x1f) + row->identifier();
        },
        [](const RowPtr &row) { return row->recordIdentifier(); }, cutoff);
    if (superseded.isEmpty())
        return 0;
    for (const RowPtr &row : superseded)
        m_context->deleteObject(row);
    if (!m_context->save(&error)) {
        m_context->rollback();
        XVLogError(QStringLiteral("Failed to save option value sweep: %@"), KesErrorChainDescription(error));
        return 0;
    }
    return quint64(superseded.size());
}

// Deletes the full row history of the given items, tombstones included. Keychain secrets are not
// touched; deleteSecretValuesForLayoutItemIdentifiers removes those.
void KesOptionsStore::reapValuesForLayoutItemIdentifiers(const QStringList &layoutItemIdentifiers)
{
    if (layoutItemIdentifiers.isEmpty())
        return;
    platform::FetchRequest request = KesdOptionValue::fetchRequest();
    QVariantList identifiers;
    for (const QString &identifier : layoutItemIdentifiers)
        identifiers.append(identifier);
    request.setPredicate(platform::StorePredicate::in(QStringLiteral("layoutItemIdentifier"), identifiers));
    KesErrorPtr error;
    const auto rows = m_context->fetchObjects<KesdOptionValue>(request, &error);
    if (!rows) {
        XVLogError(QStringLiteral("Failed to fetch option values for dead-item reap: %@"),
                   KesErrorChainDescription(error));
        return;
    }
    // Returning here avoids a save that could commit unrelated pending changes.
    if (rows->isEmpty())
        return;
    for (const auto &row : *rows)
        m_context->deleteObject(row);
    // A failed save restores the rows and is reported in the log alone, since the method returns
    // nothing.
    if (!m_context->save(&error)) {
        m_context->rollback();
        XVLogError(QStringLiteral("Failed to save dead-item option reap: %@"),
                   KesErrorChainDescription(error));
    }
}
