#include "Kes/capture/KesMenuItemFinder.h"

#include <optional>

KesMenuItemFinder::KesMenuItemFinder(unsigned expectedMenu, unsigned menuDepth, unsigned generalSearchDepth,
                                     TestBlock block)
    : m_expectedMenu(expectedMenu), m_expectedDepth(menuDepth * 2),
      m_generalSearchDepth(generalSearchDepth == 0 ? 0 : generalSearchDepth * 2 + 2),
      m_block(std::move(block))
{}

bool KesMenuItemFinder::validate(const XVUIElementRef &element) const
{
    return element && m_block && m_block(element);
}

KesMenuItemLocation KesMenuItemFinder::findItemInMenuBar(const XVUIElementRef &menuBar)
{
    if (!menuBar)
        return KesMenuItemLocation::notFound();
    std::optional<KesMenuItemLocation> result;

    if (m_expectedDepth != 0) {
        if (XVUIElementRef menuItem = menuBar->childAtIndex(m_expectedMenu)) {
            menuItem->enumerateDescendentsToDepth(m_expectedDepth, [&](const XVUIElementRef &element,
                                                                       unsigned depth, const unsigned *path,
                                                                       bool *stop) {
                if (depth == m_expectedDepth - 1) {
                    // The menu: the item that matched last time comes first.
                    XVUIElementRef guess = element->childAtIndex(m_lastIndex);
                    if (guess && validate(guess)) {
                        result = KesMenuItemLocation::initWithPath(path, depth, m_expectedMenu, m_lastIndex);
                        *stop = true;
                    }
                } else if (depth == m_expectedDepth && validate(element)) {
                    m_lastIndex = path[depth - 1];
                    result = KesMenuItemLocation::initWithPath(path, depth, m_expectedMenu);
                    *stop = true;
                }
            });
        }
    }

    if (!result && m_generalSearchDepth != 0) {
        menuBar->enumerateDescendentsToDepth(
            m_generalSearchDepth,
            [&](const XVUIElementRef &element, unsigned depth, const unsigned *path, bool *stop) {
                if (validate(element)) {
                    result = KesMenuItemLocation::initWithPath(path, depth);
                    *stop = true;
                }
            });
    }
    return result.value_or(KesMenuItemLocation::notFound());
}
