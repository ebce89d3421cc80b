#pragma once

// What the display asks of the popup controller: show, replace, push and pop button rows, make the
// buttons, and a few questions about the popup on screen. The controller is the one implementation; tests
// of the display give it a recording fake. Main thread only.

#include "Kes/popup/KesIcon.h"
#include "Kes/popup/KesPopupWindow.h"
#include "Kes/popup/KesPopupWindowButtonRow.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class KesPopupWindowButton;

class KesPopupControlling {
public:
    using ButtonRows = QList<KesPopupWindowButtonRow::Ptr>;

    virtual ~KesPopupControlling() = default;

    /// A new popup (side: 0 above the location, 1 below it).
    virtual void doPopupWithButtonRows(const ButtonRows &rows, QPointF location, qint32 preferredSide,
                                       bool keyboardMode, KesPopupWindowButton *activeButton) = 0;
    /// Replaces every row on screen; false, with nothing changed, once the popup is cancelled. The
    /// default anchor (kind 0) centres the root row on the location.
    virtual bool replacePopupWithButtonRows(const ButtonRows &rows, QPointF location, qint32 preferredSide,
                                            KesPopupWindow::HorizontalAnchor anchor,
                                            KesPopupWindowButton *activeButton) = 0;
    /// One more row on top; false once cancelled.
    virtual bool pushPopupButtonRow(const KesPopupWindowButtonRow::Ptr &row, QPointF location,
                                    qint32 preferredSide, KesPopupWindowButton *activeButton) = 0;
    /// One row less; false once cancelled, with fewer than two rows, or when the window refuses.
    virtual bool popLastPopupButtonRowWithLocation(QPointF location, qint32 preferredSide,
                                                   KesPopupWindowButton *activeButton) = 0;
    virtual void cancelPopupSlowly() = 0;
    virtual void cancelPopupQuickly() = 0;

    /// A new button; one made with `cancels` closes the popup at once when pressed, before the block runs.
    /// The popup window takes ownership of buttons it shows; an unshown button belongs to the caller.
    virtual KesPopupWindowButton *newButtonWithTitle(const QString &title, const KesIcon::Ptr &icon,
                                                     bool cancels, std::function<void()> targetBlock) = 0;

    /// Screen frame (popup coordinates, KesPopupScreens) of the button pressed, secondary-clicked or
    /// drag-hovered last; the zero rectangle before any.
    virtual QRectF lastClickedButtonFrame() const = 0;
    /// True only while a submenu opens because the pointer rests on its button.
    virtual bool opensMenuWithoutInitialSelection() const = 0;
    /// The pointer lies inside the popup window's frame and the popup is not cancelled.
    virtual bool isMouseActiveInPopup() const = 0;
};
