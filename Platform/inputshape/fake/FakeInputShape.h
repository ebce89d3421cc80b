#pragma once

// An input shape that only records the last region set for each window, for tests to read.

#include "Platform/inputshape/InputShape.h"

#include <QHash>
#include <QWindow>

namespace platform {

class FakeInputShape final : public InputShape {
public:
    void setInputRegion(QWindow *window, const QRegion &region) override;

    /// Whether a region was set for the window.
    bool hasInputRegion(const QWindow *window) const { return m_regions.contains(window); }
    /// The last region set for the window; empty when none was.
    QRegion inputRegion(const QWindow *window) const { return m_regions.value(window); }

private:
    QHash<const QWindow *, QRegion> m_regions;
};

} // namespace platform
