/*
 * Checks that a payload holds one to three characters, works out whether it is a single emoji, and
 * leaves the drawing to a provider block. The block holds copies of the values and calls a static
 * method, so it does not depend on the icon object.
 */
#include "Kes/popup/KesTextIcon.h"

#include "Kes/popup/KesIconHelper.h"
#include "Kes/runtime/KesJSHelper.h"
#include "XVKit/XVStringTransform.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr int kCanvas = 256;

QFont textFont(double pointSize, bool monospaced, bool emoji)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                            : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The emoji family comes first; the system font stays behind it as a fallback.
    if (emoji)
        font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    font.setWeight(QFont::Medium);
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace

QStringList KesTextIcon::prefixes() const
{
    return {QStringLiteral("text")};
}

QImage KesTextIcon::imageWithText(const QString &text, qsizetype count, bool monospaced, bool emoji)
{
    QImage canvas(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    double size = 230;
    // Text is measured at 10 points in upper case, so "ab" and "AB" get the same size. A probe 20
    // wide and 15 high gives min(9.5 × 256 / 20, 12 × 256 / 15) = min(121.6, 204.8) = 121.6
    // points.
    if (!emoji) {
        const QFontMetricsF small(textFont(10, monospaced, false), &canvas);
        const QSizeF measured = small.size(Qt::TextSingleLine, text.toUpper());
        // Without an extent there is nothing to divide by, and the canvas stays transparent.
        if (measured.width() <= 0 || measured.height() <= 0)
            return canvas;
        size = std::min(9.5 * kCanvas / measured.width(), 12 * kCanvas / measured.height());
    }
    const QFont font = textFont(size, monospaced, emoji);
    const QFontMetricsF metrics(font, &canvas);
    const QSizeF measured = metrics.size(Qt::TextSingleLine, text);
    QRectF rect((kCanvas - measured.width()) / 2, (kCanvas - measured.height()) / 2, measured.width(),
                measured.height());
    if (!emoji) {
        // On the 256 canvas this lifts one character by 6.4, two by about 5.6 and three by about
        // 4.4.
        const double raise = count == 1 ? 0.025 : count == 2 ? 0.022 : 0.017;
        rect.translate(0, -kCanvas * raise); // raised: y grows downwards here
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    return canvas;
}

void KesTextIcon::updateWithPrefixPayload(const QString &, const QString &payload)
{
    const qsizetype count = XVStringTransform::characterCount(payload);
    if (count < 1 || count > 3) {
        failWithErrorCode(KesIconErrorInvalidSpecifier);
        return;
    }
    const bool emoji = KesJSHelper::callBoolFunction(QStringLiteral("isSingleEmoji"),
                                                     QStringLiteral("@harrowind/tamber"), {payload});
    const bool mono = monospaced();
    if (emoji)
        setIntrinsicColor(true);
    setBaseImageFromProvider([payload, count, mono, emoji] {
        return KesIconHelper::bounceImage(imageWithText(payload, count, mono, emoji));
    });
}
