// Universal monitors on the real X input in the test desktop: global events from XInput 2 raw input,
// local ones from our own windows, heard once each.

#include "XVKit/XVUniversalMonitor.h"

#include "Platform/inputmonitor/InputMonitor.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Events = std::vector<std::pair<quint64, qint64>>;
namespace T = platform::InputEventType;

bool xdo(const QStringList &args)
{
    return kestest::xdotool(args);
}

// No --sync: it waits for a move, and there is none when the pointer is already there.
bool moveTo(quint64 window, int x, int y)
{
    return xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                QString::number(x), QString::number(y)});
}

bool contains(const Events &events, std::pair<quint64, qint64> event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

// A test body starts with the pointer at (200, 200) in another application's window, a monitor
// known to be hearing events, and an empty event list. A failed ASSERT in SetUp makes gtest skip
// the body.
class XVUniversalMonitorDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        m_app = std::make_unique<kestest::TestApp>();
        ASSERT_TRUE(m_app->isReady());
        N = m_app->windowId();
        ASSERT_TRUE(moveTo(N, 200, 200));
        // An event type is a bit position in the mask, and a type left out here never needs to be
        // expected in the lists below.
        m_monitor = XVUniversalMonitor::monitorWithMask(
            (1u << T::LeftMouseDown) | (1u << T::LeftMouseUp) | (1u << T::MouseMoved) |
                (1u << T::FlagsChanged) | (1u << T::KeyDown),
            [this](quint64 t, qint64 w) { events.emplace_back(t, w); });
        ASSERT_TRUE(m_monitor->isValid());
        // The selection reaches the server asynchronously: click until the first one is heard.
        bool heard = false;
        // At most 50 tries of 300 ms, about 15 seconds. Waiting for the release rather than the
        // press means the button is up again when the loop ends.
        for (int attempt = 0; attempt < 50 && !heard; ++attempt) {
            xdo({QStringLiteral("click"), QStringLiteral("1")});
            heard = kestest::pumpUntil([&] { return contains(events, {T::LeftMouseUp, N}); }, 300);
        }
        ASSERT_TRUE(heard) << "heard " << events.size() << " events, the first "
                           << (events.empty() ? 0 : events.front().first) << " in "
                           << (events.empty() ? 0 : events.front().second) << "; the window is " << N;
        // Clicks of earlier tries may still be on their way. They must arrive before the list is
        // cleared, or they would be counted as the test's own.
        kestest::pumpFor(300);
        events.clear();
    }

    std::unique_ptr<kestest::TestApp> m_app;
    std::shared_ptr<XVUniversalMonitor> m_monitor;
    // Window number of the other application, which its mouse events must carry.
    qint64 N = 0;
    Events events;
};

} // namespace

TEST_F(XVUniversalMonitorDesktop, GlobalClicksMovesAndModifiersInAnotherApplication)
{
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return events.size() >= 2; }, 10000));
    // Compares the whole list, so a wrong order or an extra event heard by now fails as well as a
    // missing one.
    EXPECT_EQ(events, (Events{{T::LeftMouseDown, N}, {T::LeftMouseUp, N}}));

    events.clear();
    // Waiting with --sync works here, since a relative move by (10, 5) does change the position.
    ASSERT_TRUE(xdo({QStringLiteral("mousemove_relative"), QStringLiteral("--sync"), QStringLiteral("10"),
                     QStringLiteral("5")}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !events.empty(); }, 10000));
    // Only the first event is compared, because one move may be reported in several steps.
    EXPECT_EQ(events.front(), (std::pair<quint64, qint64>{T::MouseMoved, N}));

    events.clear();
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("shift")}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return events.size() >= 2; }, 10000)) << "press and release";
    // A modifier's press and its release both come as FlagsChanged, and with window 0 instead of
    // the window under the pointer.
    for (const auto &event : events)
        EXPECT_EQ(event, (std::pair<quint64, qint64>{T::FlagsChanged, 0}));
}

TEST_F(XVUniversalMonitorDesktop, AClickInOurOwnWindowIsHeardOnceThroughTheLocalMonitor)
{
    QWidget own;
    own.resize(200, 150);
    own.show();
    // The window number exists only with the native window, and a click can land in it only once
    // it is on screen.
    ASSERT_TRUE(kestest::pumpUntil([&] { return own.windowHandle() && own.windowHandle()->isExposed(); }));
    const qint64 W = qint64(own.windowHandle()->winId());
    ASSERT_TRUE(moveTo(quint64(W), 50, 50));
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return contains(events, {T::LeftMouseUp, W}); }, 10000));

    // A global click after it: once it arrives, a global copy of the first click would have too.
    ASSERT_TRUE(moveTo(quint64(N), 200, 200));
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return contains(events, {T::LeftMouseUp, N}); }, 10000));
    // The list was not cleared between the two clicks, so a late duplicate of the first would make
    // this 2. The second click carries N and cannot add to the count for W.
    EXPECT_EQ(std::count(events.begin(), events.end(), std::pair<quint64, qint64>{T::LeftMouseDown, W}), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), std::pair<quint64, qint64>{T::LeftMouseUp, W}), 1);
}

TEST_F(XVUniversalMonitorDesktop, OneClickElsewhereRunsHousekeepingEightTimes)
{
    int runs = 0;
    auto housekeeping = XVUniversalMonitor::housekeepingMonitorWithBlock([&] { ++runs; });
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    // The press and the release give four runs each, 4 + 4 = 8. The fixture's own monitor hears
    // the same click but writes to its event list, not to this counter.
    ASSERT_TRUE(kestest::pumpUntil([&] { return runs == 8; }, 10000));
    // Keeps the loop going after the eighth run, so that a ninth would show.
    kestest::pumpFor(500);
    EXPECT_EQ(runs, 8);
}
