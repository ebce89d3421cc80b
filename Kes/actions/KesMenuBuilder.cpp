/*
 * Keeps one Build record per menu and, inside it, one Group per list of siblings, whose slots are
 * filled by index until the count of awaited answers reaches zero. A public entry point calls
 * startBuild, which registers the build and arms its deadline, and then has the items asked. A
 * folder recurses into buildNodes with a group of its own, and that group's completion answers one
 * slot of the parent's group. The root group's completion ends the build and calls the caller
 * back. Callbacks refer to groups and builds weakly while m_builds owns them, so ending a build is
 * what makes late answers fall away.
 */
#include "Kes/actions/KesMenuBuilder.h"

#include "Kes/actions/KesResolvedMenuNodeGroup.h"
#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/actions/core/KesMenuSeparator.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/popup/KesIconHelper.h"
#include "Kes/shell/core/KesConstants.h"
#include "Kes/shell/core/KesLogger.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

// The answers awaited for one list of sibling items, kept by position so that the join follows layout
// order. Main thread only.
struct KesMenuBuilder::Group {
    QList<KesResolvedLayoutItemPtr> items;
    // Tells an item that answered with nothing from one not heard yet; a null entry in
    // contributions fits both.
    std::vector<bool> arrived;
    std::vector<KesMenuContributionPtr> contributions;
    // Equals the number of false entries in arrived until the group finishes.
    qsizetype pending = 0;
    bool finished = false;
    Completion completion;

    void arrive(qsizetype index, const KesMenuContributionPtr &contribution)
    {
        // A repeated answer must not lower pending again: with two items, a second answer for item
        // 0 would bring the count from 1 to 0 and finish the menu without item 1.
        if (finished || index < 0 || index >= items.size() || arrived[size_t(index)])
            return;
        arrived[size_t(index)] = true;
        contributions[size_t(index)] = contribution;
        if (--pending == 0)
            finish();
    }

    /// The actions still awaited, for the log; a folder's own group names the ones inside it.
    QStringList missingActions() const
    {
        QStringList missing;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (arrived[size_t(i)])
                continue;
            // Only actions are named. A folder still awaited fails this cast, since its own group
            // lists what it lacks.
            if (const auto action = std::dynamic_pointer_cast<KesResolvedActionItem>(items.at(i)))
                missing.append(action->layoutItemIdentifier() + QStringLiteral(" (") +
                               action->providerIdentifier() + QStringLiteral(")"));
        }
        return missing;
    }

    // Finishes with what has come in so far. The slots never answered still hold null, which
    // finish skips, so nothing has to be filled in for them.
    void giveUp()
    {
        if (finished)
            return;
        std::fill(arrived.begin(), arrived.end(), true);
        finish();
    }

    // Joins the slots by position and hands the sectioned result on. It runs for a folder's group
    // as well as the root's, so a folder's content is already sectioned when it is wrapped as a
    // submenu.
    void finish()
    {
        // Set before the completion runs, so that an answer or a giveUp reaching this group from
        // inside it is ignored.
        finished = true;
        KesResolvedMenuNodeList joined;
        for (const KesMenuContributionPtr &contribution : contributions) {
            if (contribution)
                joined.append(contribution->resolvedMenuNodes());
        }
        contributions.clear();
        // Moved to a local because the completion may end the build, which drops the build's
        // reference to this group, and so that its captures are released once it has run. Callers
        // hold a shared pointer to the group during this call for the same reason.
        const Completion done = std::move(completion);
        completion = nullptr;
        if (done)
            done(sectionedResolvedMenuNodesFromResolvedMenuNodes(joined));
    }
};

// One build with its deadline: the groups it opened, in the order they were opened (a folder's after its
// parent's). Owned by the builder until it ends.
struct KesMenuBuilder::Build {
    std::shared_ptr<KesEvent> event;
    // True only for builds from buildMenuForEvent; the other builds cannot be superseded by a
    // newer event.
    bool forCurrentEvent = false;
    // The value the timer was armed with, so the log stays right when the setting changes during
    // the build.
    double timeoutSeconds = 0;
    std::vector<std::shared_ptr<Group>> groups;
};

KesMenuBuilder::KesMenuBuilder(std::shared_ptr<KesActionsCoordinator> actionsCoordinator)
    : m_actionsCoordinator(std::move(actionsCoordinator))
{}

KesMenuBuilder::~KesMenuBuilder() = default;

std::shared_ptr<KesEvent> KesMenuBuilder::currentEvent() const
{
    std::lock_guard lock(m_mutex);
    return m_currentEvent;
}

void KesMenuBuilder::setCurrentEvent(const std::shared_ptr<KesEvent> &event)
{
    std::lock_guard lock(m_mutex);
    m_currentEvent = event;
}

// Compares and clears under one lock, so an event set by another thread in between cannot be wiped
// by an older build that ends. Events are compared by pointer, not by content.
bool KesMenuBuilder::endCurrentEvent(const std::shared_ptr<KesEvent> &event)
{
    std::lock_guard lock(m_mutex);
    if (m_currentEvent != event)
        return false;
    m_currentEvent = nullptr;
    return true;
}

double KesMenuBuilder::buildTimeoutSeconds() const
{
    // Example: an override of 5 wins over the constant; with the override at 0 and the constant at
    // 0 or below, the result is 2.0.
    if (m_timeoutOverride > 0)
        return m_timeoutOverride;
    const double configured = KesConstants::timeIntervalNamed(kTimeoutConstantName);
    return configured > 0 ? configured : kDefaultTimeoutSeconds;
}

// Whole builds

void KesMenuBuilder::buildMenuForEvent(const std::shared_ptr<KesEvent> &event, Completion completion)
{
    // Taken before the hop to the main queue, so populationTime includes the wait there.
    const auto start = std::chrono::steady_clock::now();
    // Set at once and not inside the dispatched block: an older build that ends in the meantime
    // then already sees that it is no longer current.
    setCurrentEvent(event);
    const std::weak_ptr<KesMenuBuilder> weakSelf = weak_from_this();
    XVDispatchMainAsync([weakSelf, event, completion = std::move(completion), start] {
        const std::shared_ptr<KesMenuBuilder> self = weakSelf.lock();
        // A newer event took over before this build began: nothing to build for.
        if (!self || self->currentEvent() != event)
            return;
        const BuildPtr build = self->startBuild(event, true);
        // Without a coordinator the list is empty, and buildNodes then finishes at once with an
        // empty menu.
        const QList<KesResolvedLayoutItemPtr> items =
            self->m_actionsCoordinator ? self->m_actionsCoordinator->resolvedRootLayoutItems()
                                       : QList<KesResolvedLayoutItemPtr>();
        const std::weak_ptr<Build> weakBuild = build;
        self->buildNodes(
            build, items,
            [weakSelf, weakBuild, event, completion, start](const KesResolvedMenuNodeList &nodes) {
                const std::shared_ptr<KesMenuBuilder> owner = weakSelf.lock();
                if (!owner)
                    return;
                // Comes before the check of the current event, so that a superseded build leaves
                // m_builds too.
                owner->endBuild(weakBuild.lock());
                // From here on the event is no longer current, so the caller's completion may
                // start another build without this one clearing its event.
                if (!owner->endCurrentEvent(event))
                    return;
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (event && event->log()) {
                    event->log()->logDouble(elapsed, QStringLiteral("populationTime"));
                    event->log()->flush(QStringLiteral("Population"));
                }
                if (completion)
                    completion(nodes);
            });
    });
}

// Runs apart from the current event: a newer event neither stops this build nor hides its result.
// The completion may run before this method returns, for example for an empty list or one of
// separators only.
void KesMenuBuilder::buildResolvedMenuNodesForLayoutItems(const QList<KesResolvedLayoutItemPtr> &items,
                                                          const std::shared_ptr<KesEvent> &event,
                                                          Completion completion)
{
    const BuildPtr build = startBuild(event, false);
    const std::weak_ptr<KesMenuBuilder> weakSelf = weak_from_this();
    // The completion is stored in a group that the build owns; a strong pointer here would make a
    // cycle that keeps the build alive until the completion is released.
    const std::weak_ptr<Build> weakBuild = build;
    buildNodes(
        build, items,
        [weakSelf, weakBuild, completion = std::move(completion)](const KesResolvedMenuNodeList &nodes) {
            if (const std::shared_ptr<KesMenuBuilder> owner = weakSelf.lock())
                owner->endBuild(weakBuild.lock());
            if (completion)
                completion(nodes);
        });
}

// Like the list variant it ignores the current event, and for a separator item the completion runs
// before the return. If the deadline passes first, the answer is still null and the completion
// gets that.
void KesMenuBuilder::buildContributionForLayoutItem(const KesResolvedLayoutItemPtr &item,
                                                    const std::shared_ptr<KesEvent> &event,
                                                    ContributionCompletion completion)
{
    const BuildPtr build = startBuild(event, false);
    const std::weak_ptr<KesMenuBuilder> weakSelf = weak_from_this();
    const std::weak_ptr<Build> weakBuild = build;
    // One slot of its own, so that the deadline and the end of the build hold for a single item too.
    const auto answer = std::make_shared<KesMenuContributionPtr>();
    buildNodesWithContributions(build, {item}, answer,
                                [weakSelf, weakBuild, answer, completion = std::move(completion)] {
                                    if (const std::shared_ptr<KesMenuBuilder> owner = weakSelf.lock())
                                        owner->endBuild(weakBuild.lock());
                                    if (completion)
                                        completion(*answer);
                                });
}

// Registers the build and arms its timer before an item is asked, so the time spent asking counts
// against the deadline.
KesMenuBuilder::BuildPtr KesMenuBuilder::startBuild(const std::shared_ptr<KesEvent> &event,
                                                    bool forCurrentEvent)
{
    auto build = std::make_shared<Build>();
    build->event = event;
    build->forCurrentEvent = forCurrentEvent;
    build->timeoutSeconds = buildTimeoutSeconds();
    // This is the reference that keeps the build and its groups alive while answers are awaited;
    // the callbacks hold only weak ones.
    m_builds.push_back(build);
    const std::weak_ptr<KesMenuBuilder> weakSelf = weak_from_this();
    const std::weak_ptr<Build> weakBuild = build;
    // The timer is not cancelled when a build ends early. It finds the weak pointer expired and
    // does nothing.
    XVDispatchMainAfter(
        [weakSelf, weakBuild] {
            const std::shared_ptr<KesMenuBuilder> self = weakSelf.lock();
            const BuildPtr running = weakBuild.lock();
            if (self && running)
                self->expireBuild(running);
        },
        build->timeoutSeconds);
    return build;
}

// May be called twice for one build, or with null: the second call finds no groups and no entry to
// erase.
void KesMenuBuilder::endBuild(const BuildPtr &build)
{
    if (!build)
        return;
    // Cleared here although the build itself may live a little longer in a caller's local
    // variable: dropping the groups is what turns late answers into no-ops.
    build->groups.clear();
    m_builds.erase(std::remove(m_builds.begin(), m_builds.end(), build), m_builds.end());
}

// Logs what is missing, then makes the open groups finish with what they have, which leads through
// the normal completions to the caller.
void KesMenuBuilder::expireBuild(const BuildPtr &build)
{
    // A build that a newer event superseded gives up silently; its completion is never called anyway.
    const bool superseded = build->forCurrentEvent && currentEvent() != build->event;
    if (!superseded) {
        QStringList missing;
        for (const std::shared_ptr<Group> &group : build->groups) {
            if (!group->finished)
                missing.append(group->missingActions());
        }
        XVLogError(QStringLiteral("Menu built without the actions that did not answer within %@ s: %@"),
                   build->timeoutSeconds, missing.join(QStringLiteral(", ")));
        // Recorded before the groups give up, because the root completion in buildMenuForEvent
        // flushes the event's log.
        if (build->event && build->event->log())
            build->event->log()->logArray(missing, QStringLiteral("populationTimedOut"));
    }
    // Innermost first: a folder's group hands its submenu to its parent before the parent gives up.
    const std::vector<std::shared_ptr<Group>> groups = build->groups;
    // Walks a copy, since the root completion calls endBuild and clears the build's own list.
    // Example: the root holds action A and folder F with B and C, and only C hangs. F's group
    // gives up first and hands a submenu with B to the root, which then has both answers and
    // finishes by itself; its own giveUp returns at once.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        (*it)->giveUp();
    // Usually finds the work done by the root completion.
    endBuild(build);
}

// Steps

void KesMenuBuilder::buildNodes(const BuildPtr &build, const QList<KesResolvedLayoutItemPtr> &items,
                                Completion completion)
{
    auto group = std::make_shared<Group>();
    group->items = items;
    group->arrived.assign(size_t(items.size()), false);
    group->contributions.assign(size_t(items.size()), nullptr);
    // Set to the full count before the first item is asked. Separators answer within the loop
    // below, and for a separator followed by an action the count must go from 2 to 1, not to zero.
    group->pending = items.size();
    group->completion = std::move(completion);
    // Appended before the children are asked, so a parent's group precedes its folders' groups;
    // expireBuild relies on that order when it walks backwards.
    build->groups.push_back(group);
    // With no items arrive is never called, so without this step the group would stay open until
    // the deadline.
    if (items.isEmpty()) {
        group->finish();
        return;
    }
    // Every item is asked before any answer is awaited; answers land in their item's slot.
    const std::weak_ptr<Group> weakGroup = group;
    for (qsizetype i = 0; i < items.size(); ++i) {
        buildContribution(build, items.at(i), [weakGroup, i](const KesMenuContributionPtr &contribution) {
            if (const std::shared_ptr<Group> owner = weakGroup.lock())
                owner->arrive(i, contribution);
        });
    }
}

void KesMenuBuilder::buildNodesWithContributions(const BuildPtr &build,
                                                 const QList<KesResolvedLayoutItemPtr> &items,
                                                 const std::shared_ptr<KesMenuContributionPtr> &answer,
                                                 std::function<void()> done)
{
    // The same group as buildNodes, but what is wanted is the one contribution itself.
    auto group = std::make_shared<Group>();
    group->items = items;
    group->arrived.assign(size_t(items.size()), false);
    group->contributions.assign(size_t(items.size()), nullptr);
    group->pending = items.size();
    // The joined and sectioned nodes are ignored; the group serves for its counting and its
    // deadline.
    group->completion = [done = std::move(done)](const KesResolvedMenuNodeList &) {
        if (done)
            done();
    };
    build->groups.push_back(group);
    const std::weak_ptr<Group> weakGroup = group;
    for (qsizetype i = 0; i < items.size(); ++i) {
        buildContribution(build, items.at(i),
                          [weakGroup, answer, i](const KesMenuContributionPtr &contribution) {
                              const std::shared_ptr<Group> owner = weakGroup.lock();
                              // Checked here as well as in arrive, so that an answer after the
                              // deadline does not write to the slot.
                              if (!owner || owner->finished)
                                  return;
                              // Stored before arrive, because arrive may finish the group and run
                              // the completion that reads this slot.
                              if (i == 0)
                                  *answer = contribution;
                              owner->arrive(i, contribution);
                          });
    }
}

// Each branch has to lead to the completion, since the group counts on one answer per item. An
// item of another kind, or a null one, is answered with null and adds nothing.
void KesMenuBuilder::buildContribution(const BuildPtr &build, const KesResolvedLayoutItemPtr &item,
                                       ContributionCompletion completion)
{
    if (const auto action = std::dynamic_pointer_cast<KesResolvedActionItem>(item)) {
        buildActionContribution(build, action, std::move(completion));
    } else if (const auto folder = std::dynamic_pointer_cast<KesResolvedFolderItem>(item)) {
        buildFolderContribution(build, folder, std::move(completion));
    } else if (const auto separator = std::dynamic_pointer_cast<KesResolvedSeparatorItem>(item)) {
        completion(separatorContributionForSeparatorItem(separator));
    } else {
        completion(nullptr);
    }
}

void KesMenuBuilder::buildActionContribution(const BuildPtr &build, const KesResolvedActionItemPtr &item,
                                             ContributionCompletion completion)
{
    // Shared by the copies of the callback. The exchange lets exactly one answer through, even if
    // two threads answer at the same moment.
    const auto answered = std::make_shared<std::atomic<bool>>(false);
    item->menuNodesForEvent(
        build->event, [answered, item, completion = std::move(completion)](const KesMenuNodeList &nodes) {
            if (answered->exchange(true)) {
                XVLogError(QStringLiteral("Ignoring a second answer of provider %@ for one menu."),
                           item->providerIdentifier());
                return;
            }
            // Answers come on any queue; the nodes are resolved and joined on the main queue.
            XVDispatchMainAsync([item, nodes, completion] {
                // Filtered before resolving, so that separators and sections at the top level of a
                // menu come from the layout and the sectioning, not from a provider.
                const KesMenuNodeList normalized = normalizedRootMenuNodesFromMenuNodes(nodes);
                completion(std::make_shared<const KesMenuContribution>(
                    item, KesResolvedMenuNode::resolvedMenuNodesWithMenuNodes(normalized, item)));
            });
        });
}

// Opens a nested group in the same build, so the one deadline covers folders at whatever depth.
void KesMenuBuilder::buildFolderContribution(const BuildPtr &build,
                                             const std::shared_ptr<KesResolvedFolderItem> &item,
                                             ContributionCompletion completion)
{
    buildNodes(build, item->children(),
               [item, completion = std::move(completion)](const KesResolvedMenuNodeList &nodes) {
                   // A folder whose children add nothing shows nothing.
                   if (nodes.isEmpty()) {
                       completion(nullptr);
                       return;
                   }
                   // The submenu node itself gets an empty child list; the children, already
                   // resolved, are carried by the resolved node around it.
                   const auto submenu = KesMenuSubmenu::submenuWithTitle(
                       item->displayName(), displayIconForFolderItem(*item), KesMenuNodeList(), false);
                   const auto resolved = std::make_shared<KesResolvedMenuNode>(submenu, item, true, nodes);
                   completion(
                       std::make_shared<const KesMenuContribution>(item, KesResolvedMenuNodeList{resolved}));
               });
}

KesMenuContributionPtr
KesMenuBuilder::separatorContributionForSeparatorItem(const std::shared_ptr<KesResolvedSeparatorItem> &item)
{
    // A null item is accepted and takes style 0.
    const auto separator = KesMenuSeparator::separatorWithStyle(item ? item->separatorStyle() : 0);
    const auto resolved = std::make_shared<KesResolvedMenuNode>(separator, item, true, std::nullopt);
    return std::make_shared<const KesMenuContribution>(item, KesResolvedMenuNodeList{resolved});
}

KesResolvedMenuNodeList
KesMenuBuilder::sectionedResolvedMenuNodesFromResolvedMenuNodes(const KesResolvedMenuNodeList &nodes)
{
    const QList<KesResolvedMenuNodeGroup> groups =
        KesResolvedMenuNodeGroup::groupsFromResolvedMenuNodes(nodes);
    // Example: three nodes in one group of three stay as they are. If the grouping kept only two
    // of the three, this test fails and the last line returns those two, without a section around
    // them.
    if (groups.size() == 1 && groups.first().nodes().size() == nodes.size())
        return nodes;
    if (groups.size() >= 2) {
        KesResolvedMenuNodeList sections;
        for (const KesResolvedMenuNodeGroup &group : groups) {
            // The section is created without children of its own; the group's nodes go into the
            // resolved node, as for folders.
            const auto section =
                KesMenuSection::sectionWithChildren(KesMenuNodeList(), group.beginsNewPage());
            sections.append(std::make_shared<KesResolvedMenuNode>(section, nullptr, true, group.nodes()));
        }
        return sections;
    }
    return groups.isEmpty() ? KesResolvedMenuNodeList() : groups.first().nodes();
}

KesMenuNodeList KesMenuBuilder::normalizedRootMenuNodesFromMenuNodes(const KesMenuNodeList &nodes)
{
    KesMenuNodeList normalized;
    for (const KesMenuNodePtr &node : nodes) {
        if (KesMenuNodePtr kept = normalizedRootMenuNodeFromMenuNode(node))
            normalized.append(std::move(kept));
    }
    return normalized;
}

// Looks at the node alone and not at its children, so separators and sections inside a submenu
// pass. A null node is dropped without a log line.
KesMenuNodePtr KesMenuBuilder::normalizedRootMenuNodeFromMenuNode(const KesMenuNodePtr &node)
{
    if (!node)
        return nullptr;
    if (dynamic_cast<const KesMenuAction *>(node.get()) || dynamic_cast<const KesMenuSubmenu *>(node.get()))
        return node;
    if (dynamic_cast<const KesMenuSeparator *>(node.get()))
        XVLogError(QStringLiteral("Ignoring provider-supplied root separator."));
    else if (dynamic_cast<const KesMenuSection *>(node.get()))
        XVLogError(QStringLiteral("Ignoring provider-supplied root section."));
    else
        XVLogError(QStringLiteral("Ignoring unsupported provider-supplied menu node '%@'."), node->title());
    return nullptr;
}

std::shared_ptr<const KesIcon> KesMenuBuilder::displayIconForFolderItem(const KesResolvedFolderItem &item)
{
    if (item.displayIcon())
        return item.displayIcon();
    return KesIconHelper::defaultFolderIcon();
}
