// Universal monitors fed by the real event-monitor helper in the test desktop.

#include "Kes/capture/KesMonitorConnection.h"
#include "Kes/capture/KesUniversalMonitor.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {
using Events = std::vector<std::pair<quint64, qint64>>;

// Clicks until the monitor hears one (the helper may not watch yet right after its launch).
bool clickUntilHeard(Events &events)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        kestest::xdotool({QStringLiteral("click"), QStringLiteral("1")});
        if (kestest::pumpUntil([&] { return !events.empty(); }, 300)) {
            kestest::pumpFor(500);
            return true;
        }
    }
    return false;
}
} // namespace

TEST(KesUniversalMonitorDesktop, ClicksArriveAndAKilledHelperIsReplaced)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::TestApp app;
    ASSERT_TRUE(app.isReady());
    const qint64 N = app.windowId();
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(N),
                                  QStringLiteral("200"), QStringLiteral("200")}));

    auto &connection = KesUniversalMonitor::sharedConnection();
    Events events;
    auto monitor =
        KesUniversalMonitor::monitorWithMask(70, [&](quint64 t, qint64 w) { events.emplace_back(t, w); });
    ASSERT_TRUE(clickUntilHeard(events));
    events.clear();
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return events.size() == 2; }, 10000));
    EXPECT_EQ(events, (Events{{1, N}, {2, N}}));

    const QString firstName = connection.portName();
    const qint64 firstPid = connection.helperPid();
    ASSERT_GT(firstPid, 0);
    ::kill(pid_t(firstPid), SIGKILL);
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return connection.helperPid() != 0 && connection.helperPid() != firstPid; }, 20000));
    EXPECT_NE(connection.portName(), firstName);
    EXPECT_TRUE(connection.portName().startsWith(QStringLiteral("com.harrowind.kestrix-monitor-port.")));
    events.clear();
    ASSERT_TRUE(clickUntilHeard(events)) << "events continue with the new helper";
    EXPECT_EQ(events.front(), (std::pair<quint64, qint64>{1, N}));

    // Dropping the only monitor stops the connection; the helper quits by itself.
    const qint64 pid = connection.helperPid();
    monitor.reset();
    EXPECT_FALSE(connection.isActive());
    EXPECT_TRUE(kestest::pumpUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 20000));
}
