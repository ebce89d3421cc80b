#pragma once

// One entry of the tree of config-declared actions: a separator, or a service with its child entries,
// which may only open a submenu. Immutable once made.

#include "Kes/actions/services/KesService.h"

#include <QList>

#include <memory>

class KesServicesMenuItem;
using KesServicesMenuItemPtr = std::shared_ptr<const KesServicesMenuItem>;

class KesServicesMenuItem {
public:
    static KesServicesMenuItemPtr separatorItem();
    static KesServicesMenuItemPtr
    itemWithService(KesServicePtr service, const QList<KesServicesMenuItemPtr> &submenu, bool submenuOnly);

    bool separator() const { return m_separator; }
    bool submenuOnly() const { return m_submenuOnly; }
    /// Null for separators.
    const KesServicePtr &service() const { return m_service; }
    /// Empty, never absent.
    const QList<KesServicesMenuItemPtr> &submenu() const { return m_submenu; }

private:
    bool m_separator = false;
    bool m_submenuOnly = false;
    KesServicePtr m_service;
    QList<KesServicesMenuItemPtr> m_submenu;
};
