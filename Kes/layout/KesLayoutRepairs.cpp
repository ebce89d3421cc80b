#include "Kes/layout/KesLayoutRepairs.h"

#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/layout/KesLayoutDedupPlan.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVLog.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace {

using Item = KesLayoutStore::Item;

QDateTime systemNow()
{
    return QDateTime::currentDateTimeUtc();
}

/// Saves, or rolls back and logs the failure with the message.
void saveOrRollBack(const KesLayoutStore &store, const QString &message)
{
    KesErrorPtr error;
    if (store.save(&error))
        return;
    store.rollback();
    XVLogError(message, KesErrorChainDescription(error));
}

} // namespace

KesLayoutRepairs::KesLayoutRepairs(std::shared_ptr<KesLayoutStore> layoutStore)
    : m_layoutStore(std::move(layoutStore)), m_clock(systemNow)
{}

void KesLayoutRepairs::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(systemNow);
}

void KesLayoutRepairs::repairLayoutWithCutoff(const QDateTime &cutoff)
{
    repairParentCycles();
    repairItemsOrphanedByDeletesBefore(cutoff);
    repairCanonicalActionDuplicates();
    reclaimDeadItemDataTrashedBefore(cutoff);
    sweepSupersededOptionValuesBefore(cutoff);
}

void KesLayoutRepairs::repairParentCycles()
{
    // Walk up from every live row; a walk that meets a row again has entered a loop, whose rows are the
    // ones from that row round to it again. Each loop is repaired once, however many walks reach it.
    QSet<const KesdLayoutItem *> settled;
    QList<Item> reRooted;
    for (const Item &row : m_layoutStore->liveLayoutItems()) {
        QList<Item> path;
        QHash<const KesdLayoutItem *, qsizetype> onPath;
        Item at = row;
        while (at && !settled.contains(at.get()) && !onPath.contains(at.get())) {
            onPath.insert(at.get(), path.size());
            path.append(at);
            at = at->parent();
        }
        if (at && onPath.contains(at.get())) {
            const QList<Item> loop = path.mid(onPath.value(at.get()));
            if (const Item lowest = KesEarliestLayoutItem(loop))
                reRooted.append(lowest);
        }
        for (const Item &visited : path)
            settled.insert(visited.get());
    }
    if (reRooted.isEmpty())
        return;
    for (const Item &row : reRooted) {
        row->setParent(nullptr);
        XVLogInfo(QStringLiteral("Moved layout item %@ out of a parent loop to the root level."),
                  row->identifier());
    }
    saveOrRollBack(*m_layoutStore, QStringLiteral("Failed to save layout parent loop repair: %@"));
}

void KesLayoutRepairs::repairItemsOrphanedByDeletesBefore(const QDateTime &cutoff)
{
    if (!cutoff.isValid())
        return;
    QList<Item> orphans;
    for (const Item &row : m_layoutStore->liveLayoutItems()) {
        const Item ancestor = KesLayoutStore::nearestTrashedAncestorOfLayoutItem(row);
        if (ancestor && ancestor->trashedAt().isValid() && ancestor->trashedAt() < cutoff)
            orphans.append(row);
    }
    if (orphans.isEmpty())
        return;
    const QDateTime now = m_clock();
    for (const Item &row : orphans)
        row->setTrashedAt(now);
    saveOrRollBack(*m_layoutStore, QStringLiteral("Failed to save orphaned layout item repair: %@"));
}

void KesLayoutRepairs::repairCanonicalActionDuplicates()
{
    const KesLayoutDedupPlan plan =
        KesMakeLayoutDedupPlan(m_layoutStore->reachableCanonicalActionLayoutItems());
    if (plan.loserIdentifiers().isEmpty() && plan.demotionIdentifiers().isEmpty())
        return;
    for (const QString &identifier : plan.loserIdentifiers()) {
        if (const Item loser = m_layoutStore->layoutItemWithIdentifier(identifier))
            KesLayoutEditor::trashLayoutItemSubtree(*m_layoutStore, loser, m_clock);
    }
    for (const QString &identifier : plan.demotionIdentifiers()) {
        if (const Item demoted = m_layoutStore->layoutItemWithIdentifier(identifier))
            demoted->setCanonical(false);
    }
    saveOrRollBack(*m_layoutStore, QStringLiteral("Failed to save canonical action dedup repair: %@"));
}

void KesLayoutRepairs::reclaimDeadItemDataTrashedBefore(const QDateTime &cutoff)
{
    if (!cutoff.isValid())
        return;
    const QStringList identifiers = m_layoutStore->actionIdentifiersTrashedBefore(cutoff);
    if (identifiers.isEmpty())
        return;
    KesOptionsStore options(m_layoutStore->managedObjectContext());
    options.deleteSecretValuesForLayoutItemIdentifiers(identifiers);
    options.reapValuesForLayoutItemIdentifiers(identifiers);
}

void KesLayoutRepairs::sweepSupersededOptionValuesBefore(const QDateTime &cutoff)
{
    if (!cutoff.isValid())
        return;
    KesOptionsStore(m_layoutStore->managedObjectContext()).sweepSupersededValuesBefore(cutoff);
}
