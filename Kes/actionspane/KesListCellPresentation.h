#pragma once

// What one list row shows, worked out from its row model before anything is painted: the icon and how
// strongly it shows, the title, the separator's line or caption, the subtitle, the trailing buttons and
// what a screen reader says. The cell delegate paints it; tests read it.

#include "Kes/actionspane/KesListCellButtonItem.h"
#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "XVKit/XVAttributedString.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

class KesIcon;
class QWidget;

class KesListCellPresentation {
public:
    static constexpr int kPreferredRowHeight = 24;
    static constexpr int kPreferredRowHeightWithSubtitle = 36;
    /// An icon's opacity in a disabled action's row, as a share of the usual one.
    static constexpr double kDisabledIconShare = 0.45;
    static constexpr int kIconToolTipSpecifierLength = 50;

    /// The widget gives the palette; emphasized rows are selected in a focused list.
    static KesListCellPresentation presentationForItem(const KesPrefsItemInfo &item, const QString &subtitle,
                                                       const QColor &subtitleColor,
                                                       const QString &nameSymbolName,
                                                       KesListCellButtonItemPtr button,
                                                       KesListCellButtonItemPtr menu, const QFont &nameFont,
                                                       const QWidget *widget, bool emphasized);
    /// The error and specifier of a failed icon; empty for every other icon.
    static QString toolTipForIcon(const KesIcon *icon);
    /// The row's name, or for the separator holding the insertion point where new actions go.
    static QString accessibilityLabelForItem(const KesPrefsItemInfo &item);
    /// The row's icon at the settings' icon size; null for a separator.
    static QImage imageForItem(const KesPrefsItemInfo &item, const QWidget *widget, bool emphasized);

    bool isSeparator = false;
    bool drawnEnabled = true;
    bool iconVisible = true;
    double iconAlpha = 0;
    QString iconToolTip;
    QImage icon;
    bool nameVisible = true;
    XVAttributedString title;
    QString nameSymbolName;
    /// A section break without the insertion point.
    bool separatorLineVisible = false;
    /// A page break, or a separator holding the insertion point.
    bool captionVisible = false;
    /// The page break's name, or null.
    QString captionStyleName;
    /// KesInsertionPoint.
    qint32 captionInsertionPoint = 0;
    /// The caption as read: the style name, " · ", then "New Actions" after its arrow.
    QString captionText;
    /// "arrow.up" or "arrow.down" beside "New Actions"; empty without an insertion point.
    QString captionArrowSymbol;
    QColor separatorColor;
    QString accessibilityLabel;
    bool subtitleVisible = false;
    QString subtitle;
    QColor subtitleColor;
    KesListCellButtonItemPtr button;
    KesListCellButtonItemPtr menu;
};
