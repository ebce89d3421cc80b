#include "Platform/cursor/CursorSource.h"

#include "Platform/cursor/linux/X11CursorSource.h"

#include <cstring>
#include <mutex>

namespace platform {

namespace {
std::mutex g_sourceMutex;
std::shared_ptr<CursorSource> &installedSource()
{
    static auto *source = new std::shared_ptr<CursorSource>(); // leaked: used until exit
    return *source;
}
} // namespace

CursorSource::~CursorSource() = default;

std::shared_ptr<CursorSource> CursorSource::shared()
{
    std::lock_guard lock(g_sourceMutex);
    auto &source = installedSource();
    if (!source)
        source = makeX11CursorSource();
    return source;
}

void CursorSource::setShared(std::shared_ptr<CursorSource> source)
{
    std::lock_guard lock(g_sourceMutex);
    installedSource() = std::move(source);
}

QImage cursorImageFromARGB32(const quint32 *pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return {};
    // Format_ARGB32_Premultiplied holds each pixel as the same 32-bit value X11 uses, so rows copy as they are.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + static_cast<qsizetype>(y) * width, static_cast<size_t>(width) * 4);
    return image;
}

} // namespace platform
