// The class methods of KesPopupWindowButton that measure and draw buttons. Vertical offsets of the popup
// configuration are measured up from the bottom edge of the bounds; they are turned into Qt's top-down
// coordinates where an item is placed, after rounding, so that icons and text land on whole points.

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVDrawing.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMenuItemSidePadding = 8;
constexpr double kMenuItemIconGap = 7;
constexpr double kMenuItemChevronPadding = 14;
constexpr double kMenuItemMinimumWidth = 140;
constexpr double kNavigationMinimumLineWidth = 1.5;
constexpr double kMinimumHighlightRadius = 4;
constexpr double kPageIndicatorAlphaFactor = 0.68;

// The top (in Qt coordinates) of an item of the height whose bottom edge lies offsetUp above the bottom
// edge of the bounds.
double topForBottomOffset(const QRectF &bounds, double offsetUp, double height)
{
    return bounds.bottom() - offsetUp - height;
}

// The scale of the device the painter really paints on (an image rendered for a screen of ratio 2, or
// the window's backing store).
double deviceScale(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QPaintDevice *device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? std::max(1.0, device->devicePixelRatio()) : 1.0;
}

// The icon rendered at the device's scale into the rectangle, faded by the colour's alpha.
void drawIconImage(QPainter &painter, const KesIcon &icon, const QRectF &target, double height,
                   const QColor &color, bool forceFit)
{
    const double scale = deviceScale(painter);
    QImage image = icon.imageWithHeight(height * scale, color, false, forceFit);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(scale);
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(target, image);
    painter.restore();
}

double textWidth(const QString &text, const QFont &font)
{
    return text.isEmpty() ? 0.0 : QFontMetricsF(font).horizontalAdvance(text);
}

double lineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

// The title on one line whose line box has its bottom edge lineBottom (Qt coordinates).
void drawTitle(QPainter &painter, const QString &title, double x, double lineBottom,
               const KesTextAttributes &attributes)
{
    if (title.isEmpty())
        return;
    painter.save();
    painter.setFont(attributes.font);
    painter.setPen(attributes.foregroundColor);
    painter.drawText(QPointF(x, lineBottom - QFontMetricsF(attributes.font).descent()), title);
    painter.restore();
}

void clipToBoundary(QPainter &painter, const QPainterPath &boundaryPath, const QPointF &boundaryPathTx)
{
    if (!boundaryPath.isEmpty())
        painter.setClipPath(boundaryPath.translated(-boundaryPathTx), Qt::IntersectClip);
}

bool hasDrawableImage(const KesIcon::Ptr &icon)
{
    return icon && icon->hasDrawableImage();
}

} // namespace

// Drawing
// ------------------------------------------------------------------------------------------------------

void KesPopupWindowButton::drawBounds(QPainter &painter, const QRectF &bounds,
                                      const QPainterPath &boundaryPath, const QPointF &boundaryPathTx,
                                      bool disabled, bool highlighted, bool submenuOpen,
                                      const KesIcon::Ptr &icon, const QColor &itemColor, const QString &title,
                                      qint32 presentationMode, const QMarginsF &contentInsets,
                                      bool showsSubmenuIndicator)
{
    painter.save();
    clipToBoundary(painter, boundaryPath, boundaryPathTx);

    if (highlighted || submenuOpen) {
        const double m = KesPopupConfig::highlightInset();
        const double left = contentInsets.left() > 0 ? m : m / 2;
        const double right = contentInsets.right() > 0 ? m : m / 2;
        fillHighlightRect(
            painter,
            QRectF(bounds.x() + left, bounds.y() + m, bounds.width() - left - right, bounds.height() - 2 * m),
            highlighted ? KesPopupConfig::highlightBackgroundColor() : submenuOpenBackgroundColor());
    }

    const QColor foreground = foregroundColorForHighlighted(highlighted, disabled);
    const bool colored = itemColor.isValid() && !disabled && !highlighted;
    const QColor textColor = colored ? itemColor : foreground;
    const QColor iconColor = colored && icon && icon->mask() ? itemColor : foreground;
    const KesTextAttributes attributes = textAttributesWithForegroundColor(textColor);

    const bool indicator = showsSubmenuIndicator && drawsSubmenuIndicatorChevron();
    const QSizeF chevron = indicatorChevronSizeForDirection(DirectionDown);
    const double x0 = bounds.x() + contentInsets.left();
    double w = bounds.width() - contentInsets.left() - contentInsets.right();
    if (indicator)
        w -= indicatorChevronGap() + chevron.width();
    const double cx = x0 + w / 2;
    const double ih0 = KesPopupConfig::imageHeight();
    const QPointF imageOffset = KesPopupConfig::imageOffset();
    const QPointF textPosition = KesPopupConfig::textPosition();
    const double textBottom = bounds.bottom() - textPosition.y();

    const bool withIcon = shouldDrawIcon(icon, title, presentationMode);
    const bool withTitle = shouldDrawTitle(title, icon, presentationMode);
    double end = cx;
    if (withIcon) {
        const QSizeF size = icon->sizeForHeight(ih0, false);
        const double tw = withTitle ? textWidth(title, attributes.font) : 0;
        const double gap = withTitle ? iconTextGapForIconHeight(size.height()) : 0;
        const double x = std::round(withTitle ? cx - (size.width() + gap + tw) / 2 : cx - size.width() / 2);
        const double top = topForBottomOffset(bounds, std::round(imageOffset.y()), size.height());
        drawIconImage(painter, *icon, QRectF(x, top, size.width(), size.height()), ih0, iconColor, false);
        end = x + size.width();
        if (withTitle) {
            const double titleX = std::round(x + size.width() + gap);
            drawTitle(painter, title, titleX, textBottom, attributes);
            end = titleX + tw;
        }
    } else if (withTitle) {
        const double x = bounds.x() + contentInsets.left() + textPosition.x();
        drawTitle(painter, title, x, textBottom, attributes);
        end = x + textWidth(title, attributes.font);
    }

    if (indicator) {
        const double x = std::round(end + indicatorChevronGap());
        const double top = topForBottomOffset(bounds, std::round(bounds.height() / 2 - chevron.height() / 2),
                                              chevron.height());
        drawIndicatorChevronInRect(painter, QRectF(QPointF(x, top), chevron), DirectionDown, textColor);
    }
    painter.restore();
}

void KesPopupWindowButton::drawMenuItemBounds(QPainter &painter, const QRectF &bounds, bool disabled,
                                              bool highlighted, bool submenuOpen, const KesIcon::Ptr &icon,
                                              bool iconColumn, double trailingInset, const QColor &itemColor,
                                              const QString &title, bool showsSubmenuIndicator)
{
    painter.save();
    const double inset = KesPopupConfig::highlightInset();
    const QRectF r = bounds.adjusted(inset, 0, -inset, 0);
    if (highlighted || submenuOpen)
        fillHighlightRect(painter, r,
                          highlighted ? KesPopupConfig::highlightBackgroundColor()
                                      : submenuOpenBackgroundColor());

    const QColor foreground = foregroundColorForHighlighted(highlighted, disabled);
    const bool colored = itemColor.isValid() && !disabled && !highlighted;
    const QColor textColor = colored ? itemColor : foreground;
    const QColor iconColor = colored && icon && icon->mask() ? itemColor : foreground;
    const KesTextAttributes attributes = textAttributesWithForegroundColor(textColor);

    const double x0 = r.x() + kMenuItemSidePadding;
    const double midUp = bounds.height() / 2;
    const double ih0 = menuItemIconHeight();
    if (iconColumn && hasDrawableImage(icon)) {
        const QSizeF size = icon->sizeForHeight(ih0, true);
        const double x = std::round(x0 + (ih0 - size.width()) / 2);
        const double top = topForBottomOffset(bounds, std::round(midUp - size.height() / 2), size.height());
        drawIconImage(painter, *icon, QRectF(x, top, size.width(), size.height()), ih0, iconColor, true);
    }
    // The column is kept for rows without an icon, so titles line up.
    const double titleX = std::round(x0 + (iconColumn ? ih0 + kMenuItemIconGap : 0));
    const double titleBottom = bounds.bottom() - std::round(midUp - lineHeight(attributes.font) / 2);
    drawTitle(painter, title, titleX, titleBottom, attributes);

    if (showsSubmenuIndicator) {
        const QSizeF chevron = menuItemChevronSize();
        const double x =
            std::round(r.x() + r.width() - trailingInset - kMenuItemSidePadding - chevron.width());
        const double top =
            topForBottomOffset(bounds, std::round(midUp - chevron.height() / 2), chevron.height());
        drawIndicatorChevronInRect(painter, QRectF(QPointF(x, top), chevron), DirectionRight, textColor);
    }
    painter.restore();
}

void KesPopupWindowButton::drawNavigationBounds(QPainter &painter, const QRectF &bounds,
                                                const QPainterPath &boundaryPath,
                                                const QPointF &boundaryPathTx, bool disabled,
                                                bool highlighted, qint64 role,
                                                const QString &pageIndicatorTitle, bool leftmost,
                                                bool rightmost)
{
    painter.save();
    clipToBoundary(painter, boundaryPath, boundaryPathTx);
    const double t = KesPopupConfig::highlightInset();
    const double left = leftmost ? t : t / 2;
    const double right = rightmost ? t : t / 2;
    const QRectF box(bounds.x() + left, bounds.y() + t, bounds.width() - left - right,
                     bounds.height() - 2 * t);
    if (highlighted)
        fillHighlightRect(painter, box, KesPopupConfig::highlightBackgroundColor());

    const QColor color = foregroundColorForHighlighted(highlighted, disabled);
    const int direction = role == RoleMore ? DirectionRight : DirectionUp;
    const QSizeF chevron =
        chevronSizeForTipDepth(navigationChevronTipDepthForHeight(bounds.height()), direction);
    double chevronX = std::round(box.center().x() - chevron.width() / 2);
    if (role == RoleMore && !pageIndicatorTitle.isEmpty()) {
        const KesTextAttributes attributes = pageIndicatorTextAttributesWithForegroundColor(color);
        const double tw = textWidth(pageIndicatorTitle, attributes.font);
        const double th = lineHeight(attributes.font);
        const double titleX =
            std::round(box.center().x() - (pageIndicatorChevronGap() + tw + chevron.width()) / 2);
        drawTitle(painter, pageIndicatorTitle, titleX,
                  bounds.bottom() - std::round(bounds.height() / 2 - th / 2), attributes);
        chevronX = std::round(titleX + tw + pageIndicatorChevronGap());
    }
    const double lineWidth =
        std::max(std::round(std::max(chevron.width(), chevron.height()) * 0.13 * 4) * 0.25,
                 kNavigationMinimumLineWidth);
    const double top =
        topForBottomOffset(bounds, std::round(bounds.height() / 2 - chevron.height() / 2), chevron.height());
    drawChevronInRect(painter, QRectF(QPointF(chevronX, top), chevron), direction, lineWidth, color);
    painter.restore();
}

void KesPopupWindowButton::drawChevronInRect(QPainter &painter, const QRectF &rect, int direction,
                                             double lineWidth, const QColor &color)
{
    QPainterPath path;
    switch (direction) {
    case DirectionDown:
        path.moveTo(rect.topLeft());
        path.lineTo(rect.center().x(), rect.bottom());
        path.lineTo(rect.topRight());
        break;
    case DirectionUp:
        path.moveTo(rect.bottomLeft());
        path.lineTo(rect.center().x(), rect.top());
        path.lineTo(rect.bottomRight());
        break;
    case DirectionRight:
        path.moveTo(rect.topLeft());
        path.lineTo(rect.right(), rect.center().y());
        path.lineTo(rect.bottomLeft());
        break;
    default:
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

void KesPopupWindowButton::drawIndicatorChevronInRect(QPainter &painter, const QRectF &rect, int direction,
                                                      const QColor &color)
{
    drawChevronInRect(painter, rect, direction, indicatorChevronLineWidth(), color);
}

void KesPopupWindowButton::fillHighlightRect(QPainter &painter, const QRectF &rect, const QColor &color)
{
    const double m = KesPopupConfig::highlightInset();
    if (m > 0) {
        const double radius = std::max(KesPopupConfig::cornerRadius() - m, kMinimumHighlightRadius);
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, color);
        painter.restore();
    } else {
        painter.fillRect(rect, color);
    }
}

// Deciding -------------------------------------------------------------------------------------------------

bool KesPopupWindowButton::shouldDrawIcon(const KesIcon::Ptr &icon, const QString &, qint32 presentationMode)
{
    return presentationMode != ModeText && hasDrawableImage(icon);
}

bool KesPopupWindowButton::shouldDrawTitle(const QString &title, const KesIcon::Ptr &icon,
                                           qint32 presentationMode)
{
    if (title.isEmpty())
        return false;
    return presentationMode != ModeIcon || !hasDrawableImage(icon);
}

bool KesPopupWindowButton::actionTitleIsDistinctFromLayoutName(const QString &actionTitle,
                                                               const QString &layoutName)
{
    return !actionTitle.isEmpty() && !layoutName.isEmpty() && actionTitle != layoutName;
}

QString KesPopupWindowButton::resolvedTipForTitle(const QString &title, const KesIcon::Ptr &icon,
                                                  qint32 presentationMode, const QString &layoutName,
                                                  const QString &actionTitle)
{
    const bool titleDrawn = shouldDrawTitle(title, icon, presentationMode);
    if (!layoutName.isEmpty()) {
        if (!titleDrawn && actionTitleIsDistinctFromLayoutName(actionTitle, layoutName))
            return platform::format(QCoreApplication::translate("KesPopupWindowButton", "%1$@: %2$@"),
                                    layoutName, actionTitle);
        return layoutName;
    }
    if (titleDrawn || title.isEmpty())
        return QString();
    return title;
}

// Colours
// --------------------------------------------------------------------------------------------------------

QColor KesPopupWindowButton::foregroundColorForHighlighted(bool highlighted, bool disabled)
{
    if (disabled)
        return KesPopupConfig::disabledForegroundColor();
    if (highlighted)
        return KesPopupConfig::highlightForegroundColor();
    return KesPopupConfig::foregroundColor();
}

QColor KesPopupWindowButton::submenuOpenBackgroundColor()
{
    return KesPopupConfig::submenuOpenBackgroundColor();
}

KesTextAttributes KesPopupWindowButton::textAttributesWithForegroundColor(const QColor &color)
{
    KesTextAttributes attributes = KesPopupConfig::textAttributes();
    attributes.foregroundColor = color;
    return attributes;
}

QColor KesPopupWindowButton::pageIndicatorForegroundColorForForegroundColor(const QColor &color)
{
    QColor faded = color;
    faded.setAlphaF(static_cast<float>(color.alphaF() * kPageIndicatorAlphaFactor));
    return faded;
}

KesTextAttributes KesPopupWindowButton::pageIndicatorTextAttributesWithForegroundColor(const QColor &color)
{
    KesTextAttributes attributes =
        textAttributesWithForegroundColor(pageIndicatorForegroundColorForForegroundColor(color));
    attributes.font = XVDrawing::monospacedDigitSystemFontOfSize(KesPopupConfig::fontSize(), QFont::Medium);
    return attributes;
}

// Measuring
// -------------------------------------------------------------------------------------------------------

QSizeF KesPopupWindowButton::sizeForIcon(const KesIcon::Ptr &icon, const QString &title)
{
    return sizeForIcon(icon, title, ModeIcon);
}

QSizeF KesPopupWindowButton::sizeForIcon(const KesIcon::Ptr &icon, const QString &title,
                                         qint32 presentationMode)
{
    const double h = KesPopupConfig::buttonHeight();
    const bool withIcon = shouldDrawIcon(icon, title, presentationMode);
    const bool withTitle = shouldDrawTitle(title, icon, presentationMode);
    const QPointF imageOffset = KesPopupConfig::imageOffset();
    const QPointF textPosition = KesPopupConfig::textPosition();
    const QSizeF iconSize = withIcon ? icon->sizeForHeight(KesPopupConfig::imageHeight(), false) : QSizeF();
    const double tw =
        withTitle
            ? textWidth(title, textAttributesWithForegroundColor(KesPopupConfig::foregroundColor()).font)
            : 0;
    double width = 0;
    if (withIcon && withTitle)
        width = std::floor(imageOffset.x() + iconSize.width() + iconTextGapForIconHeight(iconSize.height()) +
                           tw + textPosition.x());
    else if (withIcon)
        width = std::floor(2 * imageOffset.x() + iconSize.width());
    else if (withTitle)
        width = std::floor(2 * textPosition.x() + tw);
    return {width, h};
}

QSizeF KesPopupWindowButton::sizeForIcon(const KesIcon::Ptr &icon, const QString &title,
                                         qint32 presentationMode, bool showsSubmenuIndicator)
{
    QSizeF size = sizeForIcon(icon, title, presentationMode);
    if (showsSubmenuIndicator && drawsSubmenuIndicatorChevron())
        size.rwidth() += indicatorChevronGap() + indicatorChevronSizeForDirection(DirectionDown).width();
    return size;
}

QSizeF
KesPopupWindowButton::sizeForOverflowContinuationWithPageIndicatorTitle(const QString &pageIndicatorTitle)
{
    const double h = KesPopupConfig::buttonHeight();
    if (pageIndicatorTitle.isEmpty())
        return {h, h};
    const double chevronWidth =
        chevronSizeForTipDepth(navigationChevronTipDepthForHeight(h), DirectionRight).width();
    const double width = std::ceil(2 * KesPopupConfig::textPosition().x() + pageIndicatorChevronGap() +
                                   pageIndicatorSizeForTitle(pageIndicatorTitle).width() + chevronWidth);
    return {std::max(width, h), h};
}

QSizeF KesPopupWindowButton::menuItemSizeForTitle(const QString &title, bool iconColumn,
                                                  bool showsSubmenuIndicator)
{
    const QFont font = textAttributesWithForegroundColor(KesPopupConfig::foregroundColor()).font;
    double width =
        std::ceil(textWidth(title, font)) + 2 * (KesPopupConfig::highlightInset() + kMenuItemSidePadding);
    if (iconColumn)
        width += menuItemIconHeight() + kMenuItemIconGap;
    if (showsSubmenuIndicator)
        width += menuItemChevronSize().width() + kMenuItemChevronPadding;
    return {std::max(std::ceil(width), kMenuItemMinimumWidth), menuItemHeight()};
}

QSizeF KesPopupWindowButton::pageIndicatorSizeForTitle(const QString &title)
{
    const QFont font = pageIndicatorTextAttributesWithForegroundColor(KesPopupConfig::foregroundColor()).font;
    return {textWidth(title, font), lineHeight(font)};
}

// Metrics
// ----------------------------------------------------------------------------------------------------------

QSizeF KesPopupWindowButton::indicatorChevronSizeForDirection(int direction)
{
    const double h = KesPopupConfig::buttonHeight();
    const double depth = std::max(std::round(2 * 0.1 * h) * 0.5, 2.5);
    return chevronSizeForTipDepth(depth, direction);
}

double KesPopupWindowButton::indicatorChevronLineWidth()
{
    return std::max(std::round(KesPopupConfig::buttonHeight() * 0.032 * 4) * 0.25, 1.0);
}

double KesPopupWindowButton::indicatorChevronGap()
{
    return std::round(KesPopupConfig::buttonHeight() * 0.1);
}

QSizeF KesPopupWindowButton::chevronSizeForTipDepth(double tipDepth, int direction)
{
    switch (direction) {
    case DirectionDown:
    case DirectionUp:
        return {std::ceil(2 * tipDepth), tipDepth};
    case DirectionRight:
        return {tipDepth, std::ceil(2 * tipDepth)};
    default:
        return {tipDepth, tipDepth};
    }
}

double KesPopupWindowButton::chevronTipDepthForHeight(double height, double openSpanFactor,
                                                      double minimumTipDepth)
{
    return std::max(std::floor(height * openSpanFactor * 0.5), minimumTipDepth);
}

double KesPopupWindowButton::navigationChevronTipDepthForHeight(double height)
{
    return chevronTipDepthForHeight(height, 0.42, 4);
}

double KesPopupWindowButton::pageIndicatorChevronGap()
{
    return std::round(KesPopupConfig::barHeight() * 0.17);
}

double KesPopupWindowButton::iconTextGapForIconHeight(double iconHeight)
{
    return std::round(iconHeight * 0.18);
}

double KesPopupWindowButton::menuItemHeight()
{
    return KesPopupConfig::buttonHeight() - 2 * KesPopupConfig::highlightInset();
}

double KesPopupWindowButton::menuItemIconHeight()
{
    return KesPopupConfig::imageHeight();
}

QSizeF KesPopupWindowButton::menuItemChevronSize()
{
    return indicatorChevronSizeForDirection(DirectionRight);
}

bool KesPopupWindowButton::drawsSubmenuIndicatorChevron()
{
    return KesPopupConfig::submenuIndicatorStyle() != QLatin1String("none");
}
