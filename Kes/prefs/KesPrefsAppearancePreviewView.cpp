/*
 * Draws a miniature popup bar and a highlighted sample word inside a rounded frame. A paint takes
 * the sizes from the popup configuration through currentGeometry(), hands them to
 * geometryForBounds(), which is plain arithmetic on its arguments, and then draws back to front:
 * word, shadow, bar, frame. barWidth() and drawBar() measure the same sample buttons with the same
 * end padding, so the two must change together or the buttons no longer fill the bar.
 */
#include "Kes/prefs/KesPrefsAppearancePreviewView.h"

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDrawing.h"

#include "Platform/notification/NotificationCenter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
// The bar keeps this far from the edge of the picture it faces, and from the left when too wide.
constexpr double kEdgeInsetPoints = 4;
constexpr double kWideBarLeftPoints = 10;
constexpr double kSampleFontPixels = 14;
constexpr double kBorderRadiusPoints = 8;
// A faint frame, as the window's own separators.
constexpr double kBorderAlpha = 0.2;
} // namespace

KesPrefsAppearancePreviewView::KesPrefsAppearancePreviewView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AppearancePreview"));
    setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Preview")));
    setMinimumWidth(150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The callback captures this, so the token has to be kept for the destructor to remove;
    // otherwise a later notification would call update() on a destroyed view.
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        KesPopupConfigDidChangeNotification, nullptr, [this](const platform::Notification &) { update(); });
}

KesPrefsAppearancePreviewView::~KesPrefsAppearancePreviewView()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

const QList<KesPrefsAppearancePreviewView::SampleButton> &KesPrefsAppearancePreviewView::fallbackButtons()
{
    // Each entry gives icon, title, highlighted and disabled, in that order. The list is built on
    // the first call, so the titles keep the language in force at that moment.
    static const QList<SampleButton> buttons{
        {KesIcon::icon(QStringLiteral("bundle:search")), {}, true, false},
        {nullptr, KesLocalizedStrings::text(QStringLiteral("Cut")), false, false},
        {nullptr, KesLocalizedStrings::text(QStringLiteral("Copy")), false, false},
        {nullptr, KesLocalizedStrings::text(QStringLiteral("Paste")), false, false},
        {KesIcon::icon(QStringLiteral("bundle:book")), {}, false, false},
    };
    return buttons;
}

QString KesPrefsAppearancePreviewView::sampleText()
{
    return KesLocalizedStrings::text(QStringLiteral("Example"));
}

QFont KesPrefsAppearancePreviewView::sampleFont()
{
    QFont font;
    // A fixed pixel size: the word does not grow with the popup size, only the bar beside it does.
    font.setPixelSize(int(kSampleFontPixels));
    return font;
}

double KesPrefsAppearancePreviewView::barWidth()
{
    const QList<SampleButton> &buttons = fallbackButtons();
    double width = 0;
    for (const SampleButton &button : buttons)
        width += KesPopupWindowButton::sizeForIcon(button.icon, button.title).width();
    // One padding for the left end and one for the right, matching what drawBar() adds to the
    // first and last segments. An empty list has no ends and gives 0.
    return width + (buttons.isEmpty() ? 0 : 2 * KesPopupConfig::segmentEndPadding());
}

KesPrefsAppearancePreviewView::Geometry
KesPrefsAppearancePreviewView::geometryForBounds(const QSizeF &bounds, double barWidth, double barHeight,
                                                 const QSizeF &textSize, bool under, double popupSize,
                                                 double pointerDistance)
{
    // Worked out with y growing upwards, as the popup's placement is, then turned to the view's top-left
    // origin at the end.
    const double B = bounds.height();
    const double W = barWidth;
    const double H = barHeight;
    const double tw = textSize.width();
    const double th = textSize.height();
    // With bounds 300 wide, a bar of 200 starts at 50. In bounds of 205 the same bar starts at 10,
    // ends at 210 and is cut off by the frame's clip.
    const double x = W < bounds.width() - kWideBarLeftPoints ? (bounds.width() - W) / 2 : kWideBarLeftPoints;
    // t runs from the word's far edge, over half its height, to 0.9 of the pointer distance beyond
    // its middle; the bar's near edge lies 3 * popupSize closer than that. With th 16, distance
    // 20, H 30 and size 1, t is 26 and total 53, so a view 100 high leaves a margin m of 23.5
    // above and below the pair.
    const double t = th * 0.5 + 0.9 * pointerDistance;
    const double total = t + H - 3 * popupSize;
    const double m = (B - total) * 0.5;
    double textY = 0;
    double barY = 0;
    double allowedBarY = 0;
    // Continuing those numbers for a bar under the word: textY is 60.5 and barY 23.5, so the bar's
    // top is at 53.5, 15 below the word's middle at 68.5.
    if (under) {
        textY = B - m - th;
        barY = m;
        allowedBarY = std::max(kEdgeInsetPoints, m);
    } else {
        textY = m;
        barY = B - m - H;
        // The mirror case limits the bar's top edge. When the view is too low even for the bar
        // with both insets, the inner max keeps the bar's bottom at 4 and lets its top run over.
        allowedBarY = std::min(B - m - H, std::max(B - H - kEdgeInsetPoints, kEdgeInsetPoints));
    }
    // m turns negative when the pair is taller than the view. At B 40 it is -6.5, so a bar under
    // the word moves from -6.5 up to 4. The word moves by the same 10.5, which keeps their
    // distance and lets the word, not the bar, leave the view.
    const double shift = allowedBarY - barY;
    const QRectF upBar(x, allowedBarY, W, H);
    const QRectF upText(x, textY + shift, tw, th);
    const auto flipped = [B](const QRectF &r) {
        // A rectangle's y is its lower edge before the flip and its upper edge after it: the bar
        // at 23.5, 30 high in a view of 100, ends up at 46.5.
        return QRectF(r.x(), B - r.y() - r.height(), r.width(), r.height());
    };
    return {flipped(upBar), flipped(upText)};
}

KesPrefsAppearancePreviewView::Geometry KesPrefsAppearancePreviewView::currentGeometry() const
{
    const QFontMetricsF metrics(sampleFont());
    // Measured with the very font and string that paintEvent() draws, so that the highlight fits
    // the word.
    const QSizeF textSize(metrics.horizontalAdvance(sampleText()), metrics.height());
    return geometryForBounds(size(), barWidth(), KesPopupConfig::barHeight(), textSize,
                             XVDefaults::defaults().boolForKey(QStringLiteral("PopupUnder")),
                             KesPopupConfig::popupSize(), KesPopupConfig::pointerDistance());
}

void KesPrefsAppearancePreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // setOpacity() replaces the current value instead of multiplying it, which is why the word's
    // fading below spells out 0.9 * 0.8.
    painter.setOpacity(0.9);
    const Geometry geometry = currentGeometry();
    const QPainterPath border = XVDrawing::squircleWithFrame(QRectF(rect()), kBorderRadiusPoints);
    const QPainterPath barPath = KesPopupWindowBackgroundView::maskPathForBounds(geometry.barRect);

    painter.save();
    painter.setClipPath(border);
    // The word as the user sees it selected, a little faded, then the bar's shadow over it.
    painter.save();
    painter.setOpacity(0.9 * 0.8);
    painter.fillRect(geometry.textRect, palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.setFont(sampleFont());
    painter.drawText(geometry.textRect, Qt::AlignLeft | Qt::AlignVCenter, sampleText());
    painter.restore();
    // Six translucent shapes, largest first, each grown by its ring number and moved down by 3.
    // Ring 6 reaches 3 above the bar and 9 below it. All six overlap close to the bar and only one
    // covers the rim, which gives the soft falloff.
    for (int ring = 6; ring >= 1; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 8));
        painter.drawPath(KesPopupWindowBackgroundView::maskPathForBounds(
            geometry.barRect.adjusted(-ring, -ring + 3, ring, ring + 3)));
    }
    painter.restore();

    painter.save();
    // The restore above dropped the clip, so it is set again to cut a bar that is too wide at the
    // rounded frame.
    painter.setClipPath(border);
    drawBar(painter, geometry.barRect, barPath);
    painter.restore();

    // The frame comes last so that the bar cannot cover it. Its alpha replaces the fainter one
    // that separator() applied.
    QColor separator = KesPrefsColors::separator(this);
    separator.setAlphaF(kBorderAlpha);
    painter.setPen(QPen(separator, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

void KesPrefsAppearancePreviewView::drawBar(QPainter &painter, const QRectF &barRect,
                                            const QPainterPath &barPath) const
{
    // The bar's own style picks the fill, while the system's appearance picks the outline further
    // down; a light bar on a dark system therefore gets the dark system's outline.
    const bool light = KesPopupConfig::lightMode();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(light ? QColor::fromRgbF(0.95f, 0.96f, 0.97f, 0.9f)
                           : QColor::fromRgbF(0.15f, 0.15f, 0.17f, 0.9f));
    painter.drawPath(barPath);

    const QList<SampleButton> &buttons = fallbackButtons();
    const double padding = KesPopupConfig::segmentEndPadding();
    double x = barRect.x();
    for (int i = 0; i < buttons.size(); ++i) {
        const SampleButton &button = buttons[i];
        const QSizeF natural = KesPopupWindowButton::sizeForIcon(button.icon, button.title);
        const bool first = i == 0;
        const bool last = i == buttons.size() - 1;
        // The end segments are wider by the padding, and the same amount goes to drawBounds() as
        // the margin on that side. A first button 30 wide with padding 4 takes 34, and the next
        // one starts there. A single button would be both first and last and get both.
        const double width = natural.width() + (first ? padding : 0) + (last ? padding : 0);
        const QRectF segment(x, barRect.y(), width, natural.height());
        KesPopupWindowButton::drawBounds(painter, segment, barPath, QPointF(), button.disabled,
                                         button.highlighted, false, button.icon, QColor(), button.title, 1,
                                         QMarginsF(first ? padding : 0, 0, last ? padding : 0, 0), false);
        x += width;
    }

    // On a dark system two lines are stroked along one path. The 2 wide light line goes first and
    // the 1 wide dark line over its middle, leaving half a unit of light on either side. Otherwise
    // inner stays empty and a single line contrasts with the bar's fill.
    QColor outer;
    std::optional<QColor> inner;
    if (KesPopupConfig::systemDark()) {
        outer = QColor::fromRgbF(0, 0, 0, 0.5f);
        inner = QColor::fromRgbF(1, 1, 1, 0.3f);
    } else {
        outer = light ? QColor::fromRgbF(0, 0, 0, 0.2f) : QColor::fromRgbF(1, 1, 1, 0.2f);
    }
    painter.setBrush(Qt::NoBrush);
    if (inner) {
        painter.setPen(QPen(*inner, 2));
        painter.drawPath(barPath);
    }
    painter.setPen(QPen(outer, 1));
    painter.drawPath(barPath);
    painter.restore();
}
