#include "XVKit/XVAppMonitor.h"

#include "Platform/notification/NotificationCenter.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include <gtest/gtest.h>

using platform::RunningApplication;

namespace {
RunningApplication app(qint32 pid, const char *id)
{
    return {pid, QString::fromUtf8(id), QString::fromUtf8(id), {}, false};
}

struct StoppedRecorder {
    QList<RunningApplication> stopped;
    platform::NotificationObservation observation{
        XVAppMonitorAppStoppedRunning, nullptr, [this](const platform::Notification &n) {
            if (auto a = XVAppMonitor::applicationFromUserInfo(n.userInfo))
                stopped.append(*a);
        }};
};
} // namespace

TEST(XVAppMonitor, StartsFromTheCurrentListWithoutNotificationsAndReportsQuits)
{
    auto workspace = std::make_shared<platform::FakeWorkspace>();
    workspace->launch(app(10, "org.example.A"));
    StoppedRecorder recorder;
    XVAppMonitor monitor(workspace);
    EXPECT_TRUE(recorder.stopped.isEmpty());
    ASSERT_EQ(monitor.knownApps().size(), 1u);

    workspace->launch(app(11, "org.example.B"));
    EXPECT_EQ(monitor.knownApps().size(), 2u);
    workspace->terminate(10);
    ASSERT_EQ(recorder.stopped.size(), 1);
    EXPECT_EQ(recorder.stopped[0], app(10, "org.example.A"));
    EXPECT_EQ(monitor.knownApps().count(10), 0u);
}

TEST(XVAppMonitor, UpdatesPostOnePerVanishedPidAndNoneForAReusedPid)
{
    auto workspace = std::make_shared<platform::FakeWorkspace>();
    XVAppMonitor monitor(workspace);
    StoppedRecorder recorder;
    monitor.updateWithApps({app(3, "c"), app(1, "a"), app(2, "b")});
    EXPECT_TRUE(recorder.stopped.isEmpty());

    // Two quit between updates: two notifications, in the order of the old map (by pid).
    monitor.updateWithApps({app(2, "b")});
    ASSERT_EQ(recorder.stopped.size(), 2);
    EXPECT_EQ(recorder.stopped[0].pid, 1);
    EXPECT_EQ(recorder.stopped[1].pid, 3);

    // Pid 2 quit and another program started with the same pid before this update: nothing to tell.
    monitor.updateWithApps({app(2, "another")});
    EXPECT_EQ(recorder.stopped.size(), 2);
    EXPECT_EQ(monitor.knownApps().at(2).bundleIdentifier, QStringLiteral("another"));
}
