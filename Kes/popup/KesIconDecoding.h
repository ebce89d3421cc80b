#pragma once

// Outside image data (SVG and PNG from extensions, data URLs, fetched icons, package files) turned into
// base images, with caps on size and pixels checked before anything is decoded. Needs nothing of the icon
// object or the script engine, so the fuzz target links it alone; callable from any thread.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

class KesIconDecoding {
public:
    KesIconDecoding() = delete;

    /// The height SVG base images are rendered at.
    static constexpr double kSvgHeight = 256;
    /// Outside data above these sizes is refused before it is decoded.
    static constexpr qsizetype kMaxSvgBytes = 1024 * 1024;
    static constexpr qsizetype kMaxPngBytes = 8 * 1024 * 1024;
    /// A bitmap whose header claims more pixels than this is refused before its pixels are decoded.
    static constexpr qint64 kMaxPngPixels = 4096LL * 4096;
    /// An SVG whose document is wider or taller than this many times its other side is refused: at a
    /// height of 256 it would make an absurd bitmap.
    static constexpr double kMaxSvgAspect = 64;
    /// A data URL longer than this is refused before it is matched (base64 grows data by a third).
    static constexpr qsizetype kMaxDataUrlLength = kMaxPngBytes * 4 / 3 + 256;

    struct DataUrl {
        QString mediaType;
        QByteArray data;
    };

    /// "image/svg+xml" rendered at height 256, "image/png" decoded to a premultiplied bitmap; null for any
    /// other media type, for data over the caps and for data that does not decode.
    static QImage imageWithData(const QByteArray &data, const QString &mediaType);
    /// A bitmap in PNG, JPEG, GIF or BMP, under the PNG caps; null otherwise.
    static QImage bitmapWithData(const QByteArray &data);
    /// "data:[<media type>][;base64],<payload>" split and decoded (base64 leniently, otherwise percent
    /// escapes removed, the text kept as it is when that fails); none when it does not match, has no
    /// media type or is too long.
    static std::optional<DataUrl> parseDataUrl(const QString &url);
    /// The image of a data URL of media type image/svg+xml or image/png; null otherwise.
    static QImage imageWithDataUrl(const QString &url);
    /// The document's own size as far as the root element's width, height and viewBox tell; empty when
    /// the text has no svg element.
    static QSizeF declaredSvgSize(const QString &text);
};
