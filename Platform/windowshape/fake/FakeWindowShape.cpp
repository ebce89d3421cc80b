/*
 * Stores regions by window; a later call replaces the earlier region.
 */
#include "Platform/windowshape/fake/FakeWindowShape.h"

namespace platform {

void FakeWindowShape::setBoundingRegion(QWindow *window, const QRegion &pixels)
{
    m_regions.insert(window, pixels);
}

} // namespace platform
