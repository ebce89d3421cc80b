/*
 * Turns outside bytes or data URLs into bitmaps, with a null QImage as the answer to any refusal.
 * A data URL is split into media type and bytes, and the media type then picks the path: SVG text
 * goes to the SVG renderer, PNG to the capped raster reader. Callers without a media type enter
 * that raster reader directly and the content decides the format. Both paths check size before the
 * costly step and check the resulting bitmap again after it. No mutable state is shared between
 * calls.
 */
#include "Kes/popup/KesIconDecoding.h"

#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVSVG.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>

namespace {

const QString kSvgType = QStringLiteral("image/svg+xml");
const QString kPngType = QStringLiteral("image/png");

// Reads the header first: a claimed size over the cap is refused before any pixel is decoded.
QImage readCapped(const QByteArray &data, const char *format)
{
    if (data.isEmpty() || data.size() > KesIconDecoding::kMaxPngBytes)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // With a null format the reader detects the type from the content, so the list below is what
    // limits it.
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    // Only the common raster formats: the image plugins also read vector and rarer formats whose
    // parsers are not worth exposing to outside data (SVG goes through librsvg, never Qt's reader).
    static const QList<QByteArray> rasterFormats = {"png", "jpeg", "jpg", "gif", "bmp"};
    if (!rasterFormats.contains(reader.format()))
        return {};
    // A format that can't tell its size up front gives an invalid size and is refused. The product
    // is taken in 64 bits because 65536 x 65536 would overflow an int. Only the product counts:
    // 8192 x 2048 is exactly 16777216 and passes.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() ||
        static_cast<qint64>(size.width()) * size.height() > KesIconDecoding::kMaxPngPixels)
        return {};
    QImage image = reader.read();
    // A header that lied about its size is caught here too.
    if (image.isNull() ||
        static_cast<qint64>(image.width()) * image.height() > KesIconDecoding::kMaxPngPixels)
        return {};
    QImage baked = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    baked.setDevicePixelRatio(1);
    return baked;
}

} // namespace

QSizeF KesIconDecoding::declaredSvgSize(const QString &text)
{
    // Units other than plain numbers and px are taken at face value: this only guards the aspect ratio.
    static const QRegularExpression root(QStringLiteral("<svg\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = root.match(text);
    if (!m.hasMatch())
        return {};
    const QString tag = m.captured(0);
    static const QRegularExpression viewBox(QStringLiteral(
        "viewBox\\s*=\\s*[\"']\\s*[-+.\\deE]+[\\s,]+[-+.\\deE]+[\\s,]+([-+.\\deE]+)[\\s,]+([-+.\\deE]+)"));
    static const QRegularExpression width(
        QStringLiteral("\\swidth\\s*=\\s*[\"']\\s*([\\d.]+)\\s*(px)?[\"']"));
    static const QRegularExpression height(
        QStringLiteral("\\sheight\\s*=\\s*[\"']\\s*([\\d.]+)\\s*(px)?[\"']"));
    double w = 0;
    double h = 0;
    // The viewBox goes first as the fallback, then width and height each replace their own side. A
    // width of "100%" doesn't match the pattern, so the viewBox value stands.
    if (const auto vb = viewBox.match(tag); vb.hasMatch()) {
        w = vb.captured(1).toDouble();
        h = vb.captured(2).toDouble();
    }
    if (const auto wm = width.match(tag); wm.hasMatch())
        w = wm.captured(1).toDouble();
    if (const auto hm = height.match(tag); hm.hasMatch())
        h = hm.captured(1).toDouble();
    // Sides that were not found stay 0, so the caller must test both before dividing.
    return {w, h};
}

QImage KesIconDecoding::imageWithData(const QByteArray &data, const QString &mediaType)
{
    if (mediaType == kSvgType) {
        if (data.size() > kMaxSvgBytes)
            return {};
        const QString text = QString::fromUtf8(data);
        // 1000 x 10 gives 100 and is refused before rendering; 640 x 10 gives exactly 64 and
        // passes. With a side unknown, only the check after rendering applies.
        const QSizeF declared = declaredSvgSize(text);
        if (declared.width() > 0 && declared.height() > 0 &&
            std::max(declared.width() / declared.height(), declared.height() / declared.width()) >
                kMaxSvgAspect)
            return {};
        const QImage image = XVSVG::imageWithSVGString(text, kSvgHeight);
        // The declared size can hide in units the quick look does not read: the bitmap is checked too.
        if (image.isNull() || static_cast<qint64>(image.width()) * image.height() > kMaxPngPixels ||
            image.width() > image.height() * kMaxSvgAspect || image.height() > image.width() * kMaxSvgAspect)
            return {};
        return image;
    }
    if (mediaType == kPngType)
        return readCapped(data, "png");
    return {};
}

QImage KesIconDecoding::bitmapWithData(const QByteArray &data)
{
    return readCapped(data, nullptr);
}

std::optional<KesIconDecoding::DataUrl> KesIconDecoding::parseDataUrl(const QString &url)
{
    if (url.size() > kMaxDataUrlLength)
        return std::nullopt;
    // A further parameter, as in "data:image/png;charset=utf-8,x", makes the match fail. The
    // payload may contain line breaks and must not be empty.
    static const QRegularExpression pattern(
        QStringLiteral("^data:(?<mediatype>[^;,]+)?(;(?<encoding>base64))?,(?<payload>.+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = pattern.match(url);
    if (!m.hasMatch())
        return std::nullopt;
    DataUrl parsed;
    parsed.mediaType = m.captured(QStringLiteral("mediatype"));
    if (parsed.mediaType.isEmpty())
        return std::nullopt;
    const QString payload = m.captured(QStringLiteral("payload"));
    if (m.captured(QStringLiteral("encoding")) == QLatin1String("base64")) {
        const std::optional<QByteArray> decoded = XVDataEncoding::xv_dataWithBase64String(payload);
        if (!decoded)
            return std::nullopt;
        parsed.data = *decoded;
    } else {
        // Percent escapes stand for bytes, so the text becomes UTF-8 first: "%3Csvg" gives "<svg",
        // while a plus sign stays as it is.
        parsed.data = QByteArray::fromPercentEncoding(payload.toUtf8());
    }
    return parsed;
}

QImage KesIconDecoding::imageWithDataUrl(const QString &url)
{
    const std::optional<DataUrl> parsed = parseDataUrl(url);
    if (!parsed || (parsed->mediaType != kSvgType && parsed->mediaType != kPngType))
        return {};
    return imageWithData(parsed->data, parsed->mediaType);
}
