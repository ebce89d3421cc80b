/*
 * Joins the rows of the layout store with the providers found in the registries and derives what
 * the settings list and the popup show. Both trees are built the same way: the collapsed-away set
 * is computed once, then the rows are walked from the root with that set handed down. The snapshot
 * walk keeps rows that cannot run, while the resolving walk drops them. Both take names, icons,
 * colours and modes from the same derivation methods, so the two views agree on a row. Edits are
 * forwarded to the owned editor, which calls back into this object as its host. The last part
 * computes sort keys and finds the place for new actions.
 */
#include "Kes/layout/KesActionsCoordinator.h"

#include "Kes/actions/core/KesActionColor.h"
#include "Kes/extensions/KesAuthCoordinator.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/extensions/KesResolvedFolderItem.h"
#include "Kes/extensions/KesResolvedSeparatorItem.h"
#include "Kes/layout/KesLayoutDedupPlan.h"
#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/layout/KesPresentationMode.h"
#include "Kes/layout/KesSeparatorFlags.h"
#include "Kes/layout/KesSortKey.h"
#include "Kes/popup/KesIcon.h"

#include <algorithm>

using platform::DecimalNumber;

namespace {

// Plain integers, because item->kind() is compared with them and the switch in
// resolvedLayoutItemForLayoutItem uses them as case labels.
constexpr qint32 kAction = KesLayoutItemKindValue(KesLayoutItemKind::Action);
constexpr qint32 kFolder = KesLayoutItemKindValue(KesLayoutItemKind::Folder);
constexpr qint32 kSeparator = KesLayoutItemKindValue(KesLayoutItemKind::Separator);

} // namespace

KesActionsCoordinator::KesActionsCoordinator(std::shared_ptr<KesLayoutStore> layoutStore,
                                             const QList<KesActionProviderRegistryPtr> &providerRegistries)
    : m_layoutStore(std::move(layoutStore)), m_providerRegistries(providerRegistries)
{
    // Nulls are dropped once here, so the provider loops below can call through each registry
    // without a check.
    m_providerRegistries.removeAll(nullptr);
    // Built in the body, after the registries are in place, and from the member, since the
    // constructor parameter has been moved from. The editor receives a reference to this object,
    // so it must not outlive it; owning it through m_editor ensures that.
    m_editor = std::make_unique<KesLayoutEditor>(m_layoutStore, *this);
}

KesActionsCoordinator::~KesActionsCoordinator() = default;

// Providers

QList<KesActionProviderPtr> KesActionsCoordinator::allProviders() const
{
    QList<KesActionProviderPtr> providers;
    for (const KesActionProviderRegistryPtr &registry : m_providerRegistries)
        providers.append(registry->allProviders());
    return providers;
}

KesActionProviderPtr KesActionsCoordinator::providerWithIdentifier(const QString &identifier) const
{
    for (const KesActionProviderRegistryPtr &registry : m_providerRegistries) {
        if (KesActionProviderPtr provider = registry->providerWithIdentifier(identifier))
            return provider;
    }
    return nullptr;
}

KesActionProviderPtr
KesActionsCoordinator::providerAwaitingConfirmationWithIdentifier(const QString &identifier) const
{
    for (const KesActionProviderRegistryPtr &registry : m_providerRegistries) {
        if (KesActionProviderPtr provider = registry->providerAwaitingConfirmationWithIdentifier(identifier))
            return provider;
    }
    return nullptr;
}

bool KesActionsCoordinator::isInstalledExtension(const KesActionProviderPtr &provider) const
{
    // The test is on the object's type, not on the registry it came from. A null provider gives a
    // null cast and so false.
    return std::dynamic_pointer_cast<const KesExtension>(provider) != nullptr;
}

QList<KesExtensionOptionPtr>
KesActionsCoordinator::storedOptionsForProvider(const KesActionProviderPtr &provider) const
{
    if (const auto extension = std::dynamic_pointer_cast<const KesExtension>(provider))
        return extension->extensionOptions();
    return {};
}

// Layout edits

KesLayoutEditResultPtr KesActionsCoordinator::applyLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                              const QDateTime &horizonCutoff,
                                                              KesErrorPtr *error)
{
    return m_editor->applyLayoutEdit(edit, horizonCutoff, error);
}

KesLayoutEditResultPtr KesActionsCoordinator::applyLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                              KesErrorPtr *error)
{
    return m_editor->applyLayoutEdit(edit, error);
}

KesLayoutEditResultPtr
KesActionsCoordinator::ensureActionLayoutItemForProviderIdentifier(const QString &providerIdentifier,
                                                                   bool *created, KesErrorPtr *error)
{
    return m_editor->ensureActionLayoutItemForProviderIdentifier(providerIdentifier, created, error);
}

bool KesActionsCoordinator::isValidColorKey(const QString &key) const
{
    return KesActionColor::isValidKey(key);
}

void KesActionsCoordinator::cancelAuthForLayoutItemIdentifiers(const QStringList &identifiers) const
{
    KesAuthCoordinator::sharedInstance()->cancelAuthForLayoutItemIdentifiers(identifiers);
}

// Derived values

QString KesActionsCoordinator::providerIdentifierForLayoutItem(const Item &item)
{
    // Callers test the result with isEmpty(), so an action whose field is empty takes the same
    // path as a row of another kind: no provider is looked up.
    return item && item->kind() == kAction ? item->providerIdentifier() : QString();
}

qint32 KesActionsCoordinator::separatorStyleForLayoutItem(const Item &item)
{
    // The kind is checked before parsing because the same field holds a provider identifier on
    // action rows, which must not be read as flag words.
    if (!item || item->kind() != kSeparator)
        return 0;
    return static_cast<qint32>(KesSeparatorStyleFromFlags(item->providerIdentifier()));
}

qint32 KesActionsCoordinator::insertionPointForLayoutItem(const Item &item)
{
    if (!item || item->kind() != kSeparator)
        return 0;
    return static_cast<qint32>(KesInsertionPointFromFlags(item->providerIdentifier()));
}

QString KesActionsCoordinator::displayNameForLayoutItem(const Item &item, qint32 kind,
                                                        const KesActionProviderPtr &provider,
                                                        const QString &providerIdentifier) const
{
    // The kind is passed separately from the row, so a name can also be derived without a row.
    // With a null item, kind action, no provider and the identifier "abc", the result is "abc".
    // Empty strings count as missing at each step, so an empty stored name falls through to the
    // provider's name.
    const QString name = item ? item->name() : QString();
    if (kind == kFolder)
        return !name.isEmpty() ? name : QStringLiteral("Folder");
    if (kind != kAction)
        return QStringLiteral("");
    if (!name.isEmpty())
        return name;
    if (provider) {
        const QString providerName = provider->localizedName();
        if (!providerName.isEmpty())
            return providerName;
    }
    if (!providerIdentifier.isEmpty())
        return providerIdentifier;
    return QStringLiteral("Unavailable Action");
}

qint32 KesActionsCoordinator::effectivePresentationModeForLayoutItem(const Item &item, qint32 kind,
                                                                     const KesActionProviderPtr &provider)
{
    // Zero stands for "nothing stored", both here and for the provider's declared mode below, and
    // passes the choice on to the next source. The folding of "icon and text" into "icon" applies
    // to the stored mode only; a declared mode is returned unchanged. A separator with nothing
    // stored and no provider ends at "icon and text".
    const qint32 stored = item ? item->presentationMode() : 0;
    if (stored != 0) {
        // "Icon and text" is no longer offered for a single row; it takes effect as "icon".
        return stored == qint32(KesPresentationMode::IconAndText) ? qint32(KesPresentationMode::Icon)
                                                                  : stored;
    }
    if (provider) {
        if (const qint32 declared = provider->declaredPresentationMode())
            return declared;
    }
    return kind == kAction || kind == kFolder ? qint32(KesPresentationMode::Icon)
                                              : qint32(KesPresentationMode::IconAndText);
}

QString KesActionsCoordinator::effectiveColorKeyForLayoutItem(const Item &item,
                                                              const KesActionProviderPtr &provider)
{
    if (!KesActionColor::colorFeaturesEnabled())
        return QString();
    // A stored key that the palette does not know is not an error: it is passed over and the
    // provider's colour gets its turn, under the same validity test. A null result means no
    // colour.
    if (item && KesActionColor::isValidKey(item->color()))
        return item->color();
    if (provider && KesActionColor::isValidKey(provider->declaredColor()))
        return provider->declaredColor();
    return QString();
}

bool KesActionsCoordinator::presentationCommandsEnabledForKind(qint32 kind,
                                                               const KesActionProviderPtr &) const
{
    return kind == kAction || kind == kFolder;
}

std::shared_ptr<const KesIcon>
KesActionsCoordinator::displayIconForLayoutItem(const Item &item, qint32 kind,
                                                const KesActionProviderPtr &provider)
{
    const QString specifier = item ? item->icon() : QString();
    if (kind == kAction) {
        // A stored icon specifier settles the matter: whatever KesIcon::icon returns for it is the
        // answer, without going back to the provider's icon.
        if (!specifier.isEmpty())
            return KesIcon::icon(specifier);
        return provider ? provider->icon() : nullptr;
    }
    if (kind == kFolder && !specifier.isEmpty())
        return KesIcon::icon(specifier);
    return nullptr;
}

// Snapshot

QSet<QString> KesActionsCoordinator::collapsedAwayCanonicalActionIdentifiers() const
{
    // Worked out anew from the store on each call. The tree walks therefore take the set once and
    // pass it down, so that every row of one tree is judged by the same plan and the plan is not
    // rebuilt per row.
    return KesLayoutDedupLoserIdentifiers(m_layoutStore->reachableCanonicalActionLayoutItems());
}

std::shared_ptr<const KesLayoutSnapshot> KesActionsCoordinator::layoutSnapshot() const
{
    const QSet<QString> collapsedAway = collapsedAwayCanonicalActionIdentifiers();
    const Item insertionSeparator = insertionPointSeparator();
    // Stays a null string when no separator is marked; snapshotItemForLayoutItem relies on that to
    // tell "none" from a real identifier.
    const QString insertionIdentifier = insertionSeparator ? insertionSeparator->identifier() : QString();
    QList<KesLayoutSnapshotItemPtr> rootItems;
    for (const Item &row : m_layoutStore->rootLayoutItems()) {
        if (!collapsedAway.contains(row->identifier()))
            rootItems.append(snapshotItemForLayoutItem(row, collapsedAway, insertionIdentifier));
    }
    return std::make_shared<const KesLayoutSnapshot>(rootItems);
}

KesLayoutSnapshotItemPtr
KesActionsCoordinator::snapshotItemForLayoutItem(const Item &item, const QSet<QString> &collapsedAway,
                                                 const QString &insertionPointSeparatorIdentifier) const
{
    if (!item)
        return nullptr;
    // Children are built first because the snapshot item is const and takes them in its
    // constructor. Unlike in the resolving walk, a folder without children still yields an item.
    QList<KesLayoutSnapshotItemPtr> children;
    for (const Item &child : m_layoutStore->layoutItemsWithParent(item)) {
        if (!collapsedAway.contains(child->identifier()))
            children.append(
                snapshotItemForLayoutItem(child, collapsedAway, insertionPointSeparatorIdentifier));
    }
    const qint32 kind = item->kind();
    const QString providerIdentifier = providerIdentifierForLayoutItem(item);
    const KesActionProviderPtr provider =
        providerIdentifier.isEmpty() ? nullptr : providerWithIdentifier(providerIdentifier);
    // Only the separator chosen by insertionPointSeparator reports its insertion point. If two
    // separators are flagged, the later one in depth-first order shows 0 here although its stored
    // flags are unchanged. The isNull test is needed because two null strings compare equal:
    // without it, a row with a null identifier would match when no separator is marked.
    const qint32 insertionPoint =
        !insertionPointSeparatorIdentifier.isNull() && item->identifier() == insertionPointSeparatorIdentifier
            ? insertionPointForLayoutItem(item)
            : 0;
    return std::make_shared<const KesLayoutSnapshotItem>(
        item->identifier(), kind, providerIdentifier, provider ? provider->contentDigest() : QString(),
        item->optionDigest(), item->name(), item->icon(), effectiveColorKeyForLayoutItem(item, provider),
        displayNameForLayoutItem(item, kind, provider, providerIdentifier),
        displayIconForLayoutItem(item, kind, provider),
        effectivePresentationModeForLayoutItem(item, kind, provider), separatorStyleForLayoutItem(item),
        insertionPoint, presentationCommandsEnabledForKind(kind, provider),
        kind != kAction || provider != nullptr, kind == kAction ? item->enabled() : true, children);
}

// Resolved items

QList<KesResolvedLayoutItemPtr> KesActionsCoordinator::resolvedRootLayoutItems() const
{
    const QSet<QString> collapsedAway = collapsedAwayCanonicalActionIdentifiers();
    QList<KesResolvedLayoutItemPtr> items;
    for (const Item &row : m_layoutStore->rootLayoutItems()) {
        if (collapsedAway.contains(row->identifier()))
            continue;
        // Null means the row has no place in the popup, so it is skipped rather than appended; the
        // list holds no null entries.
        if (KesResolvedLayoutItemPtr resolved = resolvedLayoutItemForLayoutItem(row, collapsedAway))
            items.append(std::move(resolved));
    }
    return items;
}

KesResolvedLayoutItemPtr
KesActionsCoordinator::resolvedLayoutItemForLayoutItem(const Item &item,
                                                       const QSet<QString> &collapsedAway) const
{
    if (!item)
        return nullptr;
    switch (item->kind()) {
    case kSeparator:
        // Separators resolve unconditionally, whatever happens to the rows around them. One
        // between two disabled actions is still handed on, and one inside a folder keeps that
        // folder from counting as empty.
        return std::make_shared<KesResolvedSeparatorItem>(
            item->identifier(), separatorStyleForLayoutItem(item),
            effectivePresentationModeForLayoutItem(item, kSeparator, nullptr));
    case kFolder: {
        QList<KesResolvedLayoutItemPtr> children;
        for (const Item &child : m_layoutStore->layoutItemsWithParent(item)) {
            if (collapsedAway.contains(child->identifier()))
                continue;
            if (KesResolvedLayoutItemPtr resolved = resolvedLayoutItemForLayoutItem(child, collapsedAway))
                children.append(std::move(resolved));
        }
        // Emptiness is judged after the children are resolved, so it works from the inside out. If
        // folder A holds only folder B, and B holds only a disabled action, then B gives null, A
        // ends up with no children, and A is left out too.
        if (children.isEmpty())
            return nullptr;
        return std::make_shared<KesResolvedFolderItem>(
            item->identifier(), displayNameForLayoutItem(item, kFolder, nullptr, QString()),
            displayIconForLayoutItem(item, kFolder, nullptr), item->name(), item->icon(),
            effectiveColorKeyForLayoutItem(item, nullptr),
            effectivePresentationModeForLayoutItem(item, kFolder, nullptr),
            presentationCommandsEnabledForKind(kFolder, nullptr), children);
    }
    case kAction: {
        // The enabled state is tested here and not in resolvedActionItemForLayoutItem, which lets
        // resolvedActionItemWithLayoutItemIdentifier resolve a disabled row.
        if (!item->enabled())
            return nullptr;
        if (KesResolvedActionItemPtr resolved = resolvedActionItemForLayoutItem(item))
            return resolved;
        // Shown as needing confirmation, so that the user can give it here; it never runs meanwhile.
        const QString providerIdentifier = providerIdentifierForLayoutItem(item);
        if (providerIdentifier.isEmpty())
            return nullptr;
        return resolvedActionItemForLayoutItem(
            item, providerAwaitingConfirmationWithIdentifier(providerIdentifier));
    }
    // A kind value outside the three known ones is left out of the popup instead of being treated
    // as an action or folder.
    default:
        return nullptr;
    }
}

KesResolvedActionItemPtr
KesActionsCoordinator::resolvedActionItemWithLayoutItemIdentifier(const QString &identifier) const
{
    return resolvedActionItemForLayoutItem(m_layoutStore->layoutItemWithIdentifier(identifier));
}

KesResolvedActionItemPtr KesActionsCoordinator::resolvedActionItemForLayoutItem(const Item &item) const
{
    if (!item || item->kind() != kAction)
        return nullptr;
    const QString providerIdentifier = providerIdentifierForLayoutItem(item);
    if (providerIdentifier.isEmpty())
        return nullptr;
    return resolvedActionItemForLayoutItem(item, providerWithIdentifier(providerIdentifier));
}

KesResolvedActionItemPtr
KesActionsCoordinator::resolvedActionItemForLayoutItem(const Item &item,
                                                       const KesActionProviderPtr &provider) const
{
    if (!item || !provider)
        return nullptr;
    const QString providerIdentifier = providerIdentifierForLayoutItem(item);
    return std::make_shared<KesResolvedActionItem>(
        item->identifier(), providerIdentifier, provider,
        std::make_shared<KesOptionsStore>(m_layoutStore->managedObjectContext()),
        displayNameForLayoutItem(item, kAction, provider, providerIdentifier),
        displayIconForLayoutItem(item, kAction, provider), item->name(), item->icon(),
        effectiveColorKeyForLayoutItem(item, provider),
        effectivePresentationModeForLayoutItem(item, kAction, provider),
        presentationCommandsEnabledForKind(kAction, provider));
}

void KesActionsCoordinator::assignSortKeyForLayoutItem(const Item &item, QList<Item> &siblings, quint64 index)
{
    if (!item)
        return;
    // The row is taken out first, so the index counts positions among the other rows. With A, B, C
    // at 1000, 2000, 3000, placing A at index 1 leaves B, C and gives A the key 2500. The caller's
    // list is changed: it ends without the row when a key fits between the neighbours, and with
    // the row when the list is renumbered.
    siblings.removeAll(item);
    // Clamped while still unsigned. kEndIndex is the largest quint64, and casting it to qsizetype
    // directly would give -1 instead of the end of the list.
    const qsizetype at =
        static_cast<qsizetype>(std::min<quint64>(index, static_cast<quint64>(siblings.size())));
    const DecimalNumber key = sparseSortKeyForInsertionAtIndex(static_cast<quint64>(at), siblings);
    if (KesSortKeyIsUsable(key)) {
        item->setSortKey(key);
        return;
    }
    // No key fits, so the row takes its place in the list and all siblings get new keys. For X
    // placed between A and B, both at 1000, the result is A 1000, X 2000, B 3000.
    siblings.insert(at, item);
    rerankLayoutItems(siblings);
}

DecimalNumber KesActionsCoordinator::sparseSortKeyForInsertionAtIndex(quint64 index,
                                                                      const QList<Item> &siblings)
{
    const qsizetype at =
        static_cast<qsizetype>(std::min<quint64>(index, static_cast<quint64>(siblings.size())));
    const Item previous = at > 0 ? siblings.at(at - 1) : nullptr;
    const Item next = at < siblings.size() ? siblings.at(at) : nullptr;
    const DecimalNumber previousKey = previous ? previous->sortKey() : DecimalNumber();
    const DecimalNumber nextKey = next ? next->sortKey() : DecimalNumber();
    // A neighbour without a usable key gives no bound to compute from. The empty result makes
    // assignSortKeyForLayoutItem renumber, which also gives that neighbour a proper key.
    if ((previous && !KesSortKeyIsUsable(previousKey)) || (next && !KesSortKeyIsUsable(nextKey)))
        return DecimalNumber();
    const DecimalNumber gap = KesSortKeyMinimumGap();
    if (previous && next) {
        // The strict comparison also rejects equal keys and neighbours in the wrong order, whose
        // difference is zero or negative. Between 1000 and 2000 the key is 1500; the next
        // insertion just after the first row gives 1250. Inserting at the same spot again and
        // again halves the gap each time, so about thirty insertions fit into a step of 1000
        // before a renumbering is due.
        if (nextKey - previousKey > gap)
            return (previousKey + nextKey).halved();
        return DecimalNumber();
    }
    // Appending adds a full step to the last key, for example 3000 to 4000, so it needs no gap
    // check.
    if (previous)
        return previousKey + DecimalNumber::fromInteger(KesSortKeyStep);
    // Zero acts as the lower bound before the first row: 1000 gives 500, then 250, and so on. Keys
    // made here stay positive, and once the first key is no larger than the minimum gap the list
    // has to be renumbered.
    if (next)
        return nextKey > gap ? nextKey.halved() : DecimalNumber();
    return DecimalNumber::fromInteger(KesSortKeyStep);
}

void KesActionsCoordinator::rerankLayoutItems(const QList<Item> &items)
{
    qint64 rank = 0;
    for (const Item &item : items) {
        // The rank advances for a null entry too, so A, null, B become 1000 and 3000. The order is
        // kept and only a wider gap remains.
        rank += KesSortKeyStep;
        if (item)
            item->setSortKey(DecimalNumber::fromInteger(rank));
    }
}

KesActionsCoordinator::Item KesActionsCoordinator::insertionPointSeparator() const
{
    QList<Item> flagged;
    for (const Item &separator : m_layoutStore->liveSeparatorLayoutItemsWithStorageToken()) {
        // Both conditions matter: a flagged separator that cannot be reached from the root is not
        // shown, and a new action placed beside it would not be seen.
        if (KesInsertionPointFromFlags(separator->providerIdentifier()) != KesInsertionPoint::None &&
            KesLayoutStore::layoutItemIsReachable(separator))
            flagged.append(separator);
    }
    if (flagged.isEmpty())
        return nullptr;
    if (flagged.size() == 1)
        return flagged.first();
    QSet<QString> identifiers;
    for (const Item &separator : flagged)
        identifiers.insert(separator->identifier());
    // With several marked separators the order in which the store listed them is not relied on; a
    // walk from the root picks the first one in layout order. A single match returns earlier and
    // saves that walk.
    return firstLayoutItemInParent(nullptr, identifiers);
}

KesActionsCoordinator::Item
KesActionsCoordinator::firstLayoutItemInParent(const Item &parent, const QSet<QString> &identifiers) const
{
    QSet<const KesdLayoutItem *> visited;
    return firstLayoutItemInParent(parent, identifiers, visited);
}

KesActionsCoordinator::Item
KesActionsCoordinator::firstLayoutItemInParent(const Item &parent, const QSet<QString> &identifiers,
                                               QSet<const KesdLayoutItem *> &visited) const
{
    // The walk starts at the root, so a parent cycle cannot be entered; the visited set still keeps a
    // folder from being searched twice whatever the store holds.
    if (parent) {
        // Folders are recorded by object address, and the root, passed as null, is not recorded.
        // The set is shared by the whole recursion, so it covers folders met in any branch.
        if (visited.contains(parent.get()))
            return nullptr;
        visited.insert(parent.get());
    }
    for (const Item &child : m_layoutStore->layoutItemsWithParent(parent)) {
        // A row is tested before anything inside it, and a folder's contents are searched before
        // its next sibling. For a root of folder F holding S1, followed by S2, looking for both
        // finds S1.
        if (identifiers.contains(child->identifier()))
            return child;
        if (child->kind() == KesLayoutItemKindValue(KesLayoutItemKind::Folder)) {
            if (Item found = firstLayoutItemInParent(child, identifiers, visited))
                return found;
        }
    }
    return nullptr;
}

void KesActionsCoordinator::getNewActionInsertionParentIdentifier(QString *parentIdentifier,
                                                                  quint64 *childIndex) const
{
    QString parentId;
    // The defaults mean the end of the root. They stay in force when no separator is marked, and
    // also when the marked one is not found among its parent's children.
    quint64 index = kEndIndex;
    if (const Item separator = insertionPointSeparator()) {
        const Item parent = separator->parent();
        const QList<Item> siblings = m_layoutStore->layoutItemsWithParent(parent);
        const qsizetype at = siblings.indexOf(separator);
        if (at >= 0) {
            // Parent and index are set together, so an index counted in a folder is not paired
            // with the root by mistake. A null parent identifier stands for the root.
            parentId = parent ? parent->identifier() : QString();
            const KesInsertionPoint point = KesInsertionPointFromFlags(separator->providerIdentifier());
            // For a separator at index 2, "below" gives 3, right after it. Otherwise the index is
            // 2, where the new action takes the separator's place and pushes it down by one.
            index = static_cast<quint64>(at) + (point == KesInsertionPoint::Below ? 1 : 0);
        }
    }
    // Each output is optional, so a caller may pass null for the one it does not need.
    if (parentIdentifier)
        *parentIdentifier = parentId;
    if (childIndex)
        *childIndex = index;
}
