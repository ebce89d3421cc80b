#pragma once

// Searches a menu bar for the item a test block accepts: first in the menu where such items usually
// live (trying the index that matched last time before the rest of that menu), then, more slowly, the
// whole menu bar. In the element tree every menu level is two deep (menu-bar item, then its menu), so
// depths here are twice the menu depths.

#include "Kes/capture/KesMenuItemLocation.h"
#include "XVKit/XVUIElement.h"

#include <functional>

class KesMenuItemFinder {
public:
    using TestBlock = std::function<bool(const XVUIElementRef &element)>;

    /// menuDepth and generalSearchDepth are in menu levels; a general search depth of 0 means no
    /// search of the whole menu bar.
    KesMenuItemFinder(unsigned expectedMenu, unsigned menuDepth, unsigned generalSearchDepth,
                      TestBlock block);

    bool validate(const XVUIElementRef &element) const;
    /// The item's location, or KesMenuItemLocation::notFound().
    KesMenuItemLocation findItemInMenuBar(const XVUIElementRef &menuBar);

    unsigned lastIndex() const { return m_lastIndex; }
    unsigned expectedMenu() const { return m_expectedMenu; }
    unsigned expectedDepth() const { return m_expectedDepth; }
    unsigned generalSearchDepth() const { return m_generalSearchDepth; }
    const TestBlock &block() const { return m_block; }

private:
    unsigned m_lastIndex = 0;
    unsigned m_expectedMenu;
    unsigned m_expectedDepth;
    unsigned m_generalSearchDepth;
    TestBlock m_block;
};
