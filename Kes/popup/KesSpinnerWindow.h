#pragma once

// The feedback window: a small floating window over the popup button the user pressed, showing a spinner
// while an action runs, then a tick, a cross, a short text, or nothing. It looks like a one-button popup
// bar (the popup's backdrop, colours, heights and paddings) and never takes focus: like the popup it is
// override-redirect and frameless, shown without activation. A click on it goes to its delegate, which
// stops the running action; a failure shakes it sideways (sayNo).
//
// The window is made once and reused; each showing orders it out, sizes it around `center` at `height`,
// rebuilds its views and orders it in, fading in to 0.9 unless it is still visible. A fade-out ends with
// the window hidden; a showing during a fade-out (pending or running) cancels it. Without a compositor the
// opacity does nothing: the window appears at once, stays until its fade has run, and is then hidden, and
// it is shaped to the backdrop's outline.
//
// Geometry is in the popup's screen coordinates (KesPopupScreens: points, y up). Main thread only, except
// fadeOutAfter, which any thread may call, and the property setters.

#include "Kes/popup/KesPopupShadow.h"
#include "Platform/notification/NotificationCenter.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class KesPopupWindowBackgroundView;
class KesShadedImageView;
class KesSpinnerTextView;
class KesSpinnerWindowDelegate;
class XVSpinningProgressIndicator;

namespace platform {
class Compositor;
}

class KesSpinnerWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kLevel = 990;
    static constexpr double kShownAlpha = 0.9;
    /// At or above this alpha the window counts as still visible: a new showing does not fade in again.
    static constexpr double kVisibleAlpha = 0.1;
    static constexpr double kFadeInSeconds = 0.1;
    static constexpr double kFadeOutSeconds = 0.2;
    /// The size the spinner is fitted as (it has no image of its own).
    static constexpr double kSpinnerImageSide = 100;
    /// The shake: each side by this fraction of the width, out in 0.06 s, across in 0.12 s, back in 0.06 s,
    /// starting 0.06 s after the call (single-precision values, as the original timings are).
    static constexpr float kShakeFraction = 0.3f;
    static constexpr float kShakeStepSeconds = 0.06f;
    static constexpr float kShakeCrossSeconds = 0.12f;

    /// Hidden, at alpha 0.
    KesSpinnerWindow();
    ~KesSpinnerWindow() override;

    std::shared_ptr<KesSpinnerWindowDelegate> spinnerDelegate() const;
    void setSpinnerDelegate(const std::weak_ptr<KesSpinnerWindowDelegate> &delegate);
    /// The point the window is centred on at its next showing (popup coordinates).
    QPointF center() const;
    void setCenter(const QPointF &center);
    /// The window's height at its next showing, in points; 0 or less: the popup's button height.
    double showingHeight() const;
    void setHeight(double height);

    XVSpinningProgressIndicator *theSpinner() const { return m_spinner; }
    KesShadedImageView *shadeView() const { return m_shadeView; }
    KesSpinnerTextView *textField() const { return m_textField; }
    /// The window's content: the three views sit in its content container.
    KesPopupWindowBackgroundView *backgroundView() const { return m_backgroundView; }
    /// Whether a fade-out waits for its delay.
    bool hasPendingFade() const { return m_fadeTimer.isActive(); }
    /// The frame of the last sizing, popup coordinates.
    QRectF popupFrame() const { return m_popupFrame; }
    double alpha() const;
    bool isShaking() const { return m_shaking; }
    /// Whether the window shows with the pointer inside its frame.
    bool containsPointer() const;

    /// The popup's foreground colour for the spinner, the icon and the text.
    void updateColors();
    void showSpinning();
    /// The icon (null, or of no height: none), the text (empty: none), or both.
    void showIcon(const QImage &image, const QString &text);
    /// Fades the window out after the delay; a later call replaces an earlier one. Any thread.
    void fadeOutAfter(double seconds);
    /// Stops the spinner and hides the window at alpha 0 at once.
    void hideNow();
    void sayNo();
    /// Sizes the window and lays out its views for the image and text (both empty: the spinner).
    void setFrameForImage(const QImage &image, const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// The transparent margin around the backdrop that holds its shadow: only where a compositor runs.
    int shadowMargin() const;
    void applyWindowFrame();
    void compositorDidChange();
    void orderFront();
    void removeViews();
    void startFadeTimer(double seconds, quint64 showGeneration);
    void fadeOut();
    void stopShake();
    void animateTo(const QPoint &position, double seconds);
    void updateWindowShape();

    mutable std::mutex m_propertyMutex;
    std::weak_ptr<KesSpinnerWindowDelegate> m_delegate;
    QPointF m_center;
    double m_height = 0;

    KesPopupWindowBackgroundView *m_backgroundView = nullptr;
    XVSpinningProgressIndicator *m_spinner = nullptr;
    KesShadedImageView *m_shadeView = nullptr;
    KesSpinnerTextView *m_textField = nullptr;
    QRectF m_popupFrame;
    QTimer m_fadeTimer;
    // Counts showings, so that a fade asked for before the latest showing does not end it.
    std::atomic<quint64> m_showGeneration{0};
    // Counts fades and hides, so that a fade-out ended by a showing does not hide the window later.
    quint64 m_fadeGeneration = 0;
    bool m_fadingOut = false;
    quint64 m_shakeGeneration = 0;
    bool m_shaking = false;
    QPointer<QVariantAnimation> m_moveAnimation;
    platform::NotificationObservation m_configObservation;
    std::shared_ptr<platform::Compositor> m_compositor;
    int m_compositorToken = 0;
    KesPopupShadow m_shadow;
};
