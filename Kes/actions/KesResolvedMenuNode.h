#pragma once

// A menu node paired with the layout item whose contribution it is part of. The display title and icon
// honour the user's name and icon overrides of that item, but only at the root of the contribution and
// only for actions and submenus: a provider's node with a title of its own keeps it. Children resolve
// once: at construction, or, for lazy children, on the first delivery, which is stored on the main queue;
// a later call answers from what was stored. Main thread.

#include "Kes/actions/core/KesMenuNode.h"
#include "Kes/extensions/KesResolvedLayoutItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KesResolvedMenuNode;
using KesResolvedMenuNodePtr = std::shared_ptr<KesResolvedMenuNode>;
using KesResolvedMenuNodeList = QList<KesResolvedMenuNodePtr>;

class KesResolvedMenuNode : public std::enable_shared_from_this<KesResolvedMenuNode> {
public:
    using ChildrenCompletion = std::function<void(const KesResolvedMenuNodeList &children)>;

    /// Each node resolved, in order, as a root contribution of the item (sourceRoot) or a descendant.
    static KesResolvedMenuNodeList
    resolvedMenuNodesWithMenuNodes(const KesMenuNodeList &nodes,
                                   const KesResolvedLayoutItemPtr &sourceLayoutItem, bool sourceRoot = true);

    /// A root contribution whose children are resolved from the node.
    KesResolvedMenuNode(KesMenuNodePtr menuNode, KesResolvedLayoutItemPtr sourceLayoutItem);
    /// A root contribution with the given resolved children.
    KesResolvedMenuNode(KesMenuNodePtr menuNode, KesResolvedLayoutItemPtr sourceLayoutItem,
                        const KesResolvedMenuNodeList &children);
    /// Without given children: the node's own resolved (with sourceRoot false), or none yet for lazy ones.
    KesResolvedMenuNode(KesMenuNodePtr menuNode, KesResolvedLayoutItemPtr sourceLayoutItem, bool sourceRoot,
                        std::optional<KesResolvedMenuNodeList> children);
    KesResolvedMenuNode(const KesResolvedMenuNode &) = delete;
    KesResolvedMenuNode &operator=(const KesResolvedMenuNode &) = delete;

    const KesMenuNodePtr &menuNode() const { return m_menuNode; }
    /// Null for nodes that no layout item produced (generated sections, transient menus).
    const KesResolvedLayoutItemPtr &sourceLayoutItem() const { return m_sourceLayoutItem; }
    /// The resolved children; empty while lazy children are not delivered yet.
    KesResolvedMenuNodeList children() const;
    bool hasResolvedChildren() const { return m_children.has_value(); }
    bool hasLazyChildren() const { return m_menuNode->hasLazyChildren(); }

    /// The node's own title and icon.
    const QString &semanticTitle() const { return m_semanticTitle; }
    const std::shared_ptr<const KesIcon> &semanticIcon() const { return m_semanticIcon; }
    /// What to show, after the layout item's overrides.
    const QString &displayTitle() const { return m_displayTitle; }
    const std::shared_ptr<const KesIcon> &displayIcon() const { return m_displayIcon; }
    /// Never 0 when the node's own mode decides.
    qint32 presentationMode() const { return m_presentationMode; }
    /// The display title, else the semantic title, else "Popup Item".
    const QString &accessibilityTitle() const { return m_accessibilityTitle; }

    /// The children at once when they are resolved (none at all for a node without children or lazy
    /// block); lazy ones once delivered, on a later turn of the main queue. A delivery that comes after the
    /// node is gone, or a second one, does nothing; a block that never delivers never completes.
    void resolveChildrenWithCompletion(ChildrenCompletion completion);

private:
    void deliverLazyChildren(const KesMenuNodeList &nodes);

    KesMenuNodePtr m_menuNode;
    KesResolvedLayoutItemPtr m_sourceLayoutItem;
    std::optional<KesResolvedMenuNodeList> m_children;
    QString m_semanticTitle;
    std::shared_ptr<const KesIcon> m_semanticIcon;
    QString m_displayTitle;
    std::shared_ptr<const KesIcon> m_displayIcon;
    qint32 m_presentationMode = 1;
    QString m_accessibilityTitle;
    bool m_lazyRequested = false;
    std::vector<ChildrenCompletion> m_pendingCompletions;
};
