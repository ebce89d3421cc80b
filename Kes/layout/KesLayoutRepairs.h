#pragma once

// The clean-up passes that keep the synced layout consistent and finish what the trash leaves behind:
// rows on a parent loop back to the root level, live rows under folders trashed before the cut-off into
// the trash, duplicate canonical actions trashed or demoted, the option values of actions trashed before
// the cut-off reclaimed, and superseded option values swept. Run after start-up and after every burst of
// changes from other machines, in that order. None reports to its caller: a failed save is rolled back,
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
    void repairItemsOrphanedByDeletesBefore(const QDateTime &cutoff);
    void repairCanonicalActionDuplicates();
    /// Deletes the option values and keychain secrets of actions trashed before the cut-off; the rows
    /// themselves stay.
    void reclaimDeadItemDataTrashedBefore(const QDateTime &cutoff);
    void sweepSupersededOptionValuesBefore(const QDateTime &cutoff);

private:
    std::shared_ptr<KesLayoutStore> m_layoutStore;
    Clock m_clock;
};
