#pragma once

// Paints the rows of the settings lists: icon, name (with an optional trailing symbol), subtitle, up to
// two trailing buttons, and for separators a line or a caption. Rows are painted, not widgets, so the
// buttons are rectangles the list hit-tests and routes keys to. What each row shows besides its row
// model comes from the configurer.

#include "Kes/actionspane/KesListCellButtonItem.h"
#include "Kes/actionspane/KesListCellPresentation.h"
#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <QStyledItemDelegate>

#include <functional>

class KesListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// What a row shows beyond its row model.
    struct Configuration {
        QString subtitle;
        QColor subtitleColor;
        QString nameSymbolName;
        KesListCellButtonItemPtr button;
        KesListCellButtonItemPtr menu;
    };
    using Configurer = std::function<Configuration(const KesPrefsItemInfoPtr &item)>;
    using ItemLookup = std::function<KesPrefsItemInfoPtr(const QModelIndex &index)>;
    enum class Part { None, Icon, Name, Button, Menu };

    KesListCellDelegate(ItemLookup lookup, QObject *parent = nullptr);

    void setConfigurer(Configurer configurer) { m_configurer = std::move(configurer); }
    Configuration configurationForItem(const KesPrefsItemInfoPtr &item) const;
    /// The row at the index as it would be painted now; emphasized when drawn selected in a focused list.
    KesListCellPresentation presentationForIndex(const QModelIndex &index, const QWidget *widget,
                                                 bool emphasized) const;

    /// Which painted part of a row of the rectangle lies under the point.
    Part partAt(const QRect &rowRect, const KesListCellPresentation &cell, const QPoint &point) const;
    QRect buttonRect(const QRect &rowRect, const KesListCellPresentation &cell, bool menu) const;
    /// Where the row's own name is drawn, without a renamed row's extension suffix: what the rename
    /// popover anchors to. At most the text's width, 24 points for an empty name.
    QRect nameTextRect(const QRect &rowRect, const KesListCellPresentation &cell, const QString &displayName,
                       const QFont &font) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    QRect iconRect(const QRect &rowRect) const;
    QRect textRect(const QRect &rowRect, const KesListCellPresentation &cell) const;
    static bool isEmphasized(const QStyleOptionViewItem &option);

    ItemLookup m_lookup;
    Configurer m_configurer;
};
