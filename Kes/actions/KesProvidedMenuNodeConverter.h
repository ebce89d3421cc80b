#pragma once

// Turns the menu nodes a provider below the menu model describes (KesProvidedMenuNode) into the menu
// model's own: actions, submenus and separators with their titles, icons, display wishes and children,
// fixed or lazy (lazy ones are converted as they are delivered). What an action runs comes from the
// performer factory; without one, the action runs its execution for the event it was made for, and a
// failed outcome is logged. The program installs it as the extension services' node conversion.

#include "Kes/actions/core/KesActionPerformer.h"
#include "Kes/actions/core/KesMenuNode.h"
#include "Kes/actions/provider/KesProvidedMenuNode.h"

#include <QList>

#include <functional>

class KesProvidedMenuNodeConverter {
public:
    KesProvidedMenuNodeConverter() = delete;

    /// The performer of one action node; null for an action that cannot be performed.
    using PerformerFactory = std::function<KesActionPerformerPtr(const KesProvidedMenuNodePtr &action)>;

    /// In order; null nodes are left out. Any thread.
    static KesMenuNodeList menuNodesWithProvidedMenuNodes(const QList<KesProvidedMenuNodePtr> &nodes,
                                                          const PerformerFactory &performerFactory = {});
    static KesMenuNodePtr menuNodeWithProvidedMenuNode(const KesProvidedMenuNodePtr &node,
                                                       const PerformerFactory &performerFactory = {});
    /// Runs the node's execution with the node's event; null for a node that cannot be performed.
    static KesActionPerformerPtr executingPerformer(const KesProvidedMenuNodePtr &action);
};
