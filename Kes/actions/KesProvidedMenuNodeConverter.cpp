/*
 * Converts provider node trees into the menu's own node types, recursing through children that are
 * present and wrapping lazy ones so that they are converted only when delivered. The performer
 * factory travels along the whole way, so nested and late children get their performers from the
 * same source as the root. Without a factory, executingPerformer supplies one that runs the
 * provider's action.
 */
#include "Kes/actions/KesProvidedMenuNodeConverter.h"

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSeparator.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "XVKit/XVLog.h"

namespace {

// Callers pass a node already checked for null.
KesMenuNode::LazyChildrenBlock
convertedLazyChildren(const KesProvidedMenuNodePtr &node,
                      const KesProvidedMenuNodeConverter::PerformerFactory &factory)
{
    if (!node->hasLazyChildren())
        return {};
    // Copies the loader and the factory, because the block may run long after the conversion has
    // returned.
    return [lazy = node->lazyChildren, factory](const KesMenuNode::ChildrenDelivery &deliver) {
        lazy([deliver, factory](const QList<KesProvidedMenuNodePtr> &children) {
            deliver(KesProvidedMenuNodeConverter::menuNodesWithProvidedMenuNodes(children, factory));
        });
    };
}

} // namespace

KesMenuNodeList
KesProvidedMenuNodeConverter::menuNodesWithProvidedMenuNodes(const QList<KesProvidedMenuNodePtr> &nodes,
                                                             const PerformerFactory &performerFactory)
{
    KesMenuNodeList converted;
    for (const KesProvidedMenuNodePtr &node : nodes) {
        // Nodes that convert to null are left out, so the result can be shorter than the input.
        if (KesMenuNodePtr menuNode = menuNodeWithProvidedMenuNode(node, performerFactory))
            converted.append(std::move(menuNode));
    }
    return converted;
}

KesMenuNodePtr
KesProvidedMenuNodeConverter::menuNodeWithProvidedMenuNode(const KesProvidedMenuNodePtr &node,
                                                           const PerformerFactory &performerFactory)
{
    if (!node)
        return nullptr;
    KesMenuNodePtr converted;
    switch (node->kind) {
    case KesProvidedMenuNode::Kind::Separator:
        // Returns directly, past the primary display flag set at the end.
        return KesMenuSeparator::separator();
    case KesProvidedMenuNode::Kind::Submenu:
        // Lazy children take precedence: the node's children list is not read then.
        if (node->hasLazyChildren())
            converted = KesMenuSubmenu::submenuWithTitle(node->title, node->icon,
                                                         convertedLazyChildren(node, performerFactory),
                                                         node->wantsInitialDisplay);
        else
            converted = KesMenuSubmenu::submenuWithTitle(
                node->title, node->icon, menuNodesWithProvidedMenuNodes(node->children, performerFactory),
                node->wantsInitialDisplay);
        break;
    case KesProvidedMenuNode::Kind::Action: {
        // A factory's null is final; the executing performer steps in only when no factory was
        // given.
        const KesActionPerformerPtr performer =
            performerFactory ? performerFactory(node) : executingPerformer(node);
        if (node->hasLazyChildren())
            converted = std::make_shared<KesMenuAction>(node->title, node->icon,
                                                        convertedLazyChildren(node, performerFactory),
                                                        node->flags, performer);
        else
            converted = std::make_shared<KesMenuAction>(
                node->title, node->icon, menuNodesWithProvidedMenuNodes(node->children, performerFactory),
                node->flags, performer);
        break;
    }
    }
    // Still null if the kind matched none of the cases.
    if (converted)
        converted->setWantsPrimaryDisplay(node->wantsPrimaryDisplay);
    return converted;
}

KesActionPerformerPtr KesProvidedMenuNodeConverter::executingPerformer(const KesProvidedMenuNodePtr &action)
{
    // An action that cannot be performed gets no performer.
    if (!action || !action->isPerformable())
        return nullptr;
    // Holding the action keeps it and its event alive as long as the performer exists.
    return std::make_shared<KesActionPerformer>([action] {
        action->execute(action->event, [title = action->title](const KesExecutionResultPtr &result) {
            // A missing result, success and a callback still to follow stay silent; other statuses
            // are only logged.
            if (result && result->status() != KesExecutionStatusSuccess &&
                result->status() != KesExecutionStatusCallbackFollows)
                XVLogError(QStringLiteral("Action '%@' ended: %@"), title, result->description());
        });
    });
}
