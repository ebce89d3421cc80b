#include "XVKit/XVLocalEventFilter.h"

#include "Platform/inputmonitor/InputMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

XVLocalEventFilter::XVLocalEventFilter(quint64 mask, XVUniversalMonitorBlock block)
    : m_mask(mask), m_block(std::move(block))
{
    QCoreApplication::instance()->installEventFilter(this);
}

XVLocalEventFilter::~XVLocalEventFilter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

std::optional<quint32> XVLocalEventFilter::eventTypeFor(const QEvent *event)
{
    using namespace platform::InputEventType;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto button = static_cast<const QMouseEvent *>(event)->button();
        return button == Qt::LeftButton    ? LeftMouseDown
               : button == Qt::RightButton ? RightMouseDown
                                           : OtherMouseDown;
    }
    case QEvent::MouseButtonRelease: {
        const auto button = static_cast<const QMouseEvent *>(event)->button();
        return button == Qt::LeftButton    ? LeftMouseUp
               : button == Qt::RightButton ? RightMouseUp
                                           : OtherMouseUp;
    }
    case QEvent::MouseMove: {
        const auto buttons = static_cast<const QMouseEvent *>(event)->buttons();
        if (buttons & Qt::LeftButton)
            return LeftMouseDragged;
        if (buttons & Qt::RightButton)
            return RightMouseDragged;
        return buttons ? OtherMouseDragged : MouseMoved;
    }
    case QEvent::Wheel:
        return ScrollWheel;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->isAutoRepeat())
            return std::nullopt;
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
            return FlagsChanged;
        default:
            return event->type() == QEvent::KeyPress ? KeyDown : KeyUp;
        }
    }
    default:
        return std::nullopt;
    }
}

bool XVLocalEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Input reaches a window first and is then passed on to its widgets; watching the windows alone
    // sees every event once.
    if (!watched->isWindowType())
        return false;
    const std::optional<quint32> type = eventTypeFor(event);
    if (type && platform::inputMaskContains(m_mask, *type))
        m_block(*type, qint64(static_cast<QWindow *>(watched)->winId()));
    return false; // the event goes on unchanged
}
