/*
 * Hands out the cursors a test has set and logs the standard names asked for, under one mutex so
 * that the test and the code it drives may use different threads. A free function draws small
 * cursors from text patterns through cursorImageFromARGB32.
 */
#include "Platform/cursor/fake/FakeCursorSource.h"

#include <vector>

namespace platform {

std::optional<CursorImage> FakeCursorSource::currentCursor()
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

std::optional<CursorImage> FakeCursorSource::standardCursor(const QString &name)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the lookup, so names without a cursor and repeated requests are listed too.
    m_requested.append(name);
    const auto it = m_standard.constFind(name);
    if (it == m_standard.cend())
        return std::nullopt;
    return *it;
}

void FakeCursorSource::setCurrentCursor(const std::optional<CursorImage> &cursor)
{
    std::lock_guard lock(m_mutex);
    m_current = cursor;
}

void FakeCursorSource::setStandardCursor(const QString &name, const CursorImage &cursor)
{
    std::lock_guard lock(m_mutex);
    m_standard.insert(name, cursor);
}

void FakeCursorSource::removeStandardCursor(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_standard.remove(name);
}

QStringList FakeCursorSource::requestedStandardNames() const
{
    std::lock_guard lock(m_mutex);
    return m_requested;
}

CursorImage makeSyntheticCursor(int width, int height, const QStringList &pattern, QPoint origin)
{
    std::vector<quint32> pixels(static_cast<size_t>(width) * height, 0);
    for (int row = 0; row < pattern.size(); ++row) {
        for (int column = 0; column < pattern[row].size(); ++column) {
            // With the origin (2, 1), the character in row 0, column 3 lands on x 5, y 1. What
            // falls outside the image is dropped.
            const int x = origin.x() + column, y = origin.y() + row;
            if (x < 0 || y < 0 || x >= width || y >= height)
                continue;
            const QChar c = pattern[row][column];
            quint32 &pixel = pixels[static_cast<size_t>(y) * width + x];
            if (c == QLatin1Char('#'))
                pixel = 0xff000000u;
            else if (c == QLatin1Char('o'))
                pixel = 0xffffffffu;
        }
    }
    CursorImage cursor;
    const QImage image = cursorImageFromARGB32(pixels.data(), width, height);
    // A width or height of 0 gives a cursor without representations.
    if (!image.isNull())
        cursor.representations.append(image);
    return cursor;
}

} // namespace platform
