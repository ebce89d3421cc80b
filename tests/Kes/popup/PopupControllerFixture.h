#pragma once

// The popup controller's tests: a scripted world (pointer, clock with timers that fire only when the
// test moves it on, mouse buttons, global input, notifications from other programs, screens), the popup
// look's pinned settings, and buttons and rows made per test.

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupController.h"
#include "Kes/popup/KesPopupControllerEnvironment.h"
#include "Kes/popup/KesPopupWindow.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/popup/KesPopupWindowButtonRow.h"
#include "Platform/distributednotification/fake/FakeDistributedNotificationCenter.h"
#include "Platform/inputmonitor/InputMonitor.h"
#include "Platform/inputmonitor/fake/FakeInputMonitor.h"
#include "XVKit/XVBlockTimer.h"
#include "XVKit/XVPostedKeyRegistry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace popuptest {

class FakePopupEnvironment : public KesPopupControllerEnvironment {
public:
    QPointF pointer{1000, 1000};
    Qt::MouseButtons buttons = Qt::NoButton;
    std::shared_ptr<platform::FakeInputMonitor> monitor = std::make_shared<platform::FakeInputMonitor>();
    std::shared_ptr<platform::FakeDistributedNotificationCenter> center =
        std::make_shared<platform::FakeDistributedNotificationCenter>();
    QSet<qint64> ownWindows;
    bool keyboardFocus = false;
    QList<QRectF> screens{QRectF(0, 0, 2000, 1200)};

    /// How often the controller asked for the pointer (on the desktop, each ask is a round trip).
    int pointerReads = 0;

    QPointF pointerLocation() override
    {
        ++pointerReads;
        return pointer;
    }
    double uptime() override { return m_now; }
    std::shared_ptr<XVBlockTimer> scheduleTimer(double seconds, bool repeats,
                                                std::function<void()> block) override
    {
        auto timer = XVBlockTimer::timerWithTimeInterval(seconds, std::move(block), repeats);
        m_timers.push_back({m_now + seconds, seconds, timer});
        return timer;
    }
    Qt::MouseButtons mouseButtons() override { return buttons; }
    std::shared_ptr<platform::InputMonitor> inputMonitor() override { return monitor; }
    std::shared_ptr<platform::DistributedNotificationCenter> notificationCenter() override { return center; }
    bool isOwnWindow(qint64 windowNumber) override { return ownWindows.contains(windowNumber); }
    bool ownWindowHasKeyboard() override { return keyboardFocus; }
    QList<QRectF> screenFrames() override { return screens; }

    /// Moves the clock on, firing every timer that falls due on the way, in time order.
    void advance(double seconds)
    {
        const double end = m_now + seconds + 1e-9;
        while (true) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->timer->isValid() && it->due <= end && (next == m_timers.end() || it->due < next->due))
                    next = it;
            if (next == m_timers.end())
                break;
            m_now = std::max(m_now, next->due);
            const auto timer = next->timer;
            if (timer->repeats())
                next->due += std::max(next->interval, 1e-6);
            timer->fire();
        }
        m_now = end;
        m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                      [](const Pending &pending) { return !pending.timer->isValid(); }),
                       m_timers.end());
    }
    /// Moves the pointer and lets one poll see it.
    void movePointer(QPointF to, double seconds = 1.0 / 30)
    {
        pointer = to;
        advance(seconds);
    }

private:
    struct Pending {
        double due;
        double interval;
        std::shared_ptr<XVBlockTimer> timer;
    };
    double m_now = 0;
    std::vector<Pending> m_timers;
};

class PopupControllerTest : public PopupLookTest {
protected:
    std::shared_ptr<FakePopupEnvironment> m_env = std::make_shared<FakePopupEnvironment>();
    std::shared_ptr<KesPopupController> m_controller;
    std::vector<QPointer<KesPopupWindowButton>> m_buttons;
    /// Where the display asks the popup to appear: well away from the offscreen cursor at the origin.
    QPointF m_location{600, 500};

    void SetUp() override
    {
        PopupLookTest::SetUp();
        XVPostedKeyRegistry::shared().clear();
        m_env->pointer = m_location;
        m_controller = KesPopupController::create(m_env);
        m_controller->popupWindow()->setVisibleFrameProvider(
            [](QPointF) { return QRectF(0, 0, 2000, 1200); });
    }

    void TearDown() override
    {
        m_controller->cancelPopupQuickly();
        m_controller.reset();
        for (const QPointer<KesPopupWindowButton> &button : m_buttons)
            delete button.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::InputMonitor::setSelfKeyClassifier(nullptr);
        XVPostedKeyRegistry::shared().clear();
        PopupLookTest::TearDown();
    }

    /// A button made by the controller, as the display makes them; records its presses.
    KesPopupWindowButton *button(const QString &title, bool cancels = true, int *presses = nullptr)
    {
        KesPopupWindowButton *made = m_controller->newButtonWithTitle(title, nullptr, cancels, [presses] {
            if (presses)
                ++*presses;
        });
        made->setPresentationMode(KesPopupWindowButton::ModeText);
        m_buttons.emplace_back(made);
        return made;
    }
    QList<KesPopupWindowButton *> buttons(const QStringList &titles)
    {
        QList<KesPopupWindowButton *> made;
        for (const QString &title : titles)
            made.append(button(title));
        return made;
    }
    /// A row; one opened from a source lines up with the source's frame, as the display's do.
    static KesPopupWindowButtonRow::Ptr row(const QList<KesPopupWindowButton *> &buttons,
                                            const QString &id = "root",
                                            KesPopupWindowButton *source = nullptr, bool vertical = false)
    {
        const QRectF anchor = source ? KesPopupController::screenFrameForButton(source) : QRectF();
        auto made = KesPopupWindowButtonRow::buttonRowWithButtons(buttons, id, anchor, 0, true, source);
        made->setVertical(vertical);
        return made;
    }
    /// A bar of the titles shown below the location.
    QList<KesPopupWindowButton *> showBar(const QStringList &titles, bool keyboardMode = false,
                                          KesPopupWindowButton *active = nullptr)
    {
        const QList<KesPopupWindowButton *> made = buttons(titles);
        m_controller->doPopupWithButtonRows({row(made)}, m_location, KesPopupWindow::PointerSideBelow,
                                            keyboardMode, active);
        return made;
    }
    static QPointF centerOf(const KesPopupWindowButton *button)
    {
        return KesPopupController::screenFrameForButton(button).center();
    }
    void postGlobal(quint32 type, qint64 window = 77)
    {
        platform::InputEvent event;
        event.type = type;
        event.windowNumber = window;
        m_env->monitor->post(event);
    }
    void postScroll(double dx, double dy)
    {
        platform::InputEvent event;
        event.type = platform::InputEventType::ScrollWheel;
        event.windowNumber = 77;
        event.scrollingDeltaX = dx;
        event.scrollingDeltaY = dy;
        m_env->monitor->post(event);
    }
    void postKey(int keyCode)
    {
        platform::InputEvent event;
        event.type = platform::InputEventType::KeyDown;
        event.keyCode = keyCode;
        m_env->monitor->post(event);
    }
};

} // namespace popuptest
