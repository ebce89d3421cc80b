/*
 * Builds both kinds of tree entry, separators and service items, inside the class's own static
 * makers, which can fill the private fields before the entry goes out as a pointer to const.
 */
#include "Kes/actions/services/KesServicesMenuItem.h"

KesServicesMenuItemPtr KesServicesMenuItem::separatorItem()
{
    auto item = std::make_shared<KesServicesMenuItem>();
    item->m_separator = true;
    return item;
}

KesServicesMenuItemPtr KesServicesMenuItem::itemWithService(KesServicePtr service,
                                                            const QList<KesServicesMenuItemPtr> &submenu,
                                                            bool submenuOnly)
{
    auto item = std::make_shared<KesServicesMenuItem>();
    item->m_service = std::move(service);
    item->m_submenu = submenu;
    item->m_submenuOnly = submenuOnly;
    return item;
}
