// The X11 workspace against the test desktop: the test application is found by its window, named from its
// desktop entry, reported frontmost, and its launch, activation and quitting reach an observer.

#include "Platform/workspace/linux/X11Workspace.h"
#include "XVKit/XVSystemQueries.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {
// One notification as it arrived. The application is kept by value, so what was reported at
// termination can still be examined after the process has gone.
struct Seen {
    platform::WorkspaceChange change;
    platform::RunningApplication app;
};

// Matches the process as well as the kind of change, since other programs on the desktop may be
// reported too.
bool sawChange(const std::vector<Seen> &seen, platform::WorkspaceChange change, qint32 pid)
{
    for (const auto &s : seen) {
        if (s.change == change && s.app.pid == pid)
            return true;
    }
    return false;
}
} // namespace

// The steps build on each other: desktop entry, observer, application start, queries, quitting,
// and last the removed observer.
TEST(X11WorkspaceDesktop, NamesTheTestAppAsFrontmostAndReportsItsQuitting)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    // Qt's windows carry no desktop-file property, only WM_CLASS: the entry's StartupWMClass ties them.
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    // The file name without its suffix is the bundle identifier expected below, and the Name line
    // is the expected display name.
    QFile entry(applications + QStringLiteral("/org.kestrix.TestApp.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write("[Desktop Entry]\nType=Application\nName=Kestrix Test Application\n"
                "Exec=KestrixTestApp\nStartupWMClass=KestrixTestApp\n");
    // Closing writes out the buffered text, so the entry is complete on disk before the workspace
    // is made.
    entry.close();

    auto workspace = platform::makeX11Workspace();
    std::vector<Seen> seen;
    // Registered before the application starts, so that its launch is not missed. The callback
    // holds seen by reference, so seen has to stay alive until the observer is removed.
    const int token = workspace->addObserver(
        [&](platform::WorkspaceChange change, const platform::RunningApplication &app) {
            seen.push_back({change, app});
        });

    auto app = std::make_unique<kestest::TestApp>();
    ASSERT_TRUE(app->isReady());
    const auto pid = qint32(app->pid());

    // Window changes arrive as events, so the test has to keep the event loop running while it
    // waits. The check is fatal because the queries below rely on the application being in front.
    ASSERT_TRUE(kestest::pumpUntil([&] { return workspace->frontmostPid() == pid; }));
    EXPECT_EQ(workspace->menuBarOwnerPid(), pid);
    const auto running = workspace->applicationForPid(pid);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->bundleIdentifier, QStringLiteral("org.kestrix.TestApp"));
    EXPECT_EQ(running->localizedName, QStringLiteral("Kestrix Test Application"));
    EXPECT_TRUE(running->active);
    // The expected path has its symbolic links resolved, as the workspace reports the real file.
    EXPECT_EQ(running->executablePath, QFileInfo(kestest::TestApp::executablePath()).canonicalFilePath());
    const auto installed = workspace->installedApplication(QStringLiteral("org.kestrix.TestApp"));
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->name, QStringLiteral("Kestrix Test Application"));

    // The program's queries answer through the installed workspace.
    platform::Workspace::setShared(workspace);
    // These functions take no workspace argument; they answer from the shared one that was just
    // set.
    EXPECT_EQ(XVFrontmostAppPid(), pid);
    EXPECT_EQ(XVBundleIdentifierForPid(pid), QStringLiteral("org.kestrix.TestApp"));
    EXPECT_EQ(XVAppNameForBundleIdentifier(QStringLiteral("org.kestrix.TestApp")),
              QStringLiteral("Kestrix Test Application"));
    // Cleared again so that the shared workspace does not carry over into other tests of the same
    // process.
    platform::Workspace::setShared(nullptr);

    EXPECT_TRUE(kestest::pumpUntil([&] {
        // Both changes stay in seen once reported, so it does not matter which came first or
        // whether they arrived during the earlier wait.
        return sawChange(seen, platform::WorkspaceChange::Launched, pid) &&
               sawChange(seen, platform::WorkspaceChange::Activated, pid);
    }));

    app->quit();
    EXPECT_TRUE(
        kestest::pumpUntil([&] { return sawChange(seen, platform::WorkspaceChange::Terminated, pid); }));
    // The notice of termination must still carry the identifier, although the process can no
    // longer be looked up by then.
    for (const auto &s : seen) {
        if (s.change == platform::WorkspaceChange::Terminated && s.app.pid == pid) {
            EXPECT_EQ(s.app.bundleIdentifier, QStringLiteral("org.kestrix.TestApp"));
        }
    }
    EXPECT_FALSE(workspace->applicationForPid(pid));
    EXPECT_NE(workspace->frontmostPid(), pid);

    // A removed observer hears nothing more.
    workspace->removeObserver(token);
    // Taken after the removal, so that only notifications arriving later would change the count.
    const size_t before = seen.size();
    kestest::TestApp second;
    ASSERT_TRUE(second.isReady());
    // An event that must not happen cannot be waited for, so the loop runs for a fixed time to
    // give a stray notification the chance to arrive.
    kestest::pumpFor(300);
    EXPECT_EQ(seen.size(), before);
}
