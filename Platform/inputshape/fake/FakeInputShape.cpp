#include "Platform/inputshape/fake/FakeInputShape.h"

namespace platform {

void FakeInputShape::setInputRegion(QWindow *window, const QRegion &region)
{
    if (window)
        m_regions.insert(window, region);
}

} // namespace platform
