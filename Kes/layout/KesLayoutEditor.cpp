/*
 * Applies layout edits to the store, saving once per edit. applyLayoutEdit picks a handler by
 * kind; the handler checks the edit, changes the rows and reports the affected identifiers, and
 * the inverse edit comes from the handler or from the switch itself. A failed handler or save
 * rolls the store back, so handlers may return half way without cleaning up after themselves.
 * State needed for the undo has to be read before the row changes, and sort keys are assigned
 * among siblings that exclude the row itself. Providers, display names and snapshots come from the
 * host.
 */
#include "Kes/layout/KesLayoutEditor.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/layout/KesSeparatorFlags.h"
#include "Kes/layout/KesSortKey.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVStringUtils.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

using Kind = KesLayoutEditKind;

constexpr qint32 kAction = KesLayoutItemKindValue(KesLayoutItemKind::Action);
constexpr qint32 kFolder = KesLayoutItemKindValue(KesLayoutItemKind::Folder);
constexpr qint32 kSeparator = KesLayoutItemKindValue(KesLayoutItemKind::Separator);

const QString kNotFound = QStringLiteral("Layout item %@ was not found.");
// A synced store can hold a parent loop; the edit stops rather than walking it for ever.
const QString kParentLoop = QStringLiteral("The folders above layout item %@ form a loop.");

// The null first argument says that no other error caused this one; the save failure in
// applyLayoutEdit passes its cause there.
KesErrorPtr error(const QString &format)
{
    return KesMakeError(nullptr, format);
}

KesErrorPtr error(const QString &format, const QString &argument)
{
    return KesMakeError(nullptr, format, argument);
}

// Returns false whatever it is given, so a check can report its error and leave in one statement.
bool fail(KesErrorPtr *out, KesErrorPtr made)
{
    KesSetErrorOut(out, std::move(made));
    return false;
}

// A null item stands for the root level and gives a null identifier, which is how edits name the
// root.
QString identifierOf(const KesLayoutEditor::Item &item)
{
    return item ? item->identifier() : QString();
}

// A separator keeps its insertion point and its style together in the provider identifier field,
// so whoever changes one has to write the other back with it.
qint32 separatorPoint(const KesLayoutEditor::Item &separator)
{
    return static_cast<qint32>(KesInsertionPointFromFlags(separator->providerIdentifier()));
}

qint32 separatorStyle(const KesLayoutEditor::Item &separator)
{
    return static_cast<qint32>(KesSeparatorStyleFromFlags(separator->providerIdentifier()));
}

// Qt returns the key itself when no translation is loaded, so the key has to be readable English.
QString localized(const char *key)
{
    return QCoreApplication::translate("KesLayout", key);
}

} // namespace

// Null and blank names both come back empty, so callers need only test isEmpty.
QString KesTrimmedName(const QString &name)
{
    return name.isNull() ? QStringLiteral("") : name.trimmed();
}

// Names that differ in case or outer blanks share a key: " Mail " and "mail" both give "mail". The
// default locale decides the lower case, so keys are for comparing with each other and not for
// storing.
QString KesDisplayNameKey(const QString &name)
{
    return QLocale().toLower(KesTrimmedName(name));
}

KesLayoutEditor::KesLayoutEditor(std::shared_ptr<KesLayoutStore> layoutStore, const KesLayoutEditorHost &host)
    : m_layoutStore(std::move(layoutStore)), m_host(host),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }),
      m_identifierMaker([] { return XVCreateULID(); })
{}

// An empty function brings the system clock back, so m_clock can be called without a test.
void KesLayoutEditor::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

// An empty function brings the ULID maker back. ULIDs sort by creation time, which the dedup plan
// relies on when it takes the lowest identifier as the oldest row.
void KesLayoutEditor::setIdentifierMaker(IdentifierMaker maker)
{
    m_identifierMaker = maker ? std::move(maker) : IdentifierMaker([] { return XVCreateULID(); });
}

// Applying

KesLayoutEditResultPtr KesLayoutEditor::applyLayoutEdit(const KesLayoutEditConstPtr &edit, KesErrorPtr *error)
{
    // The invalid cutoff puts every trashed row outside the horizon, so through this overload a
    // trashed row cannot be restored, nor can a row be moved below a trashed folder.
    return applyLayoutEdit(edit, QDateTime(), error);
}

KesLayoutEditResultPtr KesLayoutEditor::applyLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                        const QDateTime &horizonCutoff, KesErrorPtr *outError)
{
    if (!edit) {
        fail(outError, ::error(QStringLiteral("Missing layout edit.")));
        return nullptr;
    }
    QString created;
    KesLayoutEditConstPtr inverse;
    QStringList affected;
    KesErrorPtr handlerError;
    bool ok = true;
    // The unsigned cast turns a negative kind into a huge number, which ends in the default branch
    // like other unknown kinds.
    const quint64 kind = static_cast<quint64>(edit->kind());
    switch (kind) {
    case quint64(Kind::Move):
        ok = moveLayoutItemForEdit(*edit, horizonCutoff, &inverse, &affected, &handlerError);
        break;
    case quint64(Kind::Delete): {
        // The trashed rows keep their sort keys, which later edits may give to other rows: the undo puts
        // the row back by its place, not by its key. A row already in the trash has no place to keep.
        const Item row = m_layoutStore->layoutItemWithIdentifier(edit->itemIdentifier());
        // The index counts the siblings before the row, which is also its index once the row is
        // left out: deleting B from A, B, C remembers 1, and the undo puts it back between A and
        // C. -1 means the row is not listed under its parent, and the undo then names no place.
        const qsizetype index = row ? m_layoutStore->layoutItemsWithParent(row->parent()).indexOf(row) : -1;
        const QString parent = row ? identifierOf(row->parent()) : QString();
        // Has to follow the two reads above, which need the row still in its old place.
        ok = deleteLayoutItemForEdit(*edit, &affected, &handlerError);
        if (ok)
            inverse = index < 0 ? KesLayoutEdit::restoreItemWithIdentifier(edit->itemIdentifier(), affected)
                                : KesLayoutEdit::restoreItemWithIdentifier(edit->itemIdentifier(), affected,
                                                                           parent, quint64(index));
        break;
    }
    // Undoing a restore is a fresh delete, which collects the subtree again instead of reusing the
    // restored list.
    case quint64(Kind::Restore):
        ok = restoreLayoutItemForEdit(*edit, horizonCutoff, &affected, &handlerError);
        if (ok)
            inverse = KesLayoutEdit::deleteItemWithIdentifier(edit->itemIdentifier());
        break;
    case quint64(Kind::CreateAction):
    case quint64(Kind::CreateFolder):
    case quint64(Kind::CreateSeparator):
    // The four creating kinds share their answer: the new identifier is the only affected item,
    // and the undo moves the row to the trash.
    case quint64(Kind::DuplicateAction): {
        const Item row = kind == quint64(Kind::DuplicateAction)
                             ? duplicateActionLayoutItemForEdit(*edit, &handlerError)
                             : createLayoutItemForEdit(*edit, &handlerError);
        ok = row != nullptr;
        if (ok) {
            created = row->identifier();
            affected = {created};
            inverse = KesLayoutEdit::deleteItemWithIdentifier(created);
        }
        break;
    }
    case quint64(Kind::SetName):
    case quint64(Kind::SetIcon):
    case quint64(Kind::SetColor):
    case quint64(Kind::SetPresentationMode):
    case quint64(Kind::SetEnabled):
    case quint64(Kind::SetSeparatorStyle):
        ok = updateLayoutItemForEdit(*edit, &inverse, &affected, &handlerError);
        break;
    case quint64(Kind::SetInsertionPoint):
        ok = setInsertionPointForEdit(*edit, &inverse, &affected, &handlerError);
        break;
    default:
        // An edit of a kind this version does not know changes nothing.
        break;
    }
    if (!ok) {
        // Drops whatever the handler had already changed, such as a row inserted before a later
        // check failed or folders already taken out of the trash.
        m_layoutStore->rollback();
        fail(outError, handlerError);
        return nullptr;
    }
    KesErrorPtr saveError;
    if (!m_layoutStore->save(&saveError)) {
        m_layoutStore->rollback();
        // The copy's secrets went to the keychain at once; the copy itself is gone again.
        if (kind == quint64(Kind::DuplicateAction) && !created.isEmpty())
            KesOptionsStore(m_layoutStore->managedObjectContext())
                .deleteSecretValuesForLayoutItemIdentifiers({created});
        fail(outError, KesMakeError(saveError, QStringLiteral("Failed to save Action Layout edit.")));
        return nullptr;
    }
    // Done only after the save, since a rollback could bring the rows back but not the cancelled
    // authorisation. It also has to come before the list is moved into the result.
    if (kind == quint64(Kind::Delete))
        m_host.cancelAuthForLayoutItemIdentifiers(affected);
    KesSetErrorOut(outError, nullptr);
    return resultWith(created, std::move(inverse), std::move(affected));
}

KesLayoutEditResultPtr KesLayoutEditor::resultWith(const QString &created, KesLayoutEditConstPtr inverse,
                                                   QStringList affected) const
{
    return std::make_shared<const KesLayoutEditResult>(m_host.layoutSnapshot(), created, std::move(inverse),
                                                       std::move(affected));
}

KesLayoutEditResultPtr
KesLayoutEditor::ensureActionLayoutItemForProviderIdentifier(const QString &providerIdentifier, bool *created,
                                                             KesErrorPtr *outError)
{
    // Cleared first, so that every early return reports that nothing was created.
    if (created)
        *created = false;
    if (providerIdentifier.isEmpty()) {
        fail(outError, ::error(QStringLiteral("Action template identifier cannot be empty.")));
        return nullptr;
    }
    if (m_layoutStore->numberOfReachableActionLayoutItemsReferencingProviderIdentifier(providerIdentifier) !=
        0) {
        KesSetErrorOut(outError, nullptr);
        // Success without a change: no created identifier, no affected items and a null inverse,
        // so there is nothing to put on an undo stack.
        return resultWith(QString(), nullptr, {});
    }
    QString parent;
    // Appending at the root level is the place used if the host leaves both values as they are.
    quint64 index = KesLayoutEdit::kEndIndex;
    m_host.getNewActionInsertionParentIdentifier(&parent, &index);
    // Goes through the normal edit path, so the new row is checked, saved and given an undo like
    // one the user adds.
    KesLayoutEditResultPtr result = applyLayoutEdit(
        KesLayoutEdit::createActionWithProviderIdentifier(providerIdentifier, parent, index), outError);
    if (result && created)
        *created = true;
    return result;
}

// Validation and walks

bool KesLayoutEditor::validateParentIdentifier(const QString &identifier, Item *parent,
                                               KesErrorPtr *outError) const
{
    // Cleared first, so a caller that goes on after a failure sees no parent rather than a stale
    // one.
    if (parent)
        *parent = nullptr;
    // An empty identifier means the root level: success with a null parent.
    if (identifier.isEmpty())
        return true;
    const Item row = m_layoutStore->layoutItemWithIdentifier(identifier);
    if (!row)
        return fail(outError, ::error(QStringLiteral("Parent layout item %@ was not found."), identifier));
    // Only the kind is tested. A folder in the trash passes, and a move or restore takes it out in
    // a later step.
    if (row->kind() != kFolder)
        return fail(outError, ::error(QStringLiteral("Parent layout item %@ is not a folder."), identifier));
    if (parent)
        *parent = row;
    return true;
}

bool KesLayoutEditor::validateMoveOfLayoutItem(const Item &item, const Item &parent, KesErrorPtr *outError)
{
    // Only folders can be parents, so no other row can end up inside itself.
    if (!item || item->kind() != kFolder)
        return true;
    QSet<const KesdLayoutItem *> visited;
    // Climbs from the target to the root. If A holds B, moving A into B visits B and then A, and
    // is refused. A null parent, the root level, ends the walk at once.
    for (Item ancestor = parent; ancestor; ancestor = ancestor->parent()) {
        if (ancestor == item)
            return fail(outError, ::error(QStringLiteral("A folder cannot be moved into itself.")));
        // Catches a loop that does not contain the moved folder, which the test above would never
        // meet.
        if (visited.contains(ancestor.get()))
            return fail(outError, ::error(kParentLoop, identifierOf(parent)));
        visited.insert(ancestor.get());
    }
    return true;
}

// Takes the parent and every folder above it out of the trash, since a row below a trashed folder
// would stay out of reach. The first folder older than the cutoff ends the walk with an error;
// folders already taken out by then go back through the rollback in applyLayoutEdit.
bool KesLayoutEditor::restoreTrashedAncestorChainForParent(const Item &parent, const QDateTime &horizonCutoff,
                                                           KesErrorPtr *outError)
{
    QSet<const KesdLayoutItem *> visited;
    for (Item ancestor = parent; ancestor; ancestor = ancestor->parent()) {
        if (visited.contains(ancestor.get()))
            return fail(outError, ::error(kParentLoop, identifierOf(parent)));
        visited.insert(ancestor.get());
        if (!ancestor->trashedAt().isValid())
            continue;
        if (!trashedRowIsWithinHorizon(ancestor, horizonCutoff))
            return fail(outError,
                        ::error(QStringLiteral("A parent folder was removed too long ago to restore.")));
        ancestor->setTrashedAt(QDateTime());
    }
    return true;
}

bool KesLayoutEditor::trashedRowIsWithinHorizon(const Item &item, const QDateTime &horizonCutoff)
{
    if (!item)
        return false;
    // A row that is not in the trash passes with any cutoff. A trashed one needs a valid cutoff
    // and a time at or after it, so a row trashed exactly at the cutoff can still be restored.
    const QDateTime trashedAt = item->trashedAt();
    if (!trashedAt.isValid())
        return true;
    return horizonCutoff.isValid() && trashedAt >= horizonCutoff;
}

// Takes the store and clock as arguments so that it can run without an editor; the overload below
// supplies the editor's own.
void KesLayoutEditor::trashLayoutItemSubtree(const KesLayoutStore &store, const Item &item,
                                             const Clock &clock)
{
    QSet<const KesdLayoutItem *> visited;
    trashSubtree(store, item, clock, visited);
}

void KesLayoutEditor::trashLayoutItemSubtree(const Item &item) const
{
    trashLayoutItemSubtree(*m_layoutStore, item, m_clock);
}

// Stamps the children before the row itself. The visited set ends the recursion on a parent loop,
// and the clock is read once per row, so rows of one subtree can carry slightly different times.
void KesLayoutEditor::trashSubtree(const KesLayoutStore &store, const Item &item, const Clock &clock,
                                   QSet<const KesdLayoutItem *> &visited)
{
    if (!item || visited.contains(item.get()))
        return;
    visited.insert(item.get());
    for (const Item &child : store.layoutItemsWithParent(item))
        trashSubtree(store, child, clock, visited);
    item->setTrashedAt(clock());
}

void KesLayoutEditor::collectDeletedItemIdentifiersForLayoutItem(const Item &item,
                                                                 QStringList *deletedItemIdentifiers) const
{
    QSet<const KesdLayoutItem *> visited;
    collectSubtree(*m_layoutStore, item, deletedItemIdentifiers, visited);
}

// Lists a row before its children: a folder F with action A and a folder G that holds B gives F,
// A, G, B. The first entry is thus the deleted row itself.
void KesLayoutEditor::collectSubtree(const KesLayoutStore &store, const Item &item, QStringList *identifiers,
                                     QSet<const KesdLayoutItem *> &visited)
{
    if (!item || visited.contains(item.get()))
        return;
    visited.insert(item.get());
    identifiers->append(item->identifier());
    // Children of every kind, as the trash takes them: the restore must bring back exactly those.
    for (const Item &child : store.layoutItemsWithParent(item))
        collectSubtree(store, child, identifiers, visited);
}

// Writes the provider only after all checks have passed. Besides being known to the host, the
// provider has to be built in or an installed extension. On success the same lookup can be
// repeated by the caller for the name.
bool KesLayoutEditor::configureActionLayoutItem(const Item &item, const QString &providerIdentifier,
                                                KesErrorPtr *outError) const
{
    if (providerIdentifier.isEmpty())
        return fail(outError, ::error(QStringLiteral("Action template identifier cannot be empty.")));
    const KesActionProviderPtr provider = m_host.providerWithIdentifier(providerIdentifier);
    if (!provider)
        return fail(outError,
                    ::error(QStringLiteral("Action template %@ is unavailable."), providerIdentifier));
    if (!KesActionProviderIdentifiers::isBuiltInIdentifier(providerIdentifier) &&
        !m_host.isInstalledExtension(provider))
        return fail(outError, ::error(QStringLiteral("Action template %@ cannot be stored in the layout."),
                                      providerIdentifier));
    item->setProviderIdentifier(providerIdentifier);
    return true;
}

// Names

KesActionProviderPtr KesLayoutEditor::providerOfAction(const Item &item) const
{
    // Other kinds must not be looked up: in a separator this field holds the packed style and
    // insertion point, not a provider.
    if (!item || item->kind() != kAction || item->providerIdentifier().isEmpty())
        return nullptr;
    return m_host.providerWithIdentifier(item->providerIdentifier());
}

// The item must not be null. The provider identifier is passed on for actions only, for the same
// reason as in providerOfAction.
QString KesLayoutEditor::displayNameOf(const Item &item) const
{
    const QString providerIdentifier = item->kind() == kAction ? item->providerIdentifier() : QString();
    return m_host.displayNameForLayoutItem(item, item->kind(), providerOfAction(item), providerIdentifier);
}

void KesLayoutEditor::addDisplayNameKeysForLayoutItems(const QList<Item> &items, QSet<QString> &keys,
                                                       const Item &excluding,
                                                       QSet<const KesdLayoutItem *> &visited) const
{
    for (const Item &item : items) {
        // The visited set spans the whole walk, so a row reached twice is counted once and a
        // parent loop ends.
        if (!item || visited.contains(item.get()))
            continue;
        visited.insert(item.get());
        // Separators have no name to clash with. The excluded row adds no key, but the walk still
        // goes on to its children.
        if ((item->kind() == kAction || item->kind() == kFolder) && item != excluding) {
            const QString key = KesDisplayNameKey(displayNameOf(item));
            if (!key.isEmpty())
                keys.insert(key);
        }
        addDisplayNameKeysForLayoutItems(m_layoutStore->layoutItemsWithParent(item), keys, excluding,
                                         visited);
    }
}

// Names have to be distinct over the whole tree and not just among siblings, so the walk starts at
// the root rows.
QSet<QString> KesLayoutEditor::existingDisplayNameKeysExcludingLayoutItem(const Item &excluding) const
{
    QSet<QString> keys;
    QSet<const KesdLayoutItem *> visited;
    addDisplayNameKeysForLayoutItems(m_layoutStore->rootLayoutItems(), keys, excluding, visited);
    return keys;
}

// Returns the trimmed base if it is free, otherwise the stem with the first free number from 2.
// With "Timer" and "Timer 2" taken, the base "Timer 2" is cut to "Timer", and the result is "Timer
// 3". The excluded row is the one being named, so that its present name does not count against it.
QString KesLayoutEditor::suggestedDistinctDisplayNameFromBaseName(const QString &baseName,
                                                                  const Item &excluding) const
{
    const QSet<QString> keys = existingDisplayNameKeysExcludingLayoutItem(excluding);
    QString base = KesTrimmedName(baseName);
    if (base.isEmpty())
        base = localized("Action");
    if (!keys.contains(KesDisplayNameKey(base)))
        return base;
    // "Copy 2" numbers on from "Copy"; "Copy2" is a name of its own.
    static const QRegularExpression numbered(QStringLiteral("^(.*?)[ \\t]+[0-9]+$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString stem = base;
    const QRegularExpressionMatch match = numbered.match(base);
    if (match.hasMatch() && !match.captured(1).trimmed().isEmpty())
        stem = match.captured(1).trimmed();
    // Ends because the set of taken keys is finite. A gap is filled: with "Timer" and "Timer 3"
    // taken, "Timer 2" is the answer.
    for (quint64 n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char(' ') + QString::number(n);
        if (!keys.contains(KesDisplayNameKey(candidate)))
            return candidate;
    }
}

// Returns null when the free name is the provider's own, so the row stores no name and goes on
// showing whatever the provider is called. A first "Timer" therefore stores nothing, while a
// second stores "Timer 2".
QString KesLayoutEditor::generatedNameFor(const QString &baseName, const Item &item,
                                          const KesActionProviderPtr &provider) const
{
    const QString name = suggestedDistinctDisplayNameFromBaseName(baseName, item);
    if (provider && name == provider->localizedName())
        return QString();
    return name;
}

// Creating

KesLayoutEditor::Item KesLayoutEditor::insertRow(qint32 kind, const Item &parent, KesErrorPtr *outError) const
{
    // Made before the insert, so a failing maker leaves no row behind in the store.
    const QString identifier = m_identifierMaker();
    if (identifier.isEmpty()) {
        fail(outError, ::error(QStringLiteral("Failed to generate ULID.")));
        return nullptr;
    }
    Item row = m_layoutStore->insertLayoutItem();
    if (!row) {
        fail(outError, ::error(QStringLiteral("Failed to insert a layout item.")));
        return nullptr;
    }
    row->setIdentifier(identifier);
    row->setKind(kind);
    // From here on the row is a child of its parent, which is why callers take it out of the
    // sibling list before they ask for a sort key.
    row->setParent(parent);
    row->setEnabled(kind == kAction);
    row->setCanonical(false);
    // A provisional key; callers replace it through assignSortKeyForLayoutItem once the other
    // fields are set.
    row->setSortKey(platform::DecimalNumber::fromInteger(0));
    return row;
}

KesLayoutEditor::Item KesLayoutEditor::createLayoutItemForEdit(const KesLayoutEdit &edit,
                                                               KesErrorPtr *outError)
{
    qint32 kind = 0;
    switch (edit.kind()) {
    case qint64(Kind::CreateAction):
        kind = kAction;
        break;
    case qint64(Kind::CreateFolder):
        kind = kFolder;
        break;
    case qint64(Kind::CreateSeparator):
        kind = kSeparator;
        break;
    default:
        fail(outError, ::error(QStringLiteral("Unsupported create edit.")));
        return nullptr;
    }
    Item parent;
    // Checked before the insert, so a bad parent adds no row.
    if (!validateParentIdentifier(edit.parentItemIdentifier(), &parent, outError))
        return nullptr;
    const Item row = insertRow(kind, parent, outError);
    if (!row)
        return nullptr;
    if (kind == kAction)
        row->setCanonical(edit.canonical());
    // A new separator starts without the insertion point; only setInsertionPointForEdit hands that
    // out.
    if (kind == kSeparator)
        row->setProviderIdentifier(KesSeparatorFlagsWithStyle(QString(), edit.separatorStyle(), 0));
    if (kind == kAction) {
        // Has to come before the naming: its success proves that the host knows the provider, so
        // the pointer fetched below can be used without a test.
        if (!configureActionLayoutItem(row, edit.providerIdentifier(), outError))
            return nullptr;
        if (edit.generatedName()) {
            const KesActionProviderPtr provider = m_host.providerWithIdentifier(edit.providerIdentifier());
            const QString localizedName = provider->localizedName();
            // A provider without a localized name lends its identifier as the base name. The row
            // is excluded because it is already in the store.
            row->setName(generatedNameFor(localizedName.isNull() ? edit.providerIdentifier() : localizedName,
                                          row, provider));
        }
    }
    if (kind == kFolder) {
        const QString name = KesTrimmedName(edit.name());
        if (name.isEmpty()) {
            fail(outError, ::error(QStringLiteral("Folder name cannot be empty.")));
            return nullptr;
        }
        row->setName(name);
    }
    QList<Item> siblings = m_layoutStore->layoutItemsWithParent(parent);
    // The new row already sits under the parent and would otherwise count as its own neighbour,
    // shifting the index.
    siblings.removeAll(row);
    KesActionsCoordinator::assignSortKeyForLayoutItem(row, siblings, edit.childIndex());
    return row;
}

KesLayoutEditor::Item KesLayoutEditor::duplicateActionLayoutItemForEdit(const KesLayoutEdit &edit,
                                                                        KesErrorPtr *outError)
{
    const Item source = m_layoutStore->layoutItemWithIdentifier(edit.itemIdentifier());
    if (!source) {
        fail(outError,
             ::error(QStringLiteral("Action layout item %@ was not found."), edit.itemIdentifier()));
        return nullptr;
    }
    if (source->kind() != kAction) {
        fail(outError, ::error(QStringLiteral("Only actions can be duplicated.")));
        return nullptr;
    }
    const QString providerIdentifier = source->providerIdentifier();
    // An action without a provider is refused like one whose provider the host does not know,
    // since the copy would need its name and options.
    const KesActionProviderPtr provider =
        providerIdentifier.isEmpty() ? nullptr : m_host.providerWithIdentifier(providerIdentifier);
    if (!provider) {
        fail(outError, ::error(QStringLiteral("Action template %@ is unavailable."), providerIdentifier));
        return nullptr;
    }
    Item parent;
    if (!validateParentIdentifier(edit.parentItemIdentifier(), &parent, outError))
        return nullptr;
    const Item copy = insertRow(kAction, parent, outError);
    if (!copy)
        return nullptr;
    // The copy starts without colour and is never canonical: the provider has its canonical action.
    copy->setEnabled(source->enabled());
    copy->setIcon(source->icon());
    copy->setPresentationMode(source->presentationMode());
    // Repeats the provider lookup but also tests that the provider may be stored, which the lookup
    // above does not.
    if (!configureActionLayoutItem(copy, providerIdentifier, outError))
        return nullptr;
    // The base is the name shown for the source, whether the user's or the provider's. The
    // source's own name counts as taken, so a copy of "Timer" becomes "Timer 2" if that is free.
    copy->setName(generatedNameFor(displayNameOf(source), copy, provider));
    QList<Item> siblings = m_layoutStore->layoutItemsWithParent(parent);
    siblings.removeAll(copy);
    KesActionsCoordinator::assignSortKeyForLayoutItem(copy, siblings, edit.childIndex());
    // Comes last, after every check that can fail: secret values are copied to the keychain at
    // once, and a store rollback does not take them back.
    KesOptionsStore(m_layoutStore->managedObjectContext())
        .copyValuesFromLayoutItemIdentifier(source->identifier(), copy->identifier(),
                                            m_host.storedOptionsForProvider(provider));
    return copy;
}

// Moving, deleting, restoring

bool KesLayoutEditor::moveLayoutItemForEdit(const KesLayoutEdit &edit, const QDateTime &horizonCutoff,
                                            KesLayoutEditConstPtr *inverseEdit, QStringList *affected,
                                            KesErrorPtr *outError)
{
    // Checks run first, then the trashed folders above the target come back, and only then is the
    // row moved.
    const Item row = m_layoutStore->layoutItemWithIdentifier(edit.itemIdentifier());
    if (!row)
        return fail(outError, ::error(kNotFound, edit.itemIdentifier()));
    Item parent;
    if (!validateParentIdentifier(edit.parentItemIdentifier(), &parent, outError))
        return false;
    if (!validateMoveOfLayoutItem(row, parent, outError))
        return false;
    if (!restoreTrashedAncestorChainForParent(parent, horizonCutoff, outError))
        return false;

    const Item oldParent = row->parent();
    // Read after the ancestors are restored but before the row changes, as the inverse edit needs
    // the old place. It is -1 if the row is not listed under its old parent.
    const qsizetype oldIndex = m_layoutStore->layoutItemsWithParent(oldParent).indexOf(row);
    QList<Item> siblings = m_layoutStore->layoutItemsWithParent(parent);
    siblings.removeAll(row);
    // Both indexes count without the row, so they can be compared directly. kEndIndex and anything
    // past the end become the last place.
    const quint64 targetIndex = std::min<quint64>(edit.childIndex(), quint64(siblings.size()));
    // A move to the present place writes no new sort key: in A, B, C, moving B to index 1 leaves A
    // and C as siblings and the target equals the old index. The edit still succeeds and gives an
    // inverse.
    if (parent != oldParent || oldIndex < 0 || targetIndex != quint64(oldIndex)) {
        row->setParent(parent);
        KesActionsCoordinator::assignSortKeyForLayoutItem(row, siblings, targetIndex);
    }
    // If the old index is unknown, the undo puts the row last under its old parent.
    if (inverseEdit)
        *inverseEdit = KesLayoutEdit::moveItemWithIdentifier(row->identifier(), identifierOf(oldParent),
                                                             oldIndex < 0 ? KesLayoutEdit::kEndIndex
                                                                          : quint64(oldIndex));
    if (affected)
        *affected = {row->identifier()};
    return true;
}

bool KesLayoutEditor::deleteLayoutItemForEdit(const KesLayoutEdit &edit, QStringList *affected,
                                              KesErrorPtr *outError)
{
    const Item row = m_layoutStore->layoutItemWithIdentifier(edit.itemIdentifier());
    if (!row)
        return fail(outError, ::error(kNotFound, edit.itemIdentifier()));
    QStringList identifiers;
    // Collected before the trashing, so that the list is read from the same tree that
    // trashLayoutItemSubtree walks. The undo restores exactly these identifiers.
    collectDeletedItemIdentifiersForLayoutItem(row, &identifiers);
    trashLayoutItemSubtree(row);
    if (affected)
        *affected = identifiers;
    return true;
}

bool KesLayoutEditor::restoreLayoutItemForEdit(const KesLayoutEdit &edit, const QDateTime &horizonCutoff,
                                               QStringList *affected, KesErrorPtr *outError)
{
    const Item row = m_layoutStore->layoutItemWithIdentifier(edit.itemIdentifier());
    if (!row)
        return fail(outError, ::error(kNotFound, edit.itemIdentifier()));
    // A row that is not in the trash passes, so restoring twice does no harm.
    if (!trashedRowIsWithinHorizon(row, horizonCutoff))
        return fail(outError, ::error(QStringLiteral("Layout item %@ was removed too long ago to restore."),
                                      edit.itemIdentifier()));
    // The parent the row was deleted from, unless it is no longer a folder; then where the row is.
    Item parent = row->parent();
    if (edit.restoresPlacement()) {
        Item remembered;
        // The null error arguments drop the messages on purpose: a remembered parent that is gone,
        // is no folder or now lies inside the row is no failure, and the row's present parent is
        // used instead.
        if (validateParentIdentifier(edit.parentItemIdentifier(), &remembered, nullptr) &&
            validateMoveOfLayoutItem(row, remembered, nullptr))
            parent = remembered;
    }
    // Needed even without a remembered place, because the folder above the row may have been
    // deleted after it.
    if (!restoreTrashedAncestorChainForParent(parent, horizonCutoff, outError))
        return false;
    // An edit without a list restores the item alone and leaves its children in the trash.
    const QStringList identifiers =
        edit.itemIdentifiers().isEmpty() ? QStringList{edit.itemIdentifier()} : edit.itemIdentifiers();
    QStringList restored;
    for (const QString &identifier : identifiers) {
        // Identifiers the store no longer has are passed over, and the affected list names only
        // the rows that were found.
        if (const Item item = m_layoutStore->layoutItemWithIdentifier(identifier)) {
            item->setTrashedAt(QDateTime());
            restored.append(identifier);
        }
    }
    // Runs after the rows have left the trash and the parent chain is restored, so that the
    // siblings are those of the final tree.
    if (edit.restoresPlacement())
        placeRestoredLayoutItem(row, parent, edit.childIndex());
    if (affected)
        *affected = restored;
    return true;
}

void KesLayoutEditor::placeRestoredLayoutItem(const Item &row, const Item &parent, quint64 index) const
{
    QList<Item> siblings = m_layoutStore->layoutItemsWithParent(parent);
    siblings.removeAll(row);
    // The parent may have fewer children than at the time of the delete; an index past the end
    // then means last.
    const qsizetype at = qsizetype(std::min<quint64>(index, quint64(siblings.size())));
    // A key that still lands the row at its place is kept, so an undo right after the delete writes no
    // new key; otherwise it is placed like a move.
    const auto before = [](const Item &a, const Item &b) {
        // Equal keys are ordered by identifier, so two different rows still have a fixed order.
        const int order = platform::DecimalNumber::compare(a->sortKey(), b->sortKey());
        return order != 0 ? order < 0 : a->identifier() < b->identifier();
    };
    // The key fits if the parent is the same and the key lies between its new neighbours, where a
    // missing neighbour sets no bound. With siblings at 10 and 30 and index 1, a key of 20 is
    // kept; had the second sibling been moved to 15 meanwhile, 20 would no longer come before it
    // and a new key is assigned.
    const bool keyFits = row->parent() == parent && KesSortKeyIsUsable(row->sortKey()) &&
                         (at == 0 || (KesSortKeyIsUsable(siblings.at(at - 1)->sortKey()) &&
                                      before(siblings.at(at - 1), row))) &&
                         (at == siblings.size() ||
                          (KesSortKeyIsUsable(siblings.at(at)->sortKey()) && before(row, siblings.at(at))));
    if (keyFits)
        return;
    row->setParent(parent);
    KesActionsCoordinator::assignSortKeyForLayoutItem(row, siblings, quint64(at));
}

// Updating

bool KesLayoutEditor::updateLayoutItemForEdit(const KesLayoutEdit &edit, KesLayoutEditConstPtr *inverseEdit,
                                              QStringList *affected, KesErrorPtr *outError)
{
    const Item row = m_layoutStore->layoutItemWithIdentifier(edit.itemIdentifier());
    if (!row)
        return fail(outError, ::error(kNotFound, edit.itemIdentifier()));
    const QString &id = row->identifier();
    const bool separator = row->kind() == kSeparator;
    // Each case builds this from the old value before writing the new one. It is handed out only
    // at the end, so a refused edit gives no inverse.
    KesLayoutEditConstPtr inverse;
    switch (edit.kind()) {
    case qint64(Kind::SetName): {
        inverse = KesLayoutEdit::setName(row->name(), id);
        // On a separator a name, icon or colour edit succeeds without changing anything, and its
        // inverse does no more.
        if (separator)
            break;
        const QString name = KesTrimmedName(edit.name());
        if (row->kind() == kAction) {
            const KesActionProviderPtr provider = providerOfAction(row);
            // The provider's own name is stored as no name at all, so the action keeps following
            // the provider, for instance when the language changes.
            const bool providersName = provider && name == provider->localizedName();
            row->setName(name.isEmpty() || providersName ? QString() : name);
        } else if (row->kind() == kFolder) {
            // A folder has no provider to take a name from, so a blank name is refused here,
            // whereas on an action it clears the stored one.
            if (name.isEmpty())
                return fail(outError, ::error(QStringLiteral("Layout item name cannot be empty.")));
            row->setName(name);
        } else {
            row->setName(name.isEmpty() ? QString() : name);
        }
        break;
    }
    case qint64(Kind::SetIcon):
        inverse = KesLayoutEdit::setIcon(row->icon(), id);
        if (!separator)
            row->setIcon(edit.icon().isEmpty() ? QString() : edit.icon());
        break;
    case qint64(Kind::SetColor):
        inverse = KesLayoutEdit::setColor(row->color(), id);
        // A key the host does not accept clears the colour instead of failing the edit.
        if (!separator)
            row->setColor(m_host.isValidColorKey(edit.color()) ? edit.color() : QString());
        break;
    case qint64(Kind::SetPresentationMode):
        inverse = KesLayoutEdit::setPresentationMode(row->presentationMode(), id);
        if (!m_host.presentationCommandsEnabledForKind(row->kind(), providerOfAction(row)))
            return fail(outError, ::error(QStringLiteral("Layout item presentation cannot be changed.")));
        // The unsigned cast covers both ends of the range in one test: -1 becomes 4294967295 and
        // is refused like 4.
        if (quint32(edit.presentationMode()) > 3)
            return fail(outError, ::error(QStringLiteral("Layout item presentation mode is invalid.")));
        row->setPresentationMode(edit.presentationMode());
        break;
    case qint64(Kind::SetEnabled):
        inverse = KesLayoutEdit::setEnabled(row->enabled(), id);
        if (row->kind() != kAction)
            return fail(outError, ::error(QStringLiteral("Only actions can be enabled or disabled.")));
        row->setEnabled(edit.enabled());
        break;
    case qint64(Kind::SetSeparatorStyle):
        // Read before the kind test below; for a row that is no separator the value is thrown away
        // with the refused edit.
        inverse = KesLayoutEdit::setSeparatorStyle(separatorStyle(row), id);
        if (!separator)
            return fail(outError, ::error(QStringLiteral("Only separators have a separator style.")));
        if (quint32(edit.separatorStyle()) > 1)
            return fail(outError, ::error(QStringLiteral("Separator style is invalid.")));
        // The insertion point is written back along with the new style, as both share the field.
        row->setProviderIdentifier(KesSeparatorFlagsWithStyle(row->providerIdentifier(),
                                                              edit.separatorStyle(), separatorPoint(row)));
        break;
    default:
        return fail(outError, ::error(QStringLiteral("Unsupported update edit.")));
    }
    if (inverseEdit)
        *inverseEdit = std::move(inverse);
    if (affected)
        *affected = {id};
    return true;
}

// Gives the insertion point to one separator and takes it from the others in the same save.
// Example: S1 holds point 1 and the edit gives S2 point 2. S1 is cleared, S2 gets 2, the affected
// items are S2 and S1, and the inverse gives point 1 back to S1, which in turn clears S2.
bool KesLayoutEditor::setInsertionPointForEdit(const KesLayoutEdit &edit, KesLayoutEditConstPtr *inverseEdit,
                                               QStringList *affected, KesErrorPtr *outError)
{
    const Item row = m_layoutStore->layoutItemWithIdentifier(edit.itemIdentifier());
    if (!row)
        return fail(outError, ::error(kNotFound, edit.itemIdentifier()));
    if (row->kind() != kSeparator)
        return fail(outError, ::error(QStringLiteral("Only separators can hold the insertion point.")));
    // Allows 0 to 2; a negative value turns into a large unsigned one and is refused too.
    if (quint32(edit.insertionPoint()) >= 3)
        return fail(outError, ::error(QStringLiteral("Separator insertion point is invalid.")));

    // Has to be read before the loop clears it. If no separator holds the point, the inverse sets
    // this row back to 0; if this row is itself the holder, the inverse returns its old point.
    const Item holder = m_host.insertionPointSeparator();
    if (inverseEdit)
        *inverseEdit = holder ? KesLayoutEdit::setInsertionPoint(separatorPoint(holder), holder->identifier())
                              : KesLayoutEdit::setInsertionPoint(0, row->identifier());
    QStringList touched{row->identifier()};
    // Goes through all live separators and not just the holder, so that at most one of them keeps
    // a point even if several had one.
    for (const Item &other : m_layoutStore->liveSeparatorLayoutItemsWithStorageToken()) {
        if (other == row || separatorPoint(other) == 0)
            continue;
        // Only the point is reset; the style is read and written back with it.
        other->setProviderIdentifier(
            KesSeparatorFlagsWithStyle(other->providerIdentifier(), separatorStyle(other), 0));
        if (!touched.contains(other->identifier()))
            touched.append(other->identifier());
    }
    // Also runs for 0, in which case no live separator holds the insertion point afterwards.
    row->setProviderIdentifier(
        KesSeparatorFlagsWithStyle(row->providerIdentifier(), separatorStyle(row), edit.insertionPoint()));
    if (affected)
        *affected = touched;
    return true;
}
