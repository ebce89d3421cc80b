#pragma once

// A button that opens its children as a new row of the popup.

#include "Kes/actions/core/KesMenuNode.h"

class KesMenuSubmenu : public KesMenuNode {
public:
    using KesMenuNode::KesMenuNode;

    static std::shared_ptr<KesMenuSubmenu> submenuWithTitle(const QString &title,
                                                            std::shared_ptr<const KesIcon> icon,
                                                            const KesMenuNodeList &children,
                                                            bool wantsInitialDisplay);
    /// No fixed children: the block produces them when the submenu opens.
    static std::shared_ptr<KesMenuSubmenu> submenuWithTitle(const QString &title,
                                                            std::shared_ptr<const KesIcon> icon,
                                                            LazyChildrenBlock lazyChildrenBlock,
                                                            bool wantsInitialDisplay);

    QString kindName() const override;
};
