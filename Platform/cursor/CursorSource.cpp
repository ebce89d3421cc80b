/*
 * Holds the process-wide cursor source, which is the X11 one until another is set, and turns raw
 * X11 cursor pixels into a QImage.
 */
#include "Platform/cursor/CursorSource.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/cursor/linux/X11CursorSource.h"

#include <cstring>

namespace platform {

namespace {
InstalledInstance<CursorSource> &installed()
{
    static auto *slot = new InstalledInstance<CursorSource>(
        []() -> std::shared_ptr<CursorSource> { return makeX11CursorSource(); });
    return *slot;
}
} // namespace

CursorSource::~CursorSource() = default;

std::shared_ptr<CursorSource> CursorSource::shared()
{
    return installed().get();
}

void CursorSource::setShared(std::shared_ptr<CursorSource> source)
{
    installed().set(std::move(source));
}

QImage cursorImageFromARGB32(const quint32 *pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return {};
    // Format_ARGB32_Premultiplied holds each pixel as the same 32-bit value X11 uses, so rows copy as they
    // are.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory cannot be allocated.
    if (image.isNull())
        return {};
    // With a width of 24, row 2 starts at pixel 48. The offset is widened before the
    // multiplication so that it does not overflow int.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + static_cast<qsizetype>(y) * width,
                    static_cast<size_t>(width) * 4);
    return image;
}

} // namespace platform
