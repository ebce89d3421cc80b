#pragma once

// Turns the user's layout into the menu of one selection event: it asks the actions coordinator for the
// resolved root items, asks every action's provider for its nodes (all at once, before any answer is
// awaited), wraps folders as submenus and layout separators as separator nodes, joins the answers in
// layout order whatever order they arrive in, and splits the result into sections.
//
// Every step runs on the main queue; provider answers may come on any queue and are moved there first.
// A newer build replaces the current event at once, so an older build still running ends silently. One
// hung provider must not cost every popup: a build that has not finished by its deadline counts the
// missing answers as empty, logs them and finishes; late answers are dropped.

#include "Kes/actions/KesMenuContribution.h"
#include "Kes/actions/KesResolvedMenuNode.h"
#include "Kes/extensions/KesResolvedFolderItem.h"
#include "Kes/extensions/KesResolvedLayoutItem.h"
#include "Kes/extensions/KesResolvedSeparatorItem.h"
#include "Kes/extensions/KesResolvedActionItem.h"

#include <QList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class KesActionsCoordinator;
class KesEvent;

class KesMenuBuilder : public std::enable_shared_from_this<KesMenuBuilder> {
public:
    using Completion = std::function<void(const KesResolvedMenuNodeList &nodes)>;
    using ContributionCompletion = std::function<void(const KesMenuContributionPtr &contribution)>;

    /// The named constant that bounds a build, in seconds.
    static inline const QString kTimeoutConstantName = QStringLiteral("MenuBuildTimeout");
    /// When the constant is missing or not positive.
    static constexpr double kDefaultTimeoutSeconds = 2.0;

    explicit KesMenuBuilder(std::shared_ptr<KesActionsCoordinator> actionsCoordinator);
    ~KesMenuBuilder();

    const std::shared_ptr<KesActionsCoordinator> &actionsCoordinator() const { return m_actionsCoordinator; }
    /// The event whose menu is being built; null when none. Any thread.
    std::shared_ptr<KesEvent> currentEvent() const;
    void setCurrentEvent(const std::shared_ptr<KesEvent> &event);
    /// The deadline of each build: the constant MenuBuildTimeout unless set here (0 or less: back to it).
    double buildTimeoutSeconds() const;
    void setBuildTimeoutSeconds(double seconds) { m_timeoutOverride = seconds; }

    /// Builds the event's menu. The completion runs on the main queue, at most once, and only when the
    /// event is still the current one as the build ends; then "populationTime" goes into the event's log,
    /// which is flushed as "Population".
    void buildMenuForEvent(const std::shared_ptr<KesEvent> &event, Completion completion);
    /// The sectioned nodes of sibling items, in their order; the completion runs on the main queue.
    void buildResolvedMenuNodesForLayoutItems(const QList<KesResolvedLayoutItemPtr> &items,
                                              const std::shared_ptr<KesEvent> &event, Completion completion);
    /// What one item adds (null for nothing); the completion runs on the main queue.
    void buildContributionForLayoutItem(const KesResolvedLayoutItemPtr &item,
                                        const std::shared_ptr<KesEvent> &event,
                                        ContributionCompletion completion);

    static KesMenuContributionPtr
    separatorContributionForSeparatorItem(const std::shared_ptr<KesResolvedSeparatorItem> &item);
    /// One resolved node per group (generated sections, without a layout item) when there are two or more
    /// groups; the input itself when one group holds all of it; else the one group's nodes, or none.
    static KesResolvedMenuNodeList
    sectionedResolvedMenuNodesFromResolvedMenuNodes(const KesResolvedMenuNodeList &nodes);
    /// Only actions and submenus stay at a provider's root; the rest is dropped with an error line.
    static KesMenuNodeList normalizedRootMenuNodesFromMenuNodes(const KesMenuNodeList &nodes);
    /// The node when it may stand at the root; null (and logged) otherwise.
    static KesMenuNodePtr normalizedRootMenuNodeFromMenuNode(const KesMenuNodePtr &node);
    /// The folder's icon, else the shared default folder icon.
    static std::shared_ptr<const KesIcon> displayIconForFolderItem(const KesResolvedFolderItem &item);

private:
    struct Build;
    struct Group;
    using BuildPtr = std::shared_ptr<Build>;

    BuildPtr startBuild(const std::shared_ptr<KesEvent> &event, bool forCurrentEvent);
    void expireBuild(const BuildPtr &build);
    void buildNodes(const BuildPtr &build, const QList<KesResolvedLayoutItemPtr> &items,
                    Completion completion);
    void buildContribution(const BuildPtr &build, const KesResolvedLayoutItemPtr &item,
                           ContributionCompletion completion);
    void buildActionContribution(const BuildPtr &build, const KesResolvedActionItemPtr &item,
                                 ContributionCompletion completion);
    void buildFolderContribution(const BuildPtr &build, const std::shared_ptr<KesResolvedFolderItem> &item,
                                 ContributionCompletion completion);
    void buildNodesWithContributions(const BuildPtr &build, const QList<KesResolvedLayoutItemPtr> &items,
                                     const std::shared_ptr<KesMenuContributionPtr> &answer,
                                     std::function<void()> done);
    /// Drops the build and what it still holds.
    void endBuild(const BuildPtr &build);
    /// Clears the current event when it is still this one; answers whether it was.
    bool endCurrentEvent(const std::shared_ptr<KesEvent> &event);

    std::shared_ptr<KesActionsCoordinator> m_actionsCoordinator;
    mutable std::mutex m_mutex;
    std::shared_ptr<KesEvent> m_currentEvent;
    double m_timeoutOverride = 0;
    /// The builds still running (main thread).
    std::vector<BuildPtr> m_builds;
};
