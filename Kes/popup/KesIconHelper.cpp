#include "Kes/popup/KesIconHelper.h"

#include "XVKit/XVSVG.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>

namespace {

// The document's own size, as far as a quick look at the root element's width, height and viewBox tells.
// Units other than plain numbers and px are taken at face value: this only guards the aspect ratio.
QSizeF declaredSvgSize(const QString &text)
{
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
    if (const auto vb = viewBox.match(tag); vb.hasMatch()) {
        w = vb.captured(1).toDouble();
        h = vb.captured(2).toDouble();
    }
    if (const auto wm = width.match(tag); wm.hasMatch())
        w = wm.captured(1).toDouble();
    if (const auto hm = height.match(tag); hm.hasMatch())
        h = hm.captured(1).toDouble();
    return {w, h};
}

} // namespace

KesIcon::Ptr KesIconHelper::defaultFolderIcon()
{
    static const KesIcon::Ptr icon = KesIcon::icon(QStringLiteral("symbol:folder.fill"));
    return icon;
}

QImage KesIconHelper::bounceImage(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage baked = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    baked.setDevicePixelRatio(1);
    return baked;
}

QImage KesIconHelper::baseImageWithData(const QByteArray &data, const QString &mediaType)
{
    if (mediaType == QLatin1String("image/svg+xml")) {
        if (data.size() > kMaxSvgBytes)
            return {};
        const QString text = QString::fromUtf8(data);
        const QSizeF declared = declaredSvgSize(text);
        if (declared.width() > 0 && declared.height() > 0 &&
            std::max(declared.width() / declared.height(), declared.height() / declared.width()) >
                kMaxSvgAspect)
            return {};
        return XVSVG::imageWithSVGString(text, KesIcon::kDefaultHeight);
    }
    if (mediaType == QLatin1String("image/png")) {
        if (data.size() > kMaxPngBytes)
            return {};
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        const QSize size = reader.size();
        if (!size.isValid() || static_cast<qint64>(size.width()) * size.height() > kMaxPngPixels)
            return {};
        QImage image = reader.read();
        return image.isNull() ? QImage() : bounceImage(image);
    }
    return {};
}

QByteArray KesIconHelper::pngDataForIcon(const KesIcon &icon, double height, const QColor &color,
                                         QSize *outSize)
{
    const double h = height > 0 && height < KesIcon::kDefaultHeight ? height : KesIcon::kDefaultHeight;
    const QImage image =
        bounceImage(icon.imageWithHeight(h, color.isValid() ? color : Qt::black, false, false));
    if (image.isNull())
        return {};
    if (outSize)
        *outSize = image.size();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}
