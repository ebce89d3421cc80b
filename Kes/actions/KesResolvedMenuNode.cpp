#include "Kes/actions/KesResolvedMenuNode.h"

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/popup/KesIcon.h"
#include "XVKit/XVDispatch.h"

#include <atomic>

namespace {

bool isRealIcon(const std::shared_ptr<const KesIcon> &icon)
{
    return icon && !icon->isNoIcon();
}

/// Whether a node's own icon is the provider's, so that the user's icon override replaces it.
bool isProviderIcon(const std::shared_ptr<const KesIcon> &icon,
                    const std::shared_ptr<const KesIcon> &providerIcon)
{
    if (icon == providerIcon)
        return true;
    if (!icon)
        return isRealIcon(providerIcon);
    if (!providerIcon)
        return false;
    if (icon->isNoIcon() && providerIcon->isNoIcon())
        return true;
    if (icon->isNoIcon() || providerIcon->isNoIcon())
        return false;
    const std::optional<QString> specifier = icon->specifier();
    const std::optional<QString> providerSpecifier = providerIcon->specifier();
    return specifier && providerSpecifier && !specifier->isEmpty() && !providerSpecifier->isEmpty() &&
           *specifier == *providerSpecifier;
}

} // namespace

KesResolvedMenuNodeList KesResolvedMenuNode::resolvedMenuNodesWithMenuNodes(
    const KesMenuNodeList &nodes, const KesResolvedLayoutItemPtr &sourceLayoutItem, bool sourceRoot)
{
    KesResolvedMenuNodeList resolved;
    resolved.reserve(nodes.size());
    for (const KesMenuNodePtr &node : nodes) {
        if (node)
            resolved.append(
                std::make_shared<KesResolvedMenuNode>(node, sourceLayoutItem, sourceRoot, std::nullopt));
    }
    return resolved;
}

KesResolvedMenuNode::KesResolvedMenuNode(KesMenuNodePtr menuNode, KesResolvedLayoutItemPtr sourceLayoutItem)
    : KesResolvedMenuNode(std::move(menuNode), std::move(sourceLayoutItem), true, std::nullopt)
{}

KesResolvedMenuNode::KesResolvedMenuNode(KesMenuNodePtr menuNode, KesResolvedLayoutItemPtr sourceLayoutItem,
                                         const KesResolvedMenuNodeList &children)
    : KesResolvedMenuNode(std::move(menuNode), std::move(sourceLayoutItem), true, children)
{}

KesResolvedMenuNode::KesResolvedMenuNode(KesMenuNodePtr menuNode, KesResolvedLayoutItemPtr sourceLayoutItem,
                                         bool sourceRoot, std::optional<KesResolvedMenuNodeList> children)
    : m_menuNode(std::move(menuNode)), m_sourceLayoutItem(std::move(sourceLayoutItem))
{
    const KesResolvedLayoutItem *item = m_sourceLayoutItem.get();
    m_semanticTitle = m_menuNode->title();
    m_semanticIcon = m_menuNode->icon();

    QString providerName;
    std::shared_ptr<const KesIcon> providerIcon;
    const auto *actionItem = dynamic_cast<const KesResolvedActionItem *>(item);
    if (actionItem && item->kind() == KesResolvedLayoutItem::kActionKind && actionItem->provider()) {
        providerName = actionItem->provider()->localizedName();
        providerIcon = actionItem->provider()->icon();
    }

    const bool overrides = sourceRoot && item && item->arePresentationCommandsEnabled() &&
                           (dynamic_cast<const KesMenuAction *>(m_menuNode.get()) ||
                            dynamic_cast<const KesMenuSubmenu *>(m_menuNode.get()));
    if (!overrides) {
        m_displayTitle = m_semanticTitle;
        m_displayIcon = m_semanticIcon;
        const qint32 own = m_menuNode->presentationMode();
        m_presentationMode = own != 0 ? own : 1;
    } else {
        if (item->kind() == KesResolvedLayoutItem::kActionKind) {
            // A provider's node with a title of its own keeps it; one titled with the provider's name takes
            // the user's.
            if (item->nameOverride().isEmpty())
                m_displayTitle = m_semanticTitle;
            else if (m_semanticTitle.isEmpty() || providerName.isEmpty() || m_semanticTitle == providerName)
                m_displayTitle = item->displayName();
            else
                m_displayTitle = m_semanticTitle;

            if (item->iconSpecifierOverride().isEmpty())
                m_displayIcon = m_semanticIcon;
            else
                m_displayIcon =
                    isProviderIcon(m_semanticIcon, providerIcon) ? item->displayIcon() : m_semanticIcon;
        } else {
            m_displayTitle = !item->displayName().isEmpty() ? item->displayName() : m_semanticTitle;
            m_displayIcon = item->displayIcon() ? item->displayIcon() : m_semanticIcon;
        }
        m_presentationMode = item->presentationMode();
    }

    if (!m_displayTitle.isEmpty())
        m_accessibilityTitle = m_displayTitle;
    else if (!m_semanticTitle.isEmpty())
        m_accessibilityTitle = m_semanticTitle;
    else
        m_accessibilityTitle = QStringLiteral("Popup Item");

    if (children)
        m_children = *children;
    else if (!m_menuNode->hasLazyChildren())
        m_children = resolvedMenuNodesWithMenuNodes(m_menuNode->children(), m_sourceLayoutItem, false);
}

KesResolvedMenuNodeList KesResolvedMenuNode::children() const
{
    return m_children ? *m_children : KesResolvedMenuNodeList();
}

void KesResolvedMenuNode::resolveChildrenWithCompletion(ChildrenCompletion completion)
{
    if (m_children) {
        if (completion)
            completion(*m_children);
        return;
    }
    if (!m_menuNode->hasLazyChildren()) {
        m_children = KesResolvedMenuNodeList();
        if (completion)
            completion(*m_children);
        return;
    }
    if (completion)
        m_pendingCompletions.push_back(std::move(completion));
    // The block runs once; callers who ask while it runs wait for the same delivery.
    if (m_lazyRequested)
        return;
    m_lazyRequested = true;
    const std::weak_ptr<KesResolvedMenuNode> weakSelf = weak_from_this();
    const auto delivered = std::make_shared<std::atomic<bool>>(false);
    const KesMenuNode::LazyChildrenBlock block = m_menuNode->lazyChildrenBlock();
    block([weakSelf, delivered](const KesMenuNodeList &nodes) {
        if (delivered->exchange(true))
            return;
        // Delivered on any queue: stored on the main queue, always on a later turn.
        XVDispatchMainAsync([weakSelf, nodes] {
            if (const KesResolvedMenuNodePtr self = weakSelf.lock())
                self->deliverLazyChildren(nodes);
        });
    });
}

void KesResolvedMenuNode::deliverLazyChildren(const KesMenuNodeList &nodes)
{
    if (!m_children)
        m_children = resolvedMenuNodesWithMenuNodes(nodes, m_sourceLayoutItem, false);
    std::vector<ChildrenCompletion> completions;
    completions.swap(m_pendingCompletions);
    const KesResolvedMenuNodeList children = *m_children;
    for (const ChildrenCompletion &completion : completions)
        completion(children);
}
