#include "Kes/popup/KesPopupPressTracker.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

KesPopupPressTracker::KesPopupPressTracker(Qt::MouseButton button, std::function<void()> dragged,
                                           std::function<void()> released)
    : m_button(button), m_dragged(std::move(dragged)), m_released(std::move(released))
{
    QCoreApplication::instance()->installEventFilter(this);
}

KesPopupPressTracker::~KesPopupPressTracker()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void KesPopupPressTracker::stop()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_dragged = nullptr;
    m_released = nullptr;
}

bool KesPopupPressTracker::eventFilter(QObject *watched, QEvent *event)
{
    // Widgets only: the same event also passes the window it arrived at.
    if (!qobject_cast<QWidget *>(watched))
        return false;
    if (event->type() == QEvent::MouseMove) {
        if (static_cast<QMouseEvent *>(event)->buttons().testFlag(m_button) && m_dragged)
            m_dragged();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == m_button && m_released) {
            // The callback ends the press and stops this tracker: call a copy.
            const std::function<void()> released = m_released;
            released();
        }
    }
    return false;
}
