#pragma once

// Turning icons and image data into pixels: decoding a base image from outside data (with caps on its
// size and pixels), baking an image to one pixel per point, and the shared default folder icon. Images
// are QImages, so all of this runs on the calling thread.

#include "Kes/popup/KesIcon.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class KesIconHelper {
public:
    KesIconHelper() = delete;

    /// Outside data above these sizes is refused before it is decoded.
    static constexpr qsizetype kMaxSvgBytes = 1024 * 1024;
    static constexpr qsizetype kMaxPngBytes = 8 * 1024 * 1024;
    /// A PNG whose header claims more pixels than this is refused before its pixels are decoded.
    static constexpr qint64 kMaxPngPixels = 4096LL * 4096;
    /// An SVG whose document is wider or taller than this many times its other side is refused: at a
    /// height of 256 it would make an absurd bitmap.
    static constexpr double kMaxSvgAspect = 64;

    /// "symbol:folder.fill", made once per process.
    static KesIcon::Ptr defaultFolderIcon();
    /// The image as a premultiplied bitmap of one pixel per point (device-pixel ratio 1).
    static QImage bounceImage(const QImage &image);
    /// "image/svg+xml" rendered at height 256, "image/png" decoded; null for anything else, for data over
    /// the caps, and for data that does not decode.
    static QImage baseImageWithData(const QByteArray &data, const QString &mediaType);
    /// The PNG of the icon rendered at the height (above 0 and below 256, else 256) in the colour (invalid:
    /// black), with its pixel size; empty for an icon with nothing to draw. Callers check the status first.
    static QByteArray pngDataForIcon(const KesIcon &icon, double height, const QColor &color, QSize *outSize);
};
