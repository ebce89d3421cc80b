/*
 * Turns one row model into a finished description of the row: image, styled title, caption or
 * line, colours and spoken label, with no painting to the screen. presentationForItem drives the
 * work and takes the image, tooltip and spoken label from the static helpers, which depend only on
 * their arguments and the palette. Emphasis is decided by the caller and swaps the ordinary text
 * colours for the palette's highlighted text. Separators take a path of their own: they get no
 * icon, name or subtitle, but either a line or a caption.
 */
#include "Kes/actionspane/KesListCellPresentation.h"

#include "Kes/actions/core/KesActionColor.h"
#include "Kes/actionspane/KesPrefsItemNames.h"
#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/popup/KesIcon.h"
#include "Kes/popup/KesIconHelper.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "XVKit/XVStringUtils.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace {

// Without a widget the application palette stands in, so callers may pass null.
QPalette paletteOf(const QWidget *widget)
{
    return widget ? widget->palette() : QApplication::palette();
}

/// A mask icon takes only its tint's hue; a translucent colour such as the secondary label's also
/// needs its alpha, or the icon shows in the full label colour.
QImage withAlphaOf(const QColor &color, const QImage &image)
{
    if (image.isNull() || color.alpha() == 255)
        return image;
    // Redrawn into a transparent image rather than changed in place. The pixel ratio is copied
    // before painting because the painter works in logical units: a 32 pixel image with ratio 2
    // has to cover 16 units, not 32.
    QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
    faded.setDevicePixelRatio(image.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(color.alphaF());
    painter.drawImage(QPointF(0, 0), image);
    return faded;
}

} // namespace

QString KesListCellPresentation::toolTipForIcon(const KesIcon *icon)
{
    // A null icon is accepted and gives no tooltip, as does one whose status is anything but
    // Failed.
    if (!icon || icon->status() != KesIconStatus::Failed)
        return QString();
    const QString message = KesIconErrorMessage(icon->errorCode());
    const QString specifier = icon->specifier().value_or(QString());
    if (specifier.isEmpty())
        return message;
    // Both values go into one arg call, so a "%1" or "%2" inside the error message is left as text
    // and not filled with the specifier.
    return QStringLiteral("%1 [%2]").arg(message, XVTruncateString(specifier, kIconToolTipSpecifierLength));
}

QString KesListCellPresentation::accessibilityLabelForItem(const KesPrefsItemInfo &item)
{
    // The insertion point counts only on separators; for other kinds it is forced to 0, which
    // leads to the plain name below.
    const qint32 insertionPoint =
        item.kind() == KesLayoutItemKindValue(KesLayoutItemKind::Separator) ? item.insertionPoint() : 0;
    // The name replaces the placeholder after the lookup, so a translation may put it anywhere in
    // the sentence.
    if (insertionPoint == 1)
        return KesLocalizedStrings::text(QStringLiteral("%@, new actions inserted above"))
            .replace(QStringLiteral("%@"), item.displayName());
    if (insertionPoint == 2)
        return KesLocalizedStrings::text(QStringLiteral("%@, new actions inserted below"))
            .replace(QStringLiteral("%@"), item.displayName());
    return item.displayName();
}

QImage KesListCellPresentation::imageForItem(const KesPrefsItemInfo &item, const QWidget *widget,
                                             bool emphasized)
{
    const QPalette palette = paletteOf(widget);
    const QColor selected = palette.color(QPalette::HighlightedText);
    const QColor label = emphasized ? selected : palette.color(QPalette::Text);
    const QColor secondary = emphasized ? selected : KesPrefsColors::secondaryLabel(widget);
    const double size = KesPrefsMetrics::iconSize;
    if (item.kind() == KesLayoutItemKindValue(KesLayoutItemKind::Separator))
        return QImage();
    // Only a folder without an icon of its own gets the default folder image, in the secondary
    // colour. A folder with an override goes on to the display icon, like an action.
    if (item.kind() == KesLayoutItemKindValue(KesLayoutItemKind::Folder) &&
        item.iconSpecifierOverride().isEmpty())
        return withAlphaOf(secondary,
                           KesIconHelper::defaultFolderIcon()->imageWithHeight(size, secondary, false, true));
    // The display icon is dereferenced without a check from here on, so items reaching this point
    // must have one.
    const auto &icon = item.displayIcon();
    // A palette colour tints only mask icons; an icon with colours of its own keeps them.
    const QColor paletteColor =
        item.colorKey().isEmpty() ? QColor() : KesActionColor::colorForKey(item.colorKey());
    // A valid palette colour on a mask icon wins over the label colour even in an emphasized row,
    // so such an icon keeps its tint when selected.
    const QColor color = paletteColor.isValid() && icon->mask() ? paletteColor : label;
    return withAlphaOf(color, icon->imageWithHeight(size, color, false, true));
}

KesListCellPresentation
KesListCellPresentation::presentationForItem(const KesPrefsItemInfo &item, const QString &subtitle,
                                             const QColor &subtitleColor, const QString &nameSymbolName,
                                             KesListCellButtonItemPtr button, KesListCellButtonItemPtr menu,
                                             const QFont &nameFont, const QWidget *widget, bool emphasized)
{
    KesListCellPresentation cell;
    const QPalette palette = paletteOf(widget);
    const QColor selected = palette.color(QPalette::HighlightedText);
    const QColor secondary = KesPrefsColors::secondaryLabel(widget);
    cell.isSeparator = item.kind() == KesLayoutItemKindValue(KesLayoutItemKind::Separator);
    // Style 1 marks a page break, and it is read only for separators.
    const bool pageBreak = cell.isSeparator && item.separatorStyle() == 1;
    const qint32 insertionPoint = cell.isSeparator ? item.insertionPoint() : 0;
    // Only actions are switched off; folders and separators are never drawn dimmed.
    cell.drawnEnabled = item.kind() != KesLayoutItemKindValue(KesLayoutItemKind::Action) || item.isEnabled();

    cell.iconVisible = !cell.isSeparator;
    cell.icon = imageForItem(item, widget, emphasized);
    if (item.kind() != KesLayoutItemKindValue(KesLayoutItemKind::Folder))
        cell.iconToolTip = toolTipForIcon(item.displayIcon().get());
    // A disabled action's icon gets 0.45 of the usual opacity; the title shows the same state
    // through its colour instead.
    cell.iconAlpha = KesPrefsMetrics::iconAlpha * (cell.drawnEnabled ? 1.0 : kDisabledIconShare);

    cell.title = KesItemTitleWithProvider(item, nameFont, true);
    // The runs are rebuilt one by one so that each keeps its font and only the foreground changes.
    if (!cell.drawnEnabled) {
        XVAttributedString dimmed;
        for (XVAttributedString::Run run : cell.title.runs()) {
            run.format.setForeground(secondary);
            dimmed.append(run.text, run.format);
        }
        cell.title = dimmed;
    }
    // Runs after the dimming and overrides it: a disabled action in an emphasized row has its
    // title in the highlighted colour, and only the icon's opacity still shows that it is off.
    if (emphasized) {
        XVAttributedString highlighted;
        for (XVAttributedString::Run run : cell.title.runs()) {
            run.format.setForeground(selected);
            highlighted.append(run.text, run.format);
        }
        cell.title = highlighted;
    }
    cell.nameSymbolName = cell.isSeparator ? QString() : nameSymbolName;
    cell.nameVisible = !cell.isSeparator;

    // For a separator the line and the caption exclude each other: a plain one with insertion
    // point 0 has the line, while a page break or a nonzero insertion point brings the caption.
    // Other kinds have neither.
    cell.separatorLineVisible = cell.isSeparator && !pageBreak && insertionPoint == 0;
    cell.captionStyleName = pageBreak ? item.displayName() : QString();
    cell.captionInsertionPoint = insertionPoint;
    cell.captionVisible = pageBreak || insertionPoint != 0;
    if (cell.captionVisible) {
        // The parts join in order. A page break named "Page" with insertion point 2 gives "Page ·
        // New Actions" with the down arrow; a plain separator with point 1 gives "New Actions"
        // alone with the up arrow.
        cell.captionText = cell.captionStyleName;
        if (insertionPoint != 0) {
            if (!cell.captionText.isEmpty())
                cell.captionText += QStringLiteral(" \u00b7 ");
            cell.captionArrowSymbol =
                insertionPoint == 1 ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down");
            cell.captionText += KesLocalizedStrings::text(QStringLiteral("New Actions"));
        }
    }
    cell.separatorColor = emphasized ? selected : secondary;

    cell.accessibilityLabel = accessibilityLabelForItem(item);

    cell.subtitleVisible = !cell.isSeparator && !subtitle.isEmpty();
    cell.subtitle = cell.subtitleVisible ? subtitle : QString();
    // Emphasis wins over the caller's colour, and an invalid colour means the secondary one.
    cell.subtitleColor = emphasized ? selected : subtitleColor.isValid() ? subtitleColor : secondary;
    cell.button = std::move(button);
    cell.menu = std::move(menu);
    return cell;
}
