#pragma once

// What the popup window tells its controller: keys while it holds the keyboard, clicks on the parts of the
// window that no row covers, scrolling of a dropdown menu, and the loss of the keyboard. Main thread.

#include <QKeyEvent>
#include <QMouseEvent>

class XVPopupWindowDelegate {
public:
    virtual ~XVPopupWindowDelegate() = default;

    virtual void popupKeyDown(QKeyEvent *event) = 0;
    virtual void popupKeyUp(QKeyEvent *event) = 0;
    /// A press of any mouse button inside the window but outside every row.
    virtual void popupMouseDownInTransparentArea(QMouseEvent *event) = 0;
    virtual void popupMenuDidScroll() = 0;
    /// Keyboard mode lost the keyboard, or never got it: the popup cannot take keys.
    virtual void popupWindowDidResignKey() = 0;
};
