#pragma once

// Shows the tip of the popup's active button (under the pointer or chosen from the keyboard) in a tip
// window beside it. The first tip waits a second; once one was shown the controller is in tip mode and
// the tips of further buttons follow after 0.05 s, until the selection has left all buttons for 0.1 s,
// an action is performed or the popup is reset. The popup controller owns one, feeds it every change of
// the active button and of the rows, and is its delegate. Main thread; the timers run on the main loop.

#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class KesPopupTipControllerDelegate;
class KesPopupWindowButton;
class XVBlockTimer;
class XVTipWindow;

class KesPopupTipController {
public:
    /// Starts a one-shot timer that runs the block after the interval; invalidating it stops it.
    using TimerMaker =
        std::function<std::shared_ptr<XVBlockTimer>(double seconds, std::function<void()> block)>;

    static constexpr double kFirstShowDelaySeconds = 1.0;
    static constexpr double kTipModeShowDelaySeconds = 0.05;
    static constexpr double kNoSelectionSeconds = 0.1;
    static constexpr double kFadeInSeconds = 0.02;
    static constexpr double kFadeOutSeconds = 0.15;

    /// Timers on the main run loop unless a maker is given (tests give a clock of their own).
    explicit KesPopupTipController(TimerMaker timerMaker = nullptr);
    ~KesPopupTipController();
    KesPopupTipController(const KesPopupTipController &) = delete;
    KesPopupTipController &operator=(const KesPopupTipController &) = delete;

    std::shared_ptr<KesPopupTipControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<KesPopupTipControllerDelegate> &delegate) { m_delegate = delegate; }
    XVTipWindow *tipWindow() const { return m_tipWindow.get(); }
    KesPopupWindowButton *tipButton() const { return m_tipButton; }
    bool tipMode() const { return m_tipMode; }
    bool showTimerPending() const;
    bool noSelectionTimerPending() const;

    /// The setting DisableToolTips.
    static bool tipsDisabled();
    double showDelay() const { return m_tipMode ? kTipModeShowDelaySeconds : kFirstShowDelaySeconds; }
    /// The text's size in the tip font plus 6 each way, at least 20 high.
    static QSizeF tipSizeForText(const QString &text);

    /// The active button changed (null: none); suppressTip only hides the tip.
    void selectionChangedToButton(KesPopupWindowButton *button, bool suppressTip);
    void scheduleTipForButton(KesPopupWindowButton *button);
    void showTipForButton(KesPopupWindowButton *button);
    /// The popup's rows were replaced, pushed or popped: the tip follows its button or goes.
    void popupLayoutChanged();
    void actionPerformed() { endTipMode(); }
    void reset() { endTipMode(); }
    void hideTipWindow();
    void endTipMode();

private:
    void stopTimers();
    std::shared_ptr<XVBlockTimer> startTimer(double seconds, std::function<void()> block);

    TimerMaker m_timerMaker;
    std::weak_ptr<KesPopupTipControllerDelegate> m_delegate;
    std::unique_ptr<XVTipWindow> m_tipWindow;
    std::shared_ptr<XVBlockTimer> m_showTimer;
    std::shared_ptr<XVBlockTimer> m_noSelectionTimer;
    QPointer<KesPopupWindowButton> m_tipButton;
    bool m_tipMode = false;
    // Blocks of timers hold the controller through this, weakly.
    std::shared_ptr<KesPopupTipController *> m_self;
};
