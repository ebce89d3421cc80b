#pragma once

// A menu node as a provider below the menu model describes it for one event: an action that can be
// performed, a submenu, or a separator, with its title, icon, children (fixed, or delivered later by a
// lazy block) and, for an action, what its performer needs. The menu model turns these into its own
// nodes (KesExtensionServices::menuNodes); providers build them on any thread and never change them.
//
// Performing an action node: the performer opens a runtime frame of phase action for `item` and
// `event`, runs the flags' before step, calls `execute` with the event and its completion, and handles the
// result and the after step. A node without `execute` cannot be performed.

#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/actions/provider/KesActionProviderFlags.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class KesEvent;
class KesIcon;
class KesResolvedActionItem;

struct KesProvidedMenuNode {
    enum class Kind { Action, Submenu, Separator };

    using Ptr = std::shared_ptr<const KesProvidedMenuNode>;
    /// Called once with the children; providers deliver on the main queue.
    using Delivery = std::function<void(const QList<Ptr> &children)>;
    /// Called on the main thread when the submenu opens.
    using LazyChildren = std::function<void(Delivery delivery)>;
    using Completion = std::function<void(const KesExecutionResultPtr &result)>;
    using Execution = std::function<void(const std::shared_ptr<KesEvent> &event, Completion completion)>;

    Kind kind = Kind::Action;
    QString title;
    std::shared_ptr<const KesIcon> icon;
    QList<Ptr> children;
    /// Set instead of fixed children when the children are made only when the submenu opens.
    LazyChildren lazyChildren;
    /// A submenu to be opened at once when the popup shows.
    bool wantsInitialDisplay = false;
    /// An action that asks to be the popup's primary button.
    bool wantsPrimaryDisplay = false;

    // Actions only.
    KesActionProviderFlagsPtr flags;
    std::shared_ptr<KesResolvedActionItem> item;
    std::shared_ptr<KesEvent> event;
    Execution execute;

    bool hasLazyChildren() const { return static_cast<bool>(lazyChildren); }
    bool isPerformable() const { return kind == Kind::Action && static_cast<bool>(execute); }
};

using KesProvidedMenuNodePtr = KesProvidedMenuNode::Ptr;
