/*
 * Drives the monitors with a fake global input source and with Qt mouse events sent to a window of
 * this process, so no real input is needed. Global and local events take separate ways in but end
 * in the same block, as a type and a window number, and the tests check that an event over our own
 * window is not heard from both. The fixture installs the fake before a test makes its monitor,
 * because that is where the monitor registers. Housekeeping runs are queued, so their test pumps
 * the event loop before it counts.
 */
#include "XVKit/XVUniversalMonitor.h"

#include "Platform/inputmonitor/fake/FakeInputMonitor.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes to the same trace as the monitor's block, so the order of the entries shows who saw a
// press first.
class RecordingWindow : public QWindow {
public:
    explicit RecordingWindow(std::vector<QString> *trace) : m_trace(trace) {}

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            m_trace->push_back(
                QStringLiteral("window %1").arg(static_cast<QMouseEvent *>(event)->position().x()));
        // Recording does not consume the event; the base class still handles it and decides the
        // result.
        return QWindow::event(event);
    }

private:
    std::vector<QString> *m_trace;
};

class XVUniversalMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { platform::InputMonitor::setShared(m_input); }
    void TearDown() override { platform::InputMonitor::setShared(nullptr); }

    std::shared_ptr<platform::FakeInputMonitor> m_input = std::make_shared<platform::FakeInputMonitor>();
};

} // namespace

TEST_F(XVUniversalMonitorTest, WithoutABlockNothingIsInstalled)
{
    // The mask asks for every type, so the empty block is the only reason for installing nothing.
    auto monitor = XVUniversalMonitor::monitorWithMask(~quint64(0), {});
    EXPECT_FALSE(monitor->isValid());
    EXPECT_EQ(m_input->monitorCount(), 0);
}

TEST_F(XVUniversalMonitorTest, GlobalEventsOfTheMaskReachTheBlockUntilStopped)
{
    std::vector<std::pair<quint64, qint64>> calls;
    // The mask is 2 + 64 = 66. Type 2 would need the bit of value 4, which is not in it.
    auto monitor = XVUniversalMonitor::monitorWithMask(
        (1u << 1) | (1u << 6), [&](quint64 type, qint64 window) { calls.emplace_back(type, window); });
    EXPECT_TRUE(monitor->isValid());
    m_input->post(1, 4711);
    m_input->post(2, 4711); // not in the mask
    // Window numbers are signed, and a negative one has to arrive unchanged.
    m_input->post(6, -3);
    EXPECT_EQ(calls, (std::vector<std::pair<quint64, qint64>>{{1, 4711}, {6, -3}}));

    monitor->stopMonitor();
    // Stopping twice is allowed: the removal count below stays at 1.
    monitor->stopMonitor();
    EXPECT_FALSE(monitor->isValid());
    EXPECT_EQ(m_input->removedCount(), 1);
    m_input->post(1, 4711);
    EXPECT_EQ(calls.size(), 2u);

    // Releasing a live monitor removes its global monitor too.
    auto second = XVUniversalMonitor::monitorWithMask(1u << 1, [](quint64, qint64) {});
    second.reset();
    EXPECT_EQ(m_input->monitorCount(), 0);
}

TEST_F(XVUniversalMonitorTest, WithoutGlobalInputTheMonitorIsNotValid)
{
    m_input->setAvailable(false);
    auto monitor = XVUniversalMonitor::monitorWithMask(1u << 1, [](quint64, qint64) {});
    EXPECT_FALSE(monitor->isValid());
}

TEST_F(XVUniversalMonitorTest, LocalEventsCallTheBlockAndThenReachTheWindowUnchanged)
{
    std::vector<QString> trace;
    RecordingWindow window(&trace);
    window.create();
    auto monitor = XVUniversalMonitor::monitorWithMask(1u << 1, [&](quint64 type, qint64 windowNumber) {
        // The comparison prints as 1 when the window number matches, so "block 1 1" means type 1
        // in the right window.
        trace.push_back(QStringLiteral("block %1 %2").arg(type).arg(windowNumber == qint64(window.winId())));
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 9), QPointF(7, 9), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(8, 9), QPointF(8, 9), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // Type 3 is outside the mask: the window gets this press, but the block adds no entry.
    QCoreApplication::sendEvent(&window, &right);
    EXPECT_EQ(trace, (std::vector<QString>{QStringLiteral("block 1 1"), QStringLiteral("window 7"),
                                           QStringLiteral("window 8")}));

    // A global event over one of our own windows is the local monitor's: the block hears it once.
    m_input->post(1, qint64(window.winId()));
    EXPECT_EQ(trace.size(), 3u);
}

TEST_F(XVUniversalMonitorTest, HousekeepingRunsFourTimesPerMouseDownAndUp)
{
    int runs = 0;
    auto monitor = XVUniversalMonitor::housekeepingMonitorWithBlock([&] { ++runs; });
    m_input->post(3, 1); // right mouse down is not housekeeping
    m_input->post(1, 1);
    m_input->post(2, 1);
    EXPECT_EQ(runs, 0) << "runs go through the main queue, never inline";
    // Two events with four runs each make 8; the right press adds none.
    EXPECT_TRUE(kestest::pumpUntil([&] { return runs == 8; }, 10000));
    // Leaves time for a surplus run to show up before the count is checked again.
    kestest::pumpFor(300);
    EXPECT_EQ(runs, 8);

    runs = 0;
    m_input->post(12, 0); // a modifier change
    EXPECT_TRUE(kestest::pumpUntil([&] { return runs == 4; }, 10000));
}
