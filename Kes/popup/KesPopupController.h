#pragma once

// Owns the one popup window of the process and everything between a popup's appearing and its going
// away. The display hands it finished button rows and says which change to make: a new popup, all rows
// replaced, one row more (a submenu) or one less. The controller links each row's buttons for keyboard
// navigation, keeps the rows and buttons on screen, follows the pointer thirty times a second, and
// dismisses the popup when the pointer stays away long enough, on a click or a key press in another
// application, on scrolling there, or when another program announces a popup of its own. It decides
// which button is active (pointer, keys, press and drag), opens submenus when the pointer rests on their
// button, holds the active button while the pointer travels towards its open submenu, and places tips.
//
// Press and drag has no nested tracking loop: a press hands the rest of the click to the controller,
// which follows the moves and the release that reach the pressed button through its implicit grab (an
// application event filter) and ends the press without a release when the grab is lost (the raw release
// was seen elsewhere) or the popup goes.
//
// Geometry is in the popup's screen coordinates (KesPopupScreens: points, y up). Made through create(),
// since the window, the buttons and the tip controller hold it weakly. Main thread only.

#include "Kes/popup/KesPopupControlling.h"
#include "Kes/popup/KesPopupSubmenuAim.h"
#include "Kes/popup/KesPopupTipControllerDelegate.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/popup/XVPopupWindowButtonDelegate.h"
#include "Kes/popup/XVPopupWindowDelegate.h"

#include <QPointer>
#include <QRectF>

#include <memory>

class KesPopupControllerEnvironment;
class KesPopupPressTracker;
class KesPopupTipController;
class XVBlockTimer;
class XVLocalEventFilter;

namespace platform {
struct InputEvent;
}

class KesPopupController final : public KesPopupControlling,
                                 public XVPopupWindowDelegate,
                                 public XVPopupWindowButtonDelegate,
                                 public KesPopupTipControllerDelegate,
                                 public std::enable_shared_from_this<KesPopupController> {
public:
    using Buttons = QList<KesPopupWindowButton *>;

    static inline const QString kPopupWillAppearNotification =
        QStringLiteral("com.harrowind.common.PopupWillAppear");
    static constexpr double kPollIntervalSeconds = 1.0 / 30;
    /// A scroll this far in total (wheel clicks; smooth scrolling in fractions of one) dismisses.
    static constexpr double kScrollDismissDistance = 3;
    static constexpr double kSubmenuRevealDelaySeconds = 0;
    static constexpr double kContextSubmenuRevealDelaySeconds = 0.25;
    static constexpr double kAimPauseSeconds = 0.2;
    static constexpr double kHoldToOpenGraceSeconds = 0.05;
    static constexpr double kDragDownToOpenPoints = 8;
    /// A press on the button of an open submenu, released over it sooner than this, is a click that closes
    /// the submenu; a longer one is a hold and keeps it.
    static constexpr double kSubmenuToggleClickSeconds = 0.25;
    static constexpr double kTipGapPoints = 6;
    /// How long a press waits for its own release after the raw release was seen somewhere.
    static constexpr double kLostReleaseGraceSeconds = 0.1;

    /// Key codes of the program's key space that the popup uses.
    enum KeyCode : int {
        KeyCodeReturn = 36,
        KeyCodeEscape = 53,
        KeyCodeLeft = 123,
        KeyCodeRight = 124,
        KeyCodeDown = 125,
        KeyCodeUp = 126
    };

    /// Without an environment, the system's.
    static std::shared_ptr<KesPopupController>
    create(std::shared_ptr<KesPopupControllerEnvironment> environment = {});
    ~KesPopupController() override;
    KesPopupController(const KesPopupController &) = delete;
    KesPopupController &operator=(const KesPopupController &) = delete;

    // KesPopupControlling -----------------------------------------------------------------------------------

    void doPopupWithButtonRows(const ButtonRows &rows, QPointF location, qint32 preferredSide,
                               bool keyboardMode, KesPopupWindowButton *activeButton) override;
    bool replacePopupWithButtonRows(const ButtonRows &rows, QPointF location, qint32 preferredSide,
                                    KesPopupWindow::HorizontalAnchor anchor,
                                    KesPopupWindowButton *activeButton) override;
    /// The same with the default anchor.
    bool replacePopupWithButtonRows(const ButtonRows &rows, QPointF location, qint32 preferredSide,
                                    KesPopupWindowButton *activeButton);
    bool pushPopupButtonRow(const KesPopupWindowButtonRow::Ptr &row, QPointF location, qint32 preferredSide,
                            KesPopupWindowButton *activeButton) override;
    bool popLastPopupButtonRowWithLocation(QPointF location, qint32 preferredSide,
                                           KesPopupWindowButton *activeButton) override;
    void cancelPopupSlowly() override { cancelPopup(false); }
    void cancelPopupQuickly() override { cancelPopup(true); }
    KesPopupWindowButton *newButtonWithTitle(const QString &title, const KesIcon::Ptr &icon, bool cancels,
                                             std::function<void()> targetBlock) override;
    QRectF lastClickedButtonFrame() const override { return m_lastClickedButtonFrame; }
    bool opensMenuWithoutInitialSelection() const override { return m_opensMenuWithoutInitialSelection; }
    bool isMouseActiveInPopup() const override;

    // XVPopupWindowDelegate ---------------------------------------------------------------------------------

    void popupKeyDown(QKeyEvent *event) override;
    void popupKeyUp(QKeyEvent *) override {}
    void popupMouseDownInTransparentArea(QMouseEvent *) override { cancelPopupQuickly(); }
    void popupMenuDidScroll() override;
    void popupWindowDidResignKey() override;

    // XVPopupWindowButtonDelegate ---------------------------------------------------------------------------

    void mouseEnteredButton(KesPopupWindowButton *button) override;
    void mouseMovedInButton(KesPopupWindowButton *button) override;
    void mouseExitedButton(KesPopupWindowButton *button) override;
    void popupButtonDidReceiveMouseDown(KesPopupWindowButton *button) override;
    void popupButtonDidRequestSecondaryAction(KesPopupWindowButton *button) override;
    void popupButton(KesPopupWindowButton *button, QMouseEvent *event,
                     bool sourceActionAlreadyPerformed) override;
    KesPopupWindowButton *activeButton() const override { return m_theActiveButton; }
    void setActiveButton(KesPopupWindowButton *button) override;

    // KesPopupTipControllerDelegate -------------------------------------------------------------------------

    bool tipControllerPopupIsActive(KesPopupTipController *) override { return !m_cancelled; }
    KesPopupWindowButton *tipControllerActiveButton(KesPopupTipController *) override
    {
        return activeButton();
    }
    QRectF tipControllerFrameForTipOfSize(KesPopupTipController *controller, const QSizeF &size,
                                          KesPopupWindowButton *button) override;

    // State -------------------------------------------------------------------------------------------------

    KesPopupWindow *popupWindow() const { return m_popupWindow.get(); }
    KesPopupTipController *tipController() const { return m_tipController.get(); }
    const ButtonRows &popupRows() const { return m_popupRows; }
    Buttons popupButtons() const;
    bool cancelled() const { return m_cancelled; }
    QRectF box() const { return m_box; }
    QRectF mouseBox() const { return m_mouseBox; }
    bool enableBoxDetect() const { return m_enableBoxDetect; }
    bool mouseStartsOutside() const { return m_mouseStartsOutside; }
    bool cancelTimerPending() const;
    double scrollDistance() const { return m_scrollDistance; }
    bool pollRunning() const;
    bool monitorsInstalled() const { return m_monitor != 0 || m_localMouseMovedMonitor != nullptr; }
    bool keyboardNavigating() const { return m_keyboardNavigating; }
    bool mouseDownTrackingActive() const { return m_mouseDownTrackingActive; }
    bool holdsHoverForSubmenuAim() const { return m_holdsHoverForSubmenuAim; }
    KesPopupWindowButton *delayedMenuOpenButton() const { return m_delayedMenuOpenButton; }
    const KesPopupSubmenuAim &submenuAim() const { return m_submenuAim; }

    // Operations (also the tests' way in) -------------------------------------------------------------------

    /// Links one row's buttons into a ring and answers its first selectable button.
    KesPopupWindowButton *prepareButtonsForPopup(const Buttons &buttons);
    KesPopupWindowButton *prepareButtonRowsForPopup(const ButtonRows &rows);
    /// The button's frame on screen; a menu item only its visible part; zero outside a window.
    static QRectF screenFrameForButton(const KesPopupWindowButton *button);
    KesPopupWindowButton *buttonAtScreenPoint(QPointF point) const;
    /// Repairs missed enters and exits against the pointer (popup coordinates), read once by the caller.
    void refreshMouseInsideForButtons(const Buttons &buttons, QPointF pointer);
    void updateMouseTrackingForScreenPoint(QPointF point);
    void setInitialKeyboardActiveButton(KesPopupWindowButton *button);
    /// One event of the global input monitor.
    void handleGlobalEvent(const platform::InputEvent &event);
    /// A distributed notification of another popup.
    void handleGlobalNotification(const QString &object);
    /// One turn of the pointer poll.
    void pollMouseState();
    void startBoxDetect();
    void checkBoxWithPoint(QPointF point);
    void stopBoxDetect();
    /// A key in the program's key space; commandOrControl: Command or Control is held.
    void handleKey(int keyCode, bool commandOrControl);
    static int keyCodeForKeyEvent(const QKeyEvent *event);
    /// A press of a modifier or lock key alone (Ctrl, Shift, Alt, Super, Caps Lock…).
    static bool isModifierKeyEvent(const QKeyEvent *event);

    // Hover reveal
    static double submenuRevealDelayForButton(const KesPopupWindowButton *button);
    void scheduleDelayedMenuOpenForButton(KesPopupWindowButton *button);
    void performDelayedMenuOpenForButton(KesPopupWindowButton *button);
    void cancelDelayedMenuOpen();

    // Submenu aim
    void recordSubmenuAimLocation(QPointF point);
    QPointF submenuAimApex() const;
    bool shouldHoldHoverForSubmenuAimFromButton(KesPopupWindowButton *old);
    void endSubmenuAimHoldApplyingHover(bool apply);
    /// The union of the frames of the rows on screen whose source is the button; zero for none.
    QRectF submenuFrameForButton(const KesPopupWindowButton *button) const;
    bool dropdownOfButtonOpensAbove(const KesPopupWindowButton *button) const;

    // Press and drag: what the press tracker reports
    /// The pointer moved with the pressed mouse button held.
    void pressTrackingDragged();
    /// The pressed mouse button came up; released: over the program's own window.
    void pressTrackingReleased();
    /// The press ended without a release the controller saw.
    void pressTrackingLost();
    static bool buttonRepresentsSameTrackingSourceAsButton(const KesPopupWindowButton *a,
                                                           const KesPopupWindowButton *b);

    void postAccessibilityFocusForButton(KesPopupWindowButton *button, bool layoutChanged);

private:
    explicit KesPopupController(std::shared_ptr<KesPopupControllerEnvironment> environment);
    void init();

    void setPopupRowsWithButtonRows(const ButtonRows &rows);
    void connectRow(const KesPopupWindowButtonRow::Ptr &row);
    void disconnectRow(const KesPopupWindowButtonRow::Ptr &row);
    static Buttons buttonsInButtonRows(const ButtonRows &rows);
    void refreshMouseInsideForButtonRows(const ButtonRows &rows, QPointF pointer);
    void restartBoxDetect();
    void cancelBox();
    void cancelPopup(bool quickly);
    void installMonitors();
    void removeMonitors();
    void setKeyboardTipInitialButton(KesPopupWindowButton *button) { m_keyboardTipInitialButton = button; }
    void redrawAllHighlights();

    // Keys
    bool handleMenuKey(int keyCode);
    void handleBarKey(int keyCode, bool commandOrControl);
    KesPopupWindowButton *selectableButtonFromButton(KesPopupWindowButton *button, bool forward) const;
    KesPopupWindowButton *menuLineFromButton(KesPopupWindowButton *button, bool forward) const;
    bool selectOpenChildButtonForButton(KesPopupWindowButton *button);
    static bool selectable(const KesPopupWindowButton *button);
    static bool inWindow(const KesPopupWindowButton *button);

    // Press and drag
    void finishPressTracking(KesPopupWindowButton *releaseButton);
    void pressHoldTimerFired(quint64 press);

    std::shared_ptr<KesPopupControllerEnvironment> m_environment;
    std::unique_ptr<KesPopupWindow> m_popupWindow;
    std::unique_ptr<KesPopupTipController> m_tipController;
    ButtonRows m_popupRows;
    QList<QPointer<KesPopupWindowButton>> m_popupButtons;
    bool m_cancelled = false;
    QPointer<KesPopupWindowButton> m_theActiveButton;
    QRectF m_lastClickedButtonFrame;
    /// The button of the latest mouse-down when its submenu was open then (its press opens nothing).
    QPointer<KesPopupWindowButton> m_mouseDownOnOpenSubmenuButton;
    QRectF m_box;
    QRectF m_mouseBox;
    bool m_enableBoxDetect = false;
    bool m_mouseStartsOutside = false;
    std::shared_ptr<XVBlockTimer> m_cancelTimer;
    int m_monitor = 0;
    std::unique_ptr<XVLocalEventFilter> m_localMouseMovedMonitor;
    int m_notificationObserver = 0;
    double m_scrollDistance = 0;
    std::shared_ptr<XVBlockTimer> m_pollTimer;
    QPointF m_lastPolledMouseLocation;
    QPointer<KesPopupWindowButton> m_keyboardTipInitialButton;
    bool m_keyboardTipArmed = false;
    std::shared_ptr<XVBlockTimer> m_delayedMenuOpenTimer;
    QPointer<KesPopupWindowButton> m_delayedMenuOpenButton;
    double m_delayedMenuOpenDue = 0;
    bool m_opensMenuWithoutInitialSelection = false;
    bool m_mouseDownTrackingActive = false;
    bool m_keyboardNavigating = false;
    KesPopupSubmenuAim m_submenuAim;
    bool m_holdsHoverForSubmenuAim = false;
    bool m_applyingAimHover = false;
    std::shared_ptr<XVBlockTimer> m_submenuAimPauseTimer;

    // The press being tracked.
    struct Press {
        quint64 id = 0;
        QPointer<KesPopupWindowButton> source;
        Qt::MouseButton mouseButton = Qt::LeftButton;
        bool menuOpened = false;
        bool noHoldTimer = true;
        double startY = 0;
        QPointer<KesPopupWindowButton> lastHovered;
        bool dragSeen = false;
        /// The source is a submenu button whose submenu was open when the press began.
        bool startedWithSubmenuOpen = false;
        double startTime = 0;
        std::shared_ptr<XVBlockTimer> holdTimer;
        std::shared_ptr<XVBlockTimer> lostReleaseTimer;
    } m_press;
    quint64 m_nextPressId = 1;
    std::unique_ptr<KesPopupPressTracker> m_pressTracker;
};
