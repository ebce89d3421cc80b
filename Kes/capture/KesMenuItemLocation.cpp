#include "Kes/capture/KesMenuItemLocation.h"

#include <algorithm>

KesMenuItemLocation KesMenuItemLocation::initWithPath(const unsigned *path, unsigned depth)
{
    KesMenuItemLocation location;
    // Start at the second slot so that a menu index can go in front.
    location.m_start = 1;
    location.m_length = path ? std::min(depth, kMaxCopiedIndices) : 0;
    for (unsigned i = 0; i < location.m_length; ++i)
        location.m_path[1 + i] = path[i];
    return location;
}

KesMenuItemLocation KesMenuItemLocation::initWithPath(const unsigned *path, unsigned depth,
                                                      unsigned menuIndex)
{
    KesMenuItemLocation location = initWithPath(path, depth);
    location.m_start = 0;
    location.m_path[0] = menuIndex;
    ++location.m_length;
    return location;
}

KesMenuItemLocation KesMenuItemLocation::initWithPath(const unsigned *path, unsigned depth,
                                                      unsigned menuIndex, unsigned appendChild)
{
    KesMenuItemLocation location = initWithPath(path, depth, menuIndex);
    location.m_path[*location.m_start + location.m_length] = appendChild;
    ++location.m_length;
    return location;
}

KesMenuItemLocation KesMenuItemLocation::notFound()
{
    return KesMenuItemLocation();
}

XVUIElementRef KesMenuItemLocation::resolveWithMenuBar(const XVUIElementRef &menuBar) const
{
    if (isNotFound() || !menuBar)
        return nullptr;
    XVUIElementRef current = menuBar;
    for (unsigned i = 0; i < m_length && current; ++i)
        current = current->childAtIndex(indexAt(i));
    return current;
}

QString KesMenuItemLocation::description() const
{
    if (isNotFound())
        return QStringLiteral("NOTFOUND");
    QString out = QStringLiteral("path");
    for (unsigned i = 0; i < m_length; ++i)
        out += QStringLiteral("-%1").arg(indexAt(i));
    return out;
}

bool KesMenuItemLocation::isEqualToLocation(const KesMenuItemLocation &other) const
{
    if (isNotFound() && other.isNotFound())
        return true;
    if (isNotFound() || other.isNotFound() || m_length != other.m_length)
        return false;
    for (unsigned i = 0; i < m_length; ++i)
        if (indexAt(i) != other.indexAt(i))
            return false;
    return true;
}

std::uint64_t KesMenuItemLocation::hash() const
{
    if (isNotFound())
        return 0;
    std::uint64_t h = 0;
    for (unsigned i = 0; i < m_length; ++i)
        h = (h + indexAt(i)) << 8;
    return h;
}
