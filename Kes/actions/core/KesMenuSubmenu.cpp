#include "Kes/actions/core/KesMenuSubmenu.h"

std::shared_ptr<KesMenuSubmenu> KesMenuSubmenu::submenuWithTitle(const QString &title,
                                                                 std::shared_ptr<const KesIcon> icon,
                                                                 const KesMenuNodeList &children,
                                                                 bool wantsInitialDisplay)
{
    return std::make_shared<KesMenuSubmenu>(title, std::move(icon), children, wantsInitialDisplay);
}

std::shared_ptr<KesMenuSubmenu> KesMenuSubmenu::submenuWithTitle(const QString &title,
                                                                 std::shared_ptr<const KesIcon> icon,
                                                                 LazyChildrenBlock lazyChildrenBlock,
                                                                 bool wantsInitialDisplay)
{
    return std::make_shared<KesMenuSubmenu>(title, std::move(icon), KesMenuNodeList(),
                                            std::move(lazyChildrenBlock), wantsInitialDisplay);
}

QString KesMenuSubmenu::kindName() const
{
    return QStringLiteral("submenu");
}
