#pragma once

// An indeterminate progress indicator: a ring of fins, one at full strength and the others fading behind
// it, turning clockwise one fin per step while it animates.

#include "XVKit/XVBlockTimer.h"

#include <QColor>
#include <QWidget>

#include <memory>

class XVSpinningProgressIndicator : public QWidget {
    Q_OBJECT
public:
    /// Seconds between two steps of the ring.
    static constexpr double kStepIntervalSeconds = 0.08;

    explicit XVSpinningProgressIndicator(QWidget *parent = nullptr);
    XVSpinningProgressIndicator(const QRect &frame, QWidget *parent = nullptr);
    ~XVSpinningProgressIndicator() override;

    /// Whether the caller started the animation (the timer runs only while the view is in a window).
    bool isAnimating() const { return m_animating; }
    void setAnimating(bool animating) { m_animating = animating; }
    /// The fin drawn at full strength, 0 to numFins() - 1.
    int position() const { return m_position; }
    void setPosition(int position) { m_position = position; }
    int numFins() const { return m_numFins; }
    void setNumFins(int numFins) { m_numFins = numFins; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    /// The repeating step timer while it runs, else null.
    std::shared_ptr<XVBlockTimer> timer() const { return m_timer; }
    void setTimer(std::shared_ptr<XVBlockTimer> timer) { m_timer = std::move(timer); }

    /// Shows the view and starts stepping; nothing when already animating. A view without a parent is not
    /// shown (that would open it as a window of its own): it shows and steps once placed in a window.
    void startAnimation();
    /// Stops stepping and hides the view.
    void stopAnimation();
    /// Starts the step timer, replacing any previous one, while the view is in a window.
    void actuallyStartAnimation();
    /// Stops the step timer and asks for a redraw.
    void actuallyStopAnimation();
    /// One step: the next fin leads.
    void updateFrame(XVBlockTimer *timer);

    /// Whether the view sits in a window's widget tree (has a parent widget).
    bool isInWindow() const { return parentWidget() != nullptr; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    /// Called after the view was moved into or out of a window.
    virtual void viewDidMoveToWindow();

private:
    bool m_animating = false;
    int m_position = 0;
    int m_numFins = 8;
    QColor m_color = Qt::black;
    std::shared_ptr<XVBlockTimer> m_timer;
};
