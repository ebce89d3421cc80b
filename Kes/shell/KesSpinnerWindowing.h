#pragma once

// The feedback window as the shell controls it (the display's spinner window): spinner, tick, cross,
// a short text, fading and shaking. Main thread only.

#include <QPointF>
#include <QString>

#include <functional>

class KesSpinnerWindowing {
public:
    virtual ~KesSpinnerWindowing() = default;

    /// Centres the window on the point, at the height in points.
    virtual void setGeometry(const QPointF &center, double height) = 0;
    virtual void showSpinning() = 0;
    /// The named image ("tick", "cross"; empty for none) and the text (empty for none).
    virtual void showIcon(const QString &imageName, const QString &text) = 0;
    virtual void fadeOutAfter(double seconds) = 0;
    virtual void hideNow() = 0;
    /// A sideways shake.
    virtual void sayNo() = 0;
    /// Whether the window shows with the pointer over it (mouse activity there is the window's own).
    virtual bool containsPointer() const { return false; }
    /// What a click on the window runs (the application delegate's stop of the running action); a window
    /// that takes no clicks ignores it.
    virtual void setClickHandler(std::function<void()> handler) { (void)handler; }
};
