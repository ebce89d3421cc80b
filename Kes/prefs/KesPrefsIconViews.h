#pragma once

// Icon views of the settings: an image at iconSize, scaled down to fit (never up), optionally tinted.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <optional>

class QLabel;

class KesPrefsIconViews {
public:
    KesPrefsIconViews() = delete;

    static QLabel *iconViewWithImage(const QIcon &image,
                                     const std::optional<QColor> &tintColor = std::nullopt);
    /// Black symbol artwork drawn in one colour, `side` points square at the screen scale.
    static QPixmap tintedPixmap(const QImage &artwork, const QColor &tint, int side, qreal scale);
};
