#pragma once

// Follows one press of a popup button without a nested event loop: while it exists, an application-wide
// event filter reports the moves with the pressed mouse button held and that button's release, wherever
// Qt delivers them (the pressed button keeps the implicit grab). The events still reach their widgets.
// Main thread.

#include <QObject>

#include <functional>

class KesPopupPressTracker final : public QObject {
public:
    /// Installs itself on the application; removed again when destroyed.
    KesPopupPressTracker(Qt::MouseButton button, std::function<void()> dragged,
                         std::function<void()> released);
    ~KesPopupPressTracker() override;

    Qt::MouseButton mouseButton() const { return m_button; }
    /// Reports nothing more from now on (safe inside the tracker's own callbacks).
    void stop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Qt::MouseButton m_button;
    std::function<void()> m_dragged;
    std::function<void()> m_released;
};
