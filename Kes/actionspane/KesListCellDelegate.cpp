/*
 * Paints the rows of a list, sizes them, and tells which part of a row lies under a point. The
 * lookup turns an index into an item, the configurer adds subtitle, symbol and buttons, and both
 * go into a KesListCellPresentation that painting and tool tips read. The rect methods hold the
 * layout that paint, partAt and helpEvent share, so what is hit agrees with what is drawn. Nothing
 * is cached between calls: a presentation is built anew for each paint and each tool tip.
 */
#include "Kes/actionspane/KesListCellDelegate.h"

#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kSpacing = 8;
constexpr int kButtonSize = 20;
constexpr int kCaptionGap = 6;
constexpr double kCaptionMaxShare = 0.8;

// Keeps the shape of the image and replaces its colours: SourceIn weights the fill with the alpha
// already there, so clear pixels stay clear and soft edges stay soft. This needs a format with an
// alpha channel, hence the conversion first. A null image comes back as it is.
QImage tinted(const QImage &image, const QColor &color, int size)
{
    if (image.isNull())
        return image;
    QImage scaled = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scaled);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(scaled.rect(), color);
    return scaled;
}

// Each run is measured in its own font, since the runs of one title may differ. paint and
// helpEvent both use this sum to decide whether the name is cut.
int runsWidth(const XVAttributedString &text)
{
    int width = 0;
    for (const XVAttributedString::Run &run : text.runs())
        width += QFontMetrics(run.format.font()).horizontalAdvance(run.text);
    return width;
}

} // namespace

KesListCellDelegate::KesListCellDelegate(ItemLookup lookup, QObject *parent)
    : QStyledItemDelegate(parent), m_lookup(std::move(lookup))
{}

KesListCellDelegate::Configuration
KesListCellDelegate::configurationForItem(const KesPrefsItemInfoPtr &item) const
{
    // Without a configurer or an item the row gets a default configuration, so callers need no
    // check for either.
    return item && m_configurer ? m_configurer(item) : Configuration();
}

KesListCellPresentation KesListCellDelegate::presentationForIndex(const QModelIndex &index,
                                                                  const QWidget *widget,
                                                                  bool emphasized) const
{
    // Calling an empty std::function would throw, so a missing lookup is treated like an index
    // without an item and gives a blank cell.
    const KesPrefsItemInfoPtr item = m_lookup ? m_lookup(index) : nullptr;
    if (!item)
        return KesListCellPresentation();
    const Configuration configuration = configurationForItem(item);
    const QFont font = widget ? widget->font() : QApplication::font();
    return KesListCellPresentation::presentationForItem(
        *item, configuration.subtitle, configuration.subtitleColor, configuration.nameSymbolName,
        configuration.button, configuration.menu, font, widget, emphasized);
}

bool KesListCellDelegate::isEmphasized(const QStyleOptionViewItem &option)
{
    // A selected row in an inactive window is not emphasized and keeps the normal text colour on
    // its buttons.
    return option.state.testFlag(QStyle::State_Selected) && option.state.testFlag(QStyle::State_Active);
}

QRect KesListCellDelegate::iconRect(const QRect &rowRect) const
{
    const int size = KesPrefsMetrics::iconSize;
    // QRect::center rounds down for an even height, and the added 1 makes up for that.
    return QRect(rowRect.left(), rowRect.center().y() - size / 2 + 1, size, size);
}

// With both buttons in a row from x 0 to 299, the menu button covers 278 to 297 and the plain one
// 250 to 269. Without a menu button the plain one moves to 278. An invalid rect means that the row
// has no such button.
QRect KesListCellDelegate::buttonRect(const QRect &rowRect, const KesListCellPresentation &cell,
                                      bool menu) const
{
    const KesListCellButtonItemPtr &item = menu ? cell.menu : cell.button;
    if (!item)
        return QRect();
    // The menu button sits last; the plain button before it.
    int right = rowRect.right() - 2;
    if (!menu && cell.menu)
        right -= kButtonSize + kSpacing;
    // In a row 28 high from y 0 the centre is 13, so the button covers 4 to 23, with 4 points free
    // above and below.
    return QRect(right - kButtonSize + 1, rowRect.center().y() - kButtonSize / 2 + 1, kButtonSize,
                 kButtonSize);
}

QRect KesListCellDelegate::textRect(const QRect &rowRect, const KesListCellPresentation &cell) const
{
    int left = rowRect.left();
    if (cell.iconVisible)
        left += KesPrefsMetrics::iconSize + kSpacing;
    int right = rowRect.right();
    // The leftmost button sets the limit. With a plain button starting at 250 the text ends at
    // 242, while a row without buttons uses its full width.
    for (bool menu : {false, true})
        if (const QRect button = buttonRect(rowRect, cell, menu); button.isValid())
            right = std::min(right, button.left() - kSpacing);
    // Both corners belong to the rect, so the width is right - left + 1.
    return QRect(QPoint(left, rowRect.top()), QPoint(right, rowRect.bottom()));
}

QRect KesListCellDelegate::nameTextRect(const QRect &rowRect, const KesListCellPresentation &cell,
                                        const QString &displayName, const QFont &font) const
{
    const QRect text = textRect(rowRect, cell);
    const QFontMetrics metrics(font);
    // This repeats the vertical placement in paint, so the two must be changed together. With a
    // name 16 high and a subtitle 13 high, the block starts (16 + 1 + 13) / 2 = 15 above the
    // centre.
    const int top =
        cell.subtitleVisible
            ? rowRect.center().y() -
                  (metrics.height() + 1 + QFontMetrics(KesPrefsControls::smallFont()).height()) / 2
            : rowRect.center().y() - metrics.height() / 2;
    int width = std::min(text.width(), metrics.horizontalAdvance(displayName));
    // An empty name would give a rect without width, so it gets up to 24 points instead.
    if (width <= 0)
        width = std::min(24, text.width());
    QRect rect(text.left(), top, width, metrics.height());
    if (cell.title.runs().isEmpty() || QGuiApplication::layoutDirection() != Qt::RightToLeft)
        return rect;
    // In a right-to-left layout the rect keeps its width and moves to the right end of the text
    // area.
    rect.moveRight(text.right());
    return rect;
}

// A disabled button is reported like an enabled one, so a caller that acts on the result has to
// look at the item's enabled flag. The gaps between the parts give None.
KesListCellDelegate::Part KesListCellDelegate::partAt(const QRect &rowRect,
                                                      const KesListCellPresentation &cell,
                                                      const QPoint &point) const
{
    if (buttonRect(rowRect, cell, true).contains(point))
        return Part::Menu;
    if (buttonRect(rowRect, cell, false).contains(point))
        return Part::Button;
    if (cell.iconVisible && iconRect(rowRect).contains(point))
        return Part::Icon;
    // The whole text area counts as the name, at full row height, including the space behind a
    // short name and the subtitle.
    if (textRect(rowRect, cell).contains(point))
        return Part::Name;
    return Part::None;
}

void KesListCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The style draws only the panel with the selection or hover background. Text, icon and
    // buttons follow from the presentation.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const KesListCellPresentation cell = presentationForIndex(index, widget, isEmphasized(option));
    const QRect row = option.rect;
    // Font, pen, opacity and clip are changed below. The matching restore keeps them from reaching
    // the next row, so no early return may come in between.
    painter->save();
    if (cell.iconVisible && !cell.icon.isNull()) {
        painter->setOpacity(cell.iconAlpha);
        painter->drawImage(iconRect(row), cell.icon);
        painter->setOpacity(1);
    }
    const QRect text = textRect(row, cell);
    const bool withSubtitle = cell.subtitleVisible;
    const QFont smallFont = KesPrefsControls::smallFont();
    const int nameHeight = QFontMetrics(option.font).height();
    const int subtitleHeight = QFontMetrics(smallFont).height();
    const int top = withSubtitle ? row.center().y() - (nameHeight + 1 + subtitleHeight) / 2
                                 : row.center().y() - nameHeight / 2;
    const QRect nameRect(text.left(), top, text.width(), nameHeight);

    if (cell.nameVisible) {
        painter->setClipRect(text);
        int x = nameRect.left();
        const int available = nameRect.width();
        // Cutting is decided for the title as a whole. The space handed to elidedText is one point
        // short of what is left, so a title that fits exactly would lose its end if every run were
        // elided.
        const bool cut = runsWidth(cell.title) > available;
        for (const XVAttributedString::Run &run : cell.title.runs()) {
            painter->setFont(run.format.font());
            painter->setPen(run.format.foreground().color());
            const QFontMetrics metrics(run.format.font());
            // A run that still fits comes back whole. With 100 points and runs 60 and 80 wide, the
            // first is drawn in full and the second is shortened to the remaining 39.
            const QString shown =
                cut ? metrics.elidedText(run.text, Qt::ElideRight, nameRect.right() - x) : run.text;
            painter->drawText(QRect(x, nameRect.top(), nameRect.right() - x + 1, nameHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, shown);
            x += metrics.horizontalAdvance(shown);
            if (x >= nameRect.right())
                break;
        }
        // The symbol follows the name after the width of one space and is left out when the name
        // has used up the row.
        if (!cell.nameSymbolName.isEmpty() && x + 4 < nameRect.right()) {
            const int size = QFontMetrics(smallFont).capHeight() + 4;
            const QImage symbol =
                tinted(KesSymbols::imageNamed(cell.nameSymbolName), cell.separatorColor, size);
            painter->drawImage(QPoint(x + QFontMetrics(option.font).horizontalAdvance(QLatin1Char(' ')),
                                      nameRect.center().y() - size / 2),
                               symbol);
        }
        painter->setClipping(false);
    }
    if (withSubtitle) {
        painter->setFont(smallFont);
        painter->setPen(cell.subtitleColor);
        // bottom() is the last line inside the name rect, so adding 2 leaves one empty line
        // between name and subtitle, the 1 counted in the height above.
        const QRect subtitleRect(text.left(), nameRect.bottom() + 2, text.width(), subtitleHeight);
        painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(smallFont).elidedText(cell.subtitle, Qt::ElideRight, text.width()));
    }
    if (cell.separatorLineVisible)
        painter->fillRect(QRect(text.left(), row.center().y(), text.width(), 1), cell.separatorColor);
    if (cell.captionVisible) {
        const QFontMetrics metrics(smallFont);
        const int arrowSize = cell.captionArrowSymbol.isEmpty() ? 0 : metrics.capHeight() + 3;
        // With an arrow, the caption is split before its last part, taken by the length of the
        // localized text and not by a search. The caption must therefore end with that text.
        // Untranslated it has 11 characters, so a caption of 20 gives 9 before the arrow and 11
        // after it.
        const QString before =
            cell.captionArrowSymbol.isEmpty()
                ? cell.captionText
                : cell.captionText.left(cell.captionText.size() -
                                        KesLocalizedStrings::text(QStringLiteral("New Actions")).size());
        const QString after = cell.captionText.mid(before.size());
        const int wanted = metrics.horizontalAdvance(before) +
                           (arrowSize ? arrowSize + metrics.horizontalAdvance(QLatin1Char(' ')) : 0) +
                           metrics.horizontalAdvance(after);
        // The cap leaves room for the lines on both sides. In a text area from 0 to 199 a long
        // caption gets 160 points from x 19, with a line of 13 points on its left and one of 15 on
        // its right.
        const int width = std::min(wanted, int(text.width() * kCaptionMaxShare));
        const int left = text.center().x() - width / 2;
        // In a narrow row the gap can be wider than the space beside the caption. The lower bound
        // of 0 then leaves the line out instead of passing a negative width.
        painter->fillRect(
            QRect(text.left(), row.center().y(), std::max(0, left - kCaptionGap - text.left()), 1),
            cell.separatorColor);
        painter->fillRect(QRect(left + width + kCaptionGap, row.center().y(),
                                std::max(0, text.right() - (left + width + kCaptionGap) + 1), 1),
                          cell.separatorColor);
        painter->setFont(smallFont);
        painter->setPen(cell.separatorColor);
        // A caption wider than its share is cut off at this edge, without an ellipsis.
        painter->setClipRect(QRect(left, row.top(), width, row.height()));
        int x = left;
        painter->drawText(QRect(x, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter, before);
        x += metrics.horizontalAdvance(before);
        if (arrowSize) {
            painter->drawImage(
                QPoint(x, row.center().y() - arrowSize / 2),
                tinted(KesSymbols::imageNamed(cell.captionArrowSymbol), cell.separatorColor, arrowSize));
            x += arrowSize + metrics.horizontalAdvance(QLatin1Char(' '));
        }
        painter->drawText(QRect(x, row.top(), left + width - x, row.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, after);
        painter->setClipping(false);
    }
    for (bool menu : {false, true}) {
        const KesListCellButtonItemPtr &item = menu ? cell.menu : cell.button;
        const QRect rect = buttonRect(row, cell, menu);
        if (!item || !rect.isValid())
            continue;
        // On an emphasized row the normal text colour could be hard to see against the selection,
        // so the palette's highlighted text colour is used.
        const QColor tint = isEmphasized(option) ? option.palette.color(QPalette::HighlightedText)
                                                 : option.palette.color(QPalette::Text);
        const QImage image = item->image.pixmap(KesPrefsMetrics::iconSize).toImage();
        painter->setOpacity(item->enabled ? 1.0 : 0.4);
        painter->drawImage(rect.center() -
                               QPoint(KesPrefsMetrics::iconSize / 2 - 1, KesPrefsMetrics::iconSize / 2 - 1),
                           tinted(image, tint, KesPrefsMetrics::iconSize));
        painter->setOpacity(1);
    }
    painter->restore();
}

QSize KesListCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const KesPrefsItemInfoPtr item = m_lookup ? m_lookup(index) : nullptr;
    const Configuration configuration = configurationForItem(item);
    // The height comes straight from the configuration, without building a presentation. Rows of
    // kind 3 keep the plain height even when a subtitle is set, and so does an index without an
    // item.
    const bool subtitle = item && item->kind() != 3 && !configuration.subtitle.isEmpty();
    return QSize(option.rect.width(), subtitle ? KesListCellPresentation::kPreferredRowHeightWithSubtitle
                                               : KesListCellPresentation::kPreferredRowHeight);
}

bool KesListCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Emphasis is passed as false because only the tool tips, the title and the layout are read
    // here.
    const KesListCellPresentation cell = presentationForIndex(index, view, false);
    QString tip;
    switch (partAt(option.rect, cell, event->pos())) {
    case Part::Icon:
        tip = cell.iconToolTip;
        break;
    case Part::Button:
        tip = cell.button ? cell.button->toolTip : QString();
        break;
    case Part::Menu:
        tip = cell.menu ? cell.menu->toolTip : QString();
        break;
    case Part::Name:
        // The full name only when it is cut.
        if (runsWidth(cell.title) > textRect(option.rect, cell).width() + 0.5)
            tip = cell.title.string();
        break;
    case Part::None:
        break;
    }
    // A tip still open from another part of the row has to be hidden, or it would stay up over a
    // part that has none. True is returned here too, so the view takes the event as handled.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}
