#pragma once

// What a popup button tells its controller and asks of it. The controller owns which button is active
// (highlighted) and decides what a press finally does; every method runs on the main thread.

#include <QMouseEvent>

class KesPopupWindowButton;

class XVPopupWindowButtonDelegate {
public:
    virtual ~XVPopupWindowButtonDelegate() = default;

    virtual void mouseEnteredButton(KesPopupWindowButton *button) = 0;
    virtual void mouseMovedInButton(KesPopupWindowButton *button) = 0;
    virtual void mouseExitedButton(KesPopupWindowButton *button) = 0;
    /// Any mouse button went down on the button, before anything else happens.
    virtual void popupButtonDidReceiveMouseDown(KesPopupWindowButton *button) = 0;
    /// A secondary click (right, middle, or with the program's Control key) landed on the button.
    virtual void popupButtonDidRequestSecondaryAction(KesPopupWindowButton *button) = 0;
    /// The button hands the rest of the click to the delegate, which follows the pointer until the mouse
    /// button is released (the button keeps Qt's implicit mouse grab and does nothing on release).
    /// sourceActionAlreadyPerformed: the press already ran an action on the button.
    virtual void popupButton(KesPopupWindowButton *button, QMouseEvent *event,
                             bool sourceActionAlreadyPerformed) = 0;
    virtual KesPopupWindowButton *activeButton() const = 0;
    virtual void setActiveButton(KesPopupWindowButton *button) = 0;
};
