#include "XVKit/XVDraggableImageView.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void sendMouse(QWidget *view, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(view->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

TEST(XVDraggableImageView, DraggingTheImageMovesItsWindow)
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 200, 150);
    auto *view = new XVDraggableImageView(&window);
    view->setGeometry(20, 20, 64, 64);
    window.show();
    ASSERT_TRUE(kestest::pumpUntil([&] { return window.pos() == QPoint(100, 100); }));
    EXPECT_TRUE(view->mouseDownCanMoveWindow());

    // Offscreen there is no window manager to hand the move to, so the view moves the window itself.
    sendMouse(view, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, QPoint(40, 50), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(kestest::pumpUntil([&] { return window.pos() == QPoint(130, 140); }));
    // The press point stays under the mouse: moving back by the same amount in window terms.
    sendMouse(view, QEvent::MouseMove, QPoint(0, 0), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(kestest::pumpUntil([&] { return window.pos() == QPoint(120, 130); }));
    sendMouse(view, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::LeftButton, Qt::NoButton);

    // After the release, and with another button, moving does nothing.
    sendMouse(view, QEvent::MouseMove, QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    sendMouse(view, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    sendMouse(view, QEvent::MouseMove, QPoint(60, 60), Qt::NoButton, Qt::RightButton);
    kestest::pumpFor(50);
    EXPECT_EQ(window.pos(), QPoint(120, 130));
}

} // namespace
