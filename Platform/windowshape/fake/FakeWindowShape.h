#pragma once

// Records the last bounding region given for each window, so that tests read the shape a window asked for.

#include "Platform/windowshape/WindowShape.h"

#include <QHash>

namespace platform {

class FakeWindowShape final : public WindowShape {
public:
    void setBoundingRegion(QWindow *window, const QRegion &pixels) override;

    /// The last region given for the window; empty when none was or the shape was removed.
    QRegion boundingRegion(const QWindow *window) const { return m_regions.value(window); }

private:
    QHash<const QWindow *, QRegion> m_regions;
};

} // namespace platform
