#pragma once

// Where a menu item was found: child indices from the menu bar down (the first picks a menu-bar item),
// so that discovery can go straight back to the item next time. Immutable.

#include "XVKit/XVUIElement.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class KesMenuItemLocation {
public:
    /// Indices copied from a given path; a longer path is cut to this many.
    static constexpr unsigned kMaxCopiedIndices = 10;
    /// The copied indices plus a menu index in front and an appended child.
    static constexpr unsigned kStorageSize = 12;

    /// The first min(depth, 10) indices of the path.
    static KesMenuItemLocation initWithPath(const unsigned *path, unsigned depth);
    /// As above with the menu index put in front.
    static KesMenuItemLocation initWithPath(const unsigned *path, unsigned depth, unsigned menuIndex);
    /// As above with the child index appended.
    static KesMenuItemLocation initWithPath(const unsigned *path, unsigned depth, unsigned menuIndex,
                                            unsigned appendChild);
    static KesMenuItemLocation notFound();

    bool isNotFound() const { return !m_start.has_value(); }
    bool isValid() const { return m_start.has_value(); }
    unsigned length() const { return m_length; }
    /// The index at position i of the path (i below length()).
    unsigned indexAt(unsigned i) const { return m_path[*m_start + i]; }

    /// The element the path leads to from the menu bar; the bar itself for an empty path; nullptr when
    /// the location was not found or a child is missing.
    XVUIElementRef resolveWithMenuBar(const XVUIElementRef &menuBar) const;

    /// "NOTFOUND", or "path" and "-<index>" for each index (path-3-0-5).
    QString description() const;
    /// Two not-found locations are equal; otherwise both valid with the same indices in order.
    bool isEqualToLocation(const KesMenuItemLocation &other) const;
    bool operator==(const KesMenuItemLocation &other) const { return isEqualToLocation(other); }
    /// 0 when not found or empty; else h = (h + index) << 8 over the indices, in 64-bit arithmetic.
    std::uint64_t hash() const;

private:
    KesMenuItemLocation() = default;

    std::array<unsigned, kStorageSize> m_path{};
    std::optional<unsigned> m_start;
    unsigned m_length = 0;
};

inline std::size_t qHash(const KesMenuItemLocation &location, std::size_t seed = 0)
{
    return static_cast<std::size_t>(location.hash()) ^ seed;
}

template <> struct std::hash<KesMenuItemLocation> {
    std::size_t operator()(const KesMenuItemLocation &location) const
    {
        return static_cast<std::size_t>(location.hash());
    }
};
