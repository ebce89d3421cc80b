#include "Kes/actions/core/KesMenuNode.h"

KesMenuNode::KesMenuNode(const QString &title, std::shared_ptr<const KesIcon> icon,
                         const KesMenuNodeList &children, LazyChildrenBlock lazyChildrenBlock,
                         bool wantsInitialDisplay)
    : m_title(title), m_icon(std::move(icon)), m_children(children),
      m_lazyChildrenBlock(std::move(lazyChildrenBlock)), m_wantsInitialDisplay(wantsInitialDisplay)
{
    // A list handed over with holes is read as the nodes it does hold.
    m_children.removeAll(nullptr);
}

KesMenuNode::KesMenuNode(const QString &title, std::shared_ptr<const KesIcon> icon,
                         const KesMenuNodeList &children, bool wantsInitialDisplay)
    : KesMenuNode(title, std::move(icon), children, LazyChildrenBlock(), wantsInitialDisplay)
{}

KesMenuNode::~KesMenuNode() = default;

QString KesMenuNode::kindName() const
{
    return QStringLiteral("node");
}
