#pragma once

// The clean-up passes that keep the synced layout consistent and finish what the trash leaves behind:
// rows on a parent loop, or whose parent is gone or is no folder, back to the root level; unusable sort
// keys renumbered; missing and repeated identifiers replaced; live rows under folders trashed before the
// cut-off into the trash; duplicate canonical actions trashed or demoted; the option values of actions
// trashed before the cut-off reclaimed; and superseded option values swept. Run after start-up and
// after every burst of changes from other machines, in that order. Every repair is an ordinary change of
// rows, so synced copies converge on it. None reports to its caller: a failed save is rolled back,
// logged, and tried again at the next run. Main thread only.

#include "Kes/layout/KesLayoutEditor.h"
#include "Kes/layout/KesLayoutStore.h"

#include <QDateTime>

#include <memory>

class KesLayoutRepairs {
public:
    using Clock = KesLayoutEditor::Clock;

    explicit KesLayoutRepairs(std::shared_ptr<KesLayoutStore> layoutStore);

    /// The dates rows are trashed with (the system clock, in UTC, by default).
    void setClock(Clock clock);

    /// Every pass, in order, with the one cut-off.
    void repairLayoutWithCutoff(const QDateTime &cutoff);

    /// A loop in the parent chain (A in B, B in A, after moves on two machines) leaves its rows
    /// unreachable for good: the row of the loop with the lowest identifier goes to the root level,
    /// keeping its sort key, so that two machines repairing on their own make the same change.
    void repairParentCycles();
    /// A live row whose parent row is gone (its relationship names nothing) or is no folder is in no
    /// folder's children and not at the root: it goes to the root level, keeping its sort key.
    void repairItemsWithMissingParents();
    /// Live rows without a usable sort key (missing, not-a-number, unreadable) would sort before every
    /// sibling for good: they follow their parent's last usable key, 1000 apart, in identifier order.
    void repairUnusableSortKeys();
    /// A row without an identifier, and every row but one sharing an identifier, get a fresh one: the
    /// identifier names an action's option values and secrets. A row that shared one takes a copy of the
    /// option values it showed. Reachable rows keep a shared identifier before live, live before trashed.
    void repairItemIdentifiers();
    void repairItemsOrphanedByDeletesBefore(const QDateTime &cutoff);
    void repairCanonicalActionDuplicates();
    /// Deletes the option values and keychain secrets of actions trashed before the cut-off; the rows
    /// themselves stay. The keychain is asked once per action: the actions whose secrets are gone are
    /// remembered in the defaults ("KesReclaimedSecretLayoutItems"), forgotten once restored.
    void reclaimDeadItemDataTrashedBefore(const QDateTime &cutoff);
    void sweepSupersededOptionValuesBefore(const QDateTime &cutoff);

    /// Makes the fresh identifiers (XVCreateULID by default).
    void setIdentifierMaker(KesLayoutEditor::IdentifierMaker maker);

    static const QString kReclaimedSecretsKey;

private:
    std::shared_ptr<KesLayoutStore> m_layoutStore;
    Clock m_clock;
    KesLayoutEditor::IdentifierMaker m_identifierMaker;
};
