#pragma once

// A cursor source that tests script: the cursor shown now and the theme's cursors by name. Records the
// names it was asked for.

#include "Platform/cursor/CursorSource.h"

#include <QMap>
#include <QStringList>

#include <mutex>

namespace platform {

class FakeCursorSource final : public CursorSource {
public:
    std::optional<CursorImage> currentCursor() override;
    std::optional<CursorImage> standardCursor(const QString &name) override;

    void setCurrentCursor(const std::optional<CursorImage> &cursor);
    void setStandardCursor(const QString &name, const CursorImage &cursor);
    void removeStandardCursor(const QString &name);
    QStringList requestedStandardNames() const;

private:
    mutable std::mutex m_mutex;
    std::optional<CursorImage> m_current;
    QMap<QString, CursorImage> m_standard;
    QStringList m_requested;
};

/// A synthetic cursor: a width × height image, transparent except where the pattern puts a pixel. The
/// pattern holds one string per row, one character per pixel: '#' an opaque black pixel, 'o' an opaque
/// white one, '.' (or any other) a transparent one; rows shorter than the width are padded with '.'.
CursorImage makeSyntheticCursor(int width, int height, const QStringList &pattern, QPoint origin = {});

} // namespace platform
