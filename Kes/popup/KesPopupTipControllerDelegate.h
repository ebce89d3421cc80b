#pragma once

// What the tip controller asks of the popup controller. Main thread.

#include <QRectF>
#include <QSizeF>

class KesPopupTipController;
class KesPopupWindowButton;

class KesPopupTipControllerDelegate {
public:
    virtual ~KesPopupTipControllerDelegate() = default;

    /// The popup is up and not cancelled.
    virtual bool tipControllerPopupIsActive(KesPopupTipController *controller) = 0;
    /// The popup's active button, or null.
    virtual KesPopupWindowButton *tipControllerActiveButton(KesPopupTipController *controller) = 0;
    /// Where a tip of the size goes beside the button, in the popup's screen coordinates (KesPopupScreens:
    /// points, y up); an empty rectangle when there is no place for it.
    virtual QRectF tipControllerFrameForTipOfSize(KesPopupTipController *controller, const QSizeF &size,
                                                  KesPopupWindowButton *button) = 0;
};
