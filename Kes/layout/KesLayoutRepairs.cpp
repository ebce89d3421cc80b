/*
 * Brings a damaged layout back to a consistent state in a fixed sequence of steps on one store.
 * The steps that change rows save their own work or roll it back, so one failed save does not stop
 * the later steps or leak into them. The closing steps clear out data of actions trashed before a
 * cutoff and option values that were superseded. Steps that depend on the cutoff do nothing when
 * it is invalid.
 */
#include "Kes/layout/KesLayoutRepairs.h"

#include "Kes/extensions/KesOptionsStore.h"
#include "Kes/layout/KesLayoutDedupPlan.h"
#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/layout/KesSortKey.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>

namespace {

using Item = KesLayoutStore::Item;

constexpr qint32 kAction = KesLayoutItemKindValue(KesLayoutItemKind::Action);
constexpr qint32 kFolder = KesLayoutItemKindValue(KesLayoutItemKind::Folder);

QDateTime systemNow()
{
    return QDateTime::currentDateTimeUtc();
}

/// Saves, or rolls back and logs the failure with the message.
void saveOrRollBack(const KesLayoutStore &store, const QString &message)
{
    // The message needs one %@ for the error chain. The rollback matters because the steps share
    // one context: a change left pending would go out with the next step's save.
    KesErrorPtr error;
    if (store.save(&error))
        return;
    store.rollback();
    XVLogError(message, KesErrorChainDescription(error));
}

} // namespace

// User defaults key for the identifiers of trashed actions whose secrets are already removed.
// Under another name the list would start empty and the keychain work would be done once more.
const QString KesLayoutRepairs::kReclaimedSecretsKey = QStringLiteral("KesReclaimedSecretLayoutItems");

KesLayoutRepairs::KesLayoutRepairs(std::shared_ptr<KesLayoutStore> layoutStore)
    : m_layoutStore(std::move(layoutStore)), m_clock(systemNow),
      m_identifierMaker([] { return XVCreateULID(); })
{}

void KesLayoutRepairs::setIdentifierMaker(KesLayoutEditor::IdentifierMaker maker)
{
    // An empty maker brings the ULID default back, so repairs can call the member without a check.
    m_identifierMaker =
        maker ? std::move(maker) : KesLayoutEditor::IdentifierMaker([] { return XVCreateULID(); });
}

void KesLayoutRepairs::setClock(Clock clock)
{
    // An empty clock likewise falls back to the current UTC time.
    m_clock = clock ? std::move(clock) : Clock(systemNow);
}

void KesLayoutRepairs::repairLayoutWithCutoff(const QDateTime &cutoff)
{
    // The order matters. Parent links are mended first, because later steps ask for reachability
    // and trashed ancestors. Rows moved to the root must be there before sort keys are handed out,
    // so they are numbered among their new siblings. Identifiers must be unique before the
    // duplicate repair, which finds its rows by identifier.
    repairParentCycles();
    repairItemsWithMissingParents();
    repairUnusableSortKeys();
    repairItemIdentifiers();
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
        // The walk ends at the top, at a row an earlier walk settled, or at a row of its own path.
        // Only the last is a newly found loop.
        while (at && !settled.contains(at.get()) && !onPath.contains(at.get())) {
            onPath.insert(at.get(), path.size());
            path.append(at);
            at = at->parent();
        }
        if (at && onPath.contains(at.get())) {
            // If x lies in a, a in b and b in a, the walk from x collects x, a, b and meets a
            // again at position 1. The loop is then a, b; x only leads into it and keeps its
            // parent.
            const QList<Item> loop = path.mid(onPath.value(at.get()));
            // Cutting one link opens the loop, so a single row moves to the root and the others
            // stay beneath it.
            if (const Item lowest = KesEarliestLayoutItem(loop))
                reRooted.append(lowest);
        }
        // Settled only after the loop test, so that a later walk running into these rows stops
        // without reporting the same loop again.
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

void KesLayoutRepairs::repairItemsWithMissingParents()
{
    QList<Item> reRooted;
    for (const Item &row : m_layoutStore->liveLayoutItems()) {
        const Item parent = row->parent();
        // A relationship that names a row the store no longer has reads as no parent, yet the row is
        // not at the root level either.
        const bool gone = !parent && row->value(QStringLiteral("parent")).isValid();
        // A trashed folder is still a folder, so its live rows are left in place here; the step
        // for orphaned rows deals with them by cutoff.
        if (gone || (parent && parent->kind() != kFolder))
            reRooted.append(row);
    }
    if (reRooted.isEmpty())
        return;
    for (const Item &row : reRooted) {
        row->setParent(nullptr);
        XVLogInfo(QStringLiteral("Moved layout item %@ without a parent folder to the root level."),
                  row->identifier());
    }
    saveOrRollBack(*m_layoutStore, QStringLiteral("Failed to save layout parent repair: %@"));
}

void KesLayoutRepairs::repairUnusableSortKeys()
{
    // Grouped by parent, with the null key standing for the root level. The separate list keeps
    // parents in the order they were met, which the hash would not.
    QHash<const KesdLayoutItem *, QList<Item>> siblings;
    QList<const KesdLayoutItem *> parents;
    for (const Item &row : m_layoutStore->liveLayoutItems()) {
        const KesdLayoutItem *parent = row->parent().get();
        if (!siblings.contains(parent))
            parents.append(parent);
        siblings[parent].append(row);
    }
    bool changed = false;
    for (const KesdLayoutItem *parent : std::as_const(parents)) {
        QList<Item> unusable;
        // The highest usable key among the siblings; it stays empty when none of them has one.
        std::optional<platform::DecimalNumber> last;
        for (const Item &row : siblings.value(parent)) {
            const platform::DecimalNumber key = row->sortKey();
            if (!KesSortKeyIsUsable(key))
                unusable.append(row);
            else if (!last || platform::DecimalNumber::compare(key, *last) > 0)
                last = key;
        }
        if (unusable.isEmpty())
            continue;
        // Ordered by identifier, so the new positions do not depend on the order in which the
        // store returned the rows.
        std::sort(unusable.begin(), unusable.end(),
                  [](const Item &a, const Item &b) { return a->identifier() < b->identifier(); });
        // Repaired rows go after all usable siblings, whose keys stay untouched. With usable keys
        // 1000 and 3000 and unusable rows a and b, a gets 3000 plus one step and b 3000 plus two.
        // Without a usable key the count starts from 0, so the first row gets one step.
        platform::DecimalNumber next = last.value_or(platform::DecimalNumber::fromInteger(0));
        for (const Item &row : unusable) {
            next = next + platform::DecimalNumber::fromInteger(KesSortKeyStep);
            row->setSortKey(next);
            XVLogInfo(QStringLiteral("Gave layout item %@ a sort key in place of an unusable one."),
                      row->identifier());
        }
        changed = true;
    }
    if (changed)
        saveOrRollBack(*m_layoutStore, QStringLiteral("Failed to save layout sort key repair: %@"));
}

void KesLayoutRepairs::repairItemIdentifiers()
{
    KesErrorPtr error;
    const auto rows = m_layoutStore->managedObjectContext()->fetchObjects<KesdLayoutItem>(
        KesdLayoutItem::fetchRequest(), &error);
    if (!rows) {
        XVLogError(QStringLiteral("Failed to fetch layout items for identifier repair: %@"),
                   KesErrorChainDescription(error));
        return;
    }
    // Ranks who may keep a shared identifier: reachable rows first, then live rows that cannot be
    // reached, then trashed ones. Option values are filed under the identifier, so the row in use
    // keeps its own.
    const auto rank = [](const Item &row) {
        return KesLayoutStore::layoutItemIsReachable(row) ? 0 : row->trashedAt().isValid() ? 2 : 1;
    };
    QList<Item> ordered = *rows;
    // Stable, so rows of equal rank stay in fetched order and the first of them keeps the
    // identifier.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&rank](const Item &a, const Item &b) { return rank(a) < rank(b); });
    QSet<QString> seen;
    // The rows that shared an identifier and the identifier whose option values they showed.
    QList<QPair<Item, QString>> copies;
    QList<Item> renamed;
    for (const Item &row : std::as_const(ordered)) {
        const QString identifier = row->identifier();
        // The first row to show an identifier keeps it; a later one with the same identifier, or a
        // row with none, gets a fresh one.
        if (!identifier.isEmpty() && !seen.contains(identifier)) {
            seen.insert(identifier);
            continue;
        }
        const QString fresh = m_identifierMaker();
        if (fresh.isEmpty()) {
            XVLogError(QStringLiteral("Failed to generate ULID."));
            // Gives up the whole step: the rows renamed so far get their old identifiers back.
            m_layoutStore->rollback();
            return;
        }
        row->setIdentifier(fresh);
        seen.insert(fresh);
        renamed.append(row);
        // Only live action rows take a copy of the values. A row that had no identifier has no
        // source to copy from, and a trashed one is renamed without them.
        if (!identifier.isEmpty() && row->kind() == kAction && !row->trashedAt().isValid())
            copies.append({row, identifier});
        XVLogInfo(QStringLiteral("Gave layout item %@ the identifier %@."),
                  identifier.isEmpty() ? QStringLiteral("(none)") : identifier, fresh);
    }
    if (renamed.isEmpty())
        return;
    KesErrorPtr saveError;
    // The new identifiers are saved before values are copied, so a failure to save the copies does
    // not take the identifiers back.
    if (!m_layoutStore->save(&saveError)) {
        m_layoutStore->rollback();
        XVLogError(QStringLiteral("Failed to save layout identifier repair: %@"),
                   KesErrorChainDescription(saveError));
        return;
    }
    if (copies.isEmpty())
        return;
    // Secrets cannot be copied without the provider's options; the twin that kept the identifier keeps
    // them.
    KesOptionsStore options(m_layoutStore->managedObjectContext());
    for (const auto &[row, source] : std::as_const(copies))
        options.copyValuesFromLayoutItemIdentifier(source, row->identifier(), {});
    saveOrRollBack(*m_layoutStore,
                   QStringLiteral("Failed to save option values of renamed layout items: %@"));
}

void KesLayoutRepairs::repairItemsOrphanedByDeletesBefore(const QDateTime &cutoff)
{
    if (!cutoff.isValid())
        return;
    QList<Item> orphans;
    for (const Item &row : m_layoutStore->liveLayoutItems()) {
        const Item ancestor = KesLayoutStore::nearestTrashedAncestorOfLayoutItem(row);
        // Strictly before: a row whose ancestor was trashed exactly at the cutoff or later stays
        // live for now.
        if (ancestor && ancestor->trashedAt().isValid() && ancestor->trashedAt() < cutoff)
            orphans.append(row);
    }
    if (orphans.isEmpty())
        return;
    // Read once, so all orphans share one trash time. It is the present, not the ancestor's time,
    // so with a cutoff in the past their data is not reclaimed in this same run.
    const QDateTime now = m_clock();
    for (const Item &row : orphans)
        row->setTrashedAt(now);
    saveOrRollBack(*m_layoutStore, QStringLiteral("Failed to save orphaned layout item repair: %@"));
}

void KesLayoutRepairs::repairCanonicalActionDuplicates()
{
    // The plan sees only canonical actions that can be reached; copies elsewhere are neither
    // trashed nor demoted.
    const KesLayoutDedupPlan plan =
        KesMakeLayoutDedupPlan(m_layoutStore->reachableCanonicalActionLayoutItems());
    if (plan.loserIdentifiers().isEmpty() && plan.demotionIdentifiers().isEmpty())
        return;
    // Losers go to the trash with everything beneath them, while demoted rows stay live and only
    // lose the canonical mark. An identifier that finds no row is skipped, and both changes share
    // one save.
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
    // The keychain is slow and may ask the user to unlock it: each action's secrets are removed once.
    // Actions no longer trashed that long (restored ones) are forgotten, so a later trash counts again.
    platform::UserDefaults &defaults = XVDefaults::defaults();
    const QStringList remembered = defaults.stringArrayForKey(kReclaimedSecretsKey).value_or(QStringList());
    const QSet<QString> trashed(identifiers.cbegin(), identifiers.cend());
    QStringList reclaimed;
    QStringList pending;
    // With a and b remembered and b and c trashed, a is forgotten, b is kept and c becomes
    // pending. Once its secrets are removed, the stored list is b, c.
    for (const QString &identifier : remembered) {
        if (trashed.contains(identifier) && !reclaimed.contains(identifier))
            reclaimed.append(identifier);
    }
    for (const QString &identifier : identifiers) {
        if (!reclaimed.contains(identifier) && !pending.contains(identifier))
            pending.append(identifier);
    }
    KesOptionsStore options(m_layoutStore->managedObjectContext());
    // Pending actions are remembered only if the removal succeeds; otherwise they stay off the
    // list and are tried again next run.
    if (!pending.isEmpty() && options.deleteSecretValuesForLayoutItemIdentifiers(pending))
        reclaimed.append(pending);
    // The defaults are written only when the list has changed, and an empty list removes the key
    // instead of storing nothing under it.
    if (reclaimed != remembered) {
        if (reclaimed.isEmpty())
            defaults.removeObjectForKey(kReclaimedSecretsKey);
        else
            defaults.setObject(reclaimed, kReclaimedSecretsKey);
    }
    // Option rows are only in the store, and another machine may still send some: reaped every run.
    options.reapValuesForLayoutItemIdentifiers(identifiers);
}

void KesLayoutRepairs::sweepSupersededOptionValuesBefore(const QDateTime &cutoff)
{
    if (!cutoff.isValid())
        return;
    // A temporary options store on the layout's context is enough, since nothing is kept between
    // sweeps.
    KesOptionsStore(m_layoutStore->managedObjectContext()).sweepSupersededValuesBefore(cutoff);
}
