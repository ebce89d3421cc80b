#pragma once

// Applies layout edits: validates one, changes the rows of the store's main context, saves once and
// answers the new snapshot with the edit that undoes the change. Any failure rolls the whole context
// back, so a failed edit leaves the store as it was and writes no history. Deleting only trashes rows
// (the item and its live subtree); a restore brings them back while the trash is younger than the
// clean-up horizon, and the restore that undoes a delete puts the item back at the parent and index it
// was deleted from, since its old sort key may by then belong to a sibling. The actions coordinator owns one
// and is its host. Main thread only.
//
// A synced store can hold a parent cycle (moves on two machines): every walk here keeps the rows it met
// and ends on a repeat; walks up from a target parent fail the edit on one.

#include "Kes/layout/KesLayoutEdit.h"
#include "Kes/layout/KesLayoutEditResult.h"
#include "Kes/layout/KesLayoutEditorHost.h"
#include "Kes/layout/KesLayoutStore.h"
#include "Platform/foundation/KesError.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class KesLayoutEditor {
public:
    using Item = KesLayoutStore::Item;
    using Clock = std::function<QDateTime()>;
    /// Makes the identifier of a new row; null when none can be made.
    using IdentifierMaker = std::function<QString()>;

    /// The host outlives the editor (it owns it).
    KesLayoutEditor(std::shared_ptr<KesLayoutStore> layoutStore, const KesLayoutEditorHost &host);

    const std::shared_ptr<KesLayoutStore> &layoutStore() const { return m_layoutStore; }
    /// The dates rows are trashed with (the system clock, in UTC, by default).
    void setClock(Clock clock);
    /// XVCreateULID by default.
    void setIdentifierMaker(IdentifierMaker maker);

    /// Applies the edit; restores and moves into trashed folders reach back to the cut-off (none: no
    /// trashed row may come back). Null and the error on failure.
    KesLayoutEditResultPtr applyLayoutEdit(const KesLayoutEditConstPtr &edit, const QDateTime &horizonCutoff,
                                           KesErrorPtr *error = nullptr);
    KesLayoutEditResultPtr applyLayoutEdit(const KesLayoutEditConstPtr &edit, KesErrorPtr *error = nullptr);
    /// Creates the canonical action of a newly installed provider at the new-action position unless a
    /// reachable action of it exists (then nothing is saved and the result has no inverse).
    KesLayoutEditResultPtr ensureActionLayoutItemForProviderIdentifier(const QString &providerIdentifier,
                                                                       bool *created = nullptr,
                                                                       KesErrorPtr *error = nullptr);

    // The handlers, one per group of kinds; they change rows and leave saving or rolling back to
    // applyLayoutEdit.
    bool moveLayoutItemForEdit(const KesLayoutEdit &edit, const QDateTime &horizonCutoff,
                               KesLayoutEditConstPtr *inverseEdit, QStringList *affectedItemIdentifiers,
                               KesErrorPtr *error);
    bool deleteLayoutItemForEdit(const KesLayoutEdit &edit, QStringList *affectedItemIdentifiers,
                                 KesErrorPtr *error);
    bool restoreLayoutItemForEdit(const KesLayoutEdit &edit, const QDateTime &horizonCutoff,
                                  QStringList *affectedItemIdentifiers, KesErrorPtr *error);
    Item createLayoutItemForEdit(const KesLayoutEdit &edit, KesErrorPtr *error);
    Item duplicateActionLayoutItemForEdit(const KesLayoutEdit &edit, KesErrorPtr *error);
    bool updateLayoutItemForEdit(const KesLayoutEdit &edit, KesLayoutEditConstPtr *inverseEdit,
                                 QStringList *affectedItemIdentifiers, KesErrorPtr *error);
    bool setInsertionPointForEdit(const KesLayoutEdit &edit, KesLayoutEditConstPtr *inverseEdit,
                                  QStringList *affectedItemIdentifiers, KesErrorPtr *error);

    /// A null or empty identifier is the root (parent null); otherwise a folder, trashed or not.
    bool validateParentIdentifier(const QString &identifier, Item *parent, KesErrorPtr *error) const;
    /// A folder may not go into itself or below itself; a loop above the parent fails too.
    static bool validateMoveOfLayoutItem(const Item &item, const Item &parent, KesErrorPtr *error);
    /// Clears the trash date of every trashed row from the parent up to the root when within the
    /// horizon; fails on one that is not, and on a loop.
    static bool restoreTrashedAncestorChainForParent(const Item &parent, const QDateTime &horizonCutoff,
                                                     KesErrorPtr *error);
    /// Live, or trashed no earlier than the cut-off; with no cut-off only live rows.
    static bool trashedRowIsWithinHorizon(const Item &item, const QDateTime &horizonCutoff);
    /// Trashes the live subtree below the row, then the row, each with the clock's date at its stamping.
    static void trashLayoutItemSubtree(const KesLayoutStore &store, const Item &item, const Clock &clock);
    void trashLayoutItemSubtree(const Item &item) const;
    /// The row, then its live descendants depth first, children in layout order.
    void collectDeletedItemIdentifiersForLayoutItem(const Item &item,
                                                    QStringList *deletedItemIdentifiers) const;
    /// Names the provider on an action row: it must be installed and built in or an installed extension.
    bool configureActionLayoutItem(const Item &item, const QString &providerIdentifier,
                                   KesErrorPtr *error) const;

    /// The base when no other action or folder shows it (ignoring case and surrounding white space), else
    /// its stem followed by the first free " 2", " 3", …; an empty base is the localized "Action".
    QString suggestedDistinctDisplayNameFromBaseName(const QString &baseName, const Item &excluding) const;
    QSet<QString> existingDisplayNameKeysExcludingLayoutItem(const Item &excluding) const;
    void addDisplayNameKeysForLayoutItems(const QList<Item> &items, QSet<QString> &keys,
                                          const Item &excluding, QSet<const KesdLayoutItem *> &visited) const;

private:
    KesLayoutEditResultPtr resultWith(const QString &created, KesLayoutEditConstPtr inverse,
                                      QStringList affected) const;
    Item insertRow(qint32 kind, const Item &parent, KesErrorPtr *error) const;
    KesActionProviderPtr providerOfAction(const Item &item) const;
    /// Puts a restored row at the index among the parent's live children, renumbering them when needed.
    void placeRestoredLayoutItem(const Item &row, const Item &parent, quint64 index) const;
    QString displayNameOf(const Item &item) const;
    /// The generated name for a new action of the provider; null when it would only repeat the
    /// provider's own name (which a rename treats as no name, so undo stays exact).
    QString generatedNameFor(const QString &baseName, const Item &item,
                             const KesActionProviderPtr &provider) const;
    static void collectSubtree(const KesLayoutStore &store, const Item &item, QStringList *identifiers,
                               QSet<const KesdLayoutItem *> &visited);
    static void trashSubtree(const KesLayoutStore &store, const Item &item, const Clock &clock,
                             QSet<const KesdLayoutItem *> &visited);

    std::shared_ptr<KesLayoutStore> m_layoutStore;
    const KesLayoutEditorHost &m_host;
    Clock m_clock;
    IdentifierMaker m_identifierMaker;
};

/// The text trimmed of white space and line breaks; "" for null.
QString KesTrimmedName(const QString &name);
/// KesTrimmedName lower-cased for the user's locale: names compare by it.
QString KesDisplayNameKey(const QString &name);
