/*
 * Derives the subtitle, the title suffix and the name's rectangle from a single test of whether a
 * row is renamed, so the three agree. The title starts with the display name and appends the
 * provider's name; the rectangle code relies on that order when it measures only the leading part
 * of the label's text.
 */
#include "Kes/actionspane/KesPrefsItemNames.h"

#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "XVKit/XVStringUtils.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPalette>

#include <cmath>

namespace {

constexpr int kEmptyTextWidth = 24;

QTextCharFormat formatWith(const QFont &font, const QColor &color)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    return format;
}

// Keeps the full height of the drawing area and limits the width to it. With x 10, width 200 and a
// text 60 wide, the result starts at 10 from left to right, and at 10 + 200 - 60 = 150 from right
// to left.
QRect placedTextRect(const QLabel *label, const QRect &drawing, int textWidth)
{
    int width = std::min(drawing.width(), textWidth);
    // Without any text the rectangle would have no width to anchor to, so it gets 24, or less in a
    // narrower label.
    if (width <= 0)
        width = std::min(kEmptyTextWidth, drawing.width());
    QRect result(drawing.x(), drawing.y(), width, drawing.height());
    if (label->layoutDirection() == Qt::RightToLeft)
        result.moveLeft(drawing.x() + drawing.width() - width);
    return result;
}

int naturalWidth(const QLabel *label, const QString &text)
{
    // Rounded up so that a fractional advance is not cut: 60.2 gives 61.
    return int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(text)));
}

} // namespace

// An override that equals the provider's name does not count as a rename, nor does one on a row
// whose provider is unknown.
bool KesItemIsRenamed(const KesPrefsItemInfo &item)
{
    return !item.nameOverride().isEmpty() && !item.providerName().isEmpty() &&
           item.providerName() != item.displayName();
}

std::optional<XVAttributedString> KesBasedOnSubtitleForItemInfo(const KesPrefsItemInfo &item)
{
    if (!KesItemIsRenamed(item))
        return std::nullopt;
    const QColor secondary = KesPrefsColors::secondaryLabel(nullptr);
    QFont bold = KesPrefsControls::smallFont();
    bold.setBold(true);
    return XVAttributedStringWithFormat(KesLocalizedStrings::text(QStringLiteral("Based on %1$@")),
                                        formatWith(KesPrefsControls::smallFont(), secondary),
                                        {formatWith(bold, secondary)}, {item.providerName()});
}

XVAttributedString KesItemTitleWithProvider(const KesPrefsItemInfo &item, const QFont &font,
                                            bool withProvider)
{
    XVAttributedString title(item.displayName(),
                             formatWith(font, QApplication::palette().color(QPalette::WindowText)));
    if (withProvider && KesItemIsRenamed(item))
        title.append(QStringLiteral(" \u2192 ") + item.providerName(),
                     formatWith(KesPrefsControls::smallFont(), KesPrefsColors::secondaryLabel(nullptr)));
    return title;
}

QRect KesTextFieldVisibleTextRect(const QLabel *label)
{
    if (!label)
        return QRect();
    return placedTextRect(label, label->contentsRect(), naturalWidth(label, label->text()));
}

QRect KesItemNameTextRect(const QLabel *label, const KesPrefsItemInfo &item)
{
    if (!label)
        return QRect();
    if (!KesItemIsRenamed(item))
        return KesTextFieldVisibleTextRect(label);
    const QString text = label->text();
    // Measures as many leading characters as the display name has: for "Copy → Tool" with the name
    // "Copy", the first four. The minimum covers a label whose text is shorter than the name.
    const int textWidth =
        !text.isEmpty() && !item.displayName().isEmpty()
            ? naturalWidth(label, text.left(std::min(text.size(), item.displayName().size())))
            : naturalWidth(label, text);
    return placedTextRect(label, label->contentsRect(), textWidth);
}
