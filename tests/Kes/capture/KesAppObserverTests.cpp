/*
 * Drives a KesAppObserver with a fake workspace and a fake accessibility service, and checks its
 * recent applications and pids, the state of its observer for each process and the selection info
 * it stores. Activations show in the lists at once, but an observer is installed after a delay, so
 * tests that look at one call waitForPreparation first. Posted selection notices are awaited by
 * pumping the event loop. Entries by application id outlive the process, whereas those by pid are
 * dropped when it ends.
 */
#include "Kes/capture/KesAppObserver.h"

#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "Platform/workspace/fake/FakeWorkspace.h"
#include "XVKit/XVAppMonitor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::RunningApplication;

namespace {
constexpr qint32 kOwnPid = 900;
const QString kSelected = QStringLiteral("AXSelectedTextChanged");

// Uses the id as the display name too, which is why log lines can be matched by the id alone.
RunningApplication app(qint32 pid, const QString &id)
{
    return {pid, id, id, {}, false};
}

class KesAppObserverTest : public ::testing::Test {
protected:
    KesAppObserverTest()
    {
        // Applications with an accessibility tree; pid 13 has none.
        for (qint32 pid : {10, 11, 12, kOwnPid})
            m_ax->setApplication(pid, m_ax->makeElement(QStringLiteral("AXApplication"), pid));
    }

    std::unique_ptr<KesAppObserver> makeObserver()
    {
        return std::make_unique<KesAppObserver>(m_workspace, m_ax, kOwnPid);
    }

    // Lets the delayed observer installation run.
    static void waitForPreparation()
    {
        // Waits 200 ms longer than the delay itself, so that the timer has fired and its work is
        // done before the test goes on.
        kestest::pumpFor(int(KesAppObserver::kPrepareDelaySeconds * 1000) + 200);
    }

    int registrationsFor(qint32 pid) const
    {
        // The fake keys a registration by pid and notification, as in "10:AXSelectedTextChanged".
        return int(m_ax->registrations().count(QStringLiteral("%1:%2").arg(pid).arg(kSelected)));
    }

    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
    std::shared_ptr<platform::FakeAccessibility> m_ax = std::make_shared<platform::FakeAccessibility>();
    // Built from m_workspace, so it has to stay declared after it. It also has to live as long as
    // the test, since it reports applications that quit.
    XVAppMonitor m_monitor{m_workspace};
};
} // namespace

TEST_F(KesAppObserverTest, StartsWithTheFrontmostAppAndObservesItsSelectionChanges)
{
    m_workspace->launch(app(10, "org.example.Editor"));
    m_workspace->activate(10);
    // Made after the activation, so no activation notice reaches it: the constructor has to pick
    // up the front application by itself.
    auto observer = makeObserver();
    EXPECT_EQ(observer->recentlyUsedApps(), QStringList{"org.example.Editor"});
    EXPECT_EQ(observer->recentlyActivePids(), QList<qint32>{10});
    EXPECT_EQ(observer->lastActivePidOtherThanUs(), 10);
    EXPECT_EQ(observer->observerStateForPid(10), KesAppObserver::ObserverState::None); // not before the delay

    waitForPreparation();
    EXPECT_EQ(observer->observerStateForPid(10), KesAppObserver::ObserverState::Installed);
    EXPECT_EQ(registrationsFor(10), 1);

    auto field = m_ax->makeElement(QStringLiteral("AXTextArea"), 10);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    m_ax->postNotification(field, kSelected);
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(kestest::pumpUntil([&] { return observer->infoForPid(10).has_value(); }));
    const QVariantMap info = *observer->infoForPid(10);
    EXPECT_EQ(platform::axElementFromVariant(info.value(KesAppObserver::TextElementKey)), field);
    EXPECT_GE(info.value(KesAppObserver::TimestampKey).toDateTime(), before);
}

TEST_F(KesAppObserverTest, ActivationsOfOthersAndOfThisProgram)
{
    // Made while nothing is in front, so the entries below come from activations alone. Launching
    // by itself adds none.
    auto observer = makeObserver();
    for (const auto &a :
         {app(10, "org.example.A"), app(11, "org.example.B"), app(kOwnPid, "com.harrowind.kestrix")})
        m_workspace->launch(a);

    m_workspace->activate(10);
    m_workspace->activate(11);
    m_workspace->activate(kOwnPid);
    // This program enters the recent applications but neither the pids nor the last other active one.
    EXPECT_EQ(observer->recentlyUsedApps(),
              (QStringList{"com.harrowind.kestrix", "org.example.B", "org.example.A"}));
    EXPECT_EQ(observer->recentlyActivePids(), (QList<qint32>{11, 10}));
    EXPECT_EQ(observer->lastActivePidOtherThanUs(), 11);

    // Activating again moves it to the front of both lists and installs no second observer.
    m_workspace->activate(10);
    EXPECT_EQ(observer->recentlyUsedApps().first(), QStringLiteral("org.example.A"));
    EXPECT_EQ(observer->recentlyActivePids(), (QList<qint32>{10, 11}));
    // Both activations of process 10 happen before the delay has run out, so two pending
    // installations must still end in one registration.
    waitForPreparation();
    EXPECT_EQ(registrationsFor(10), 1);
    EXPECT_EQ(registrationsFor(11), 1);
    // The constructor of the fixture gives this pid an accessibility tree as well, so the zero
    // shows that the observer leaves its own process out, not that an installation failed.
    EXPECT_EQ(registrationsFor(kOwnPid), 0);
    EXPECT_EQ(observer->observerStateForPid(kOwnPid), KesAppObserver::ObserverState::None);

    // The last other active application quit: 0, though the recorded id is not cleared.
    m_workspace->terminate(10);
    EXPECT_EQ(observer->lastActivePidOtherThanUs(), 0);
}

TEST_F(KesAppObserverTest, AQuitAppIsForgottenAndItsSuccessorGetsANewObserver)
{
    auto observer = makeObserver();
    m_workspace->launch(app(10, "org.example.A"));
    m_workspace->activate(10);
    waitForPreparation();
    m_ax->postNotification(m_ax->makeElement(QStringLiteral("AXTextField"), 10), kSelected);
    // Makes sure there is info to lose; otherwise the check after the quit would pass without
    // proving anything.
    ASSERT_TRUE(kestest::pumpUntil([&] { return observer->infoForPid(10).has_value(); }));

    m_workspace->terminate(10); // the application monitor posts that it stopped running
    EXPECT_EQ(observer->observerStateForPid(10), KesAppObserver::ObserverState::None);
    EXPECT_FALSE(observer->infoForPid(10));
    EXPECT_TRUE(observer->recentlyActivePids().isEmpty());
    EXPECT_EQ(observer->recentlyUsedApps(), QStringList{"org.example.A"});
    EXPECT_EQ(registrationsFor(10), 0);

    // The same application id under a new pid: the observer is installed anew for 12, while the
    // list of applications keeps a single entry.
    m_workspace->launch(app(12, "org.example.A"));
    m_workspace->activate(12);
    waitForPreparation();
    EXPECT_EQ(observer->observerStateForPid(12), KesAppObserver::ObserverState::Installed);
    EXPECT_EQ(observer->recentlyUsedApps(), QStringList{"org.example.A"});
}

TEST_F(KesAppObserverTest, FailuresAreLoggedOnceAndRecordNothing)
{
    platform::ScopedRecordingSystemLog log;
    auto observer = makeObserver();
    m_workspace->launch(app(13, "org.example.NoTree"));
    m_workspace->activate(13);
    waitForPreparation();
    // Activates the failed application again: the state stays Failed and no second line is logged.
    m_workspace->activate(13);
    waitForPreparation();
    EXPECT_EQ(observer->observerStateForPid(13), KesAppObserver::ObserverState::Failed);
    ASSERT_EQ(log.lines().size(), 1);
    // An application without an accessibility tree is common: information in plain words, no error.
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("[INFO] "))) << log.lines()[0].toStdString();
    EXPECT_TRUE(log.lines()[0].endsWith(QStringLiteral(
        "(org.example.NoTree, process 13) offers no accessibility tree: its selections are read from the "
        "primary selection or by copying")))
        << log.lines()[0].toStdString();

    // A notice from an element whose process cannot be read.
    observer->selectedTextChanged(m_ax->makeElement(QStringLiteral("AXTextArea"), 0));
    ASSERT_EQ(log.lines().size(), 2);
    // Stops at "0x" because the address that follows differs from run to run.
    EXPECT_TRUE(log.lines()[1].contains(QStringLiteral("Failed to get pid for element <AXElement: 0x")));
    EXPECT_FALSE(observer->infoForPid(0));
}

TEST_F(KesAppObserverTest, PollAddsMenuBarOwnerThenFrontmostAndRecentAppsAreCapped)
{
    auto observer = makeObserver();
    // Adds ten names more than the cap. The newest goes to the front, so App0 to App9 fall off the
    // end and App10 becomes the last.
    for (int i = 0; i < KesAppObserver::kMaxRecentApps + 10; ++i)
        observer->addRecentApp(QStringLiteral("org.example.App%1").arg(i));
    // A null id is ignored; otherwise it would be the first entry below.
    observer->addRecentApp(QString());
    const QStringList recent = observer->recentlyUsedApps();
    ASSERT_EQ(recent.size(), KesAppObserver::kMaxRecentApps);
    EXPECT_EQ(recent.first(), QStringLiteral("org.example.App%1").arg(KesAppObserver::kMaxRecentApps + 9));
    EXPECT_EQ(recent.last(), QStringLiteral("org.example.App10"));

    m_workspace->launch(app(11, "org.example.B"));
    m_workspace->activate(11);
    const qint32 recorded = observer->lastActivePidOtherThanUs();
    // Neither 0 nor the program's own pid is taken, but 12 is, although no such application was
    // launched. The list is then 12, 11, and poll moves the front application back to the start:
    // 11, 12.
    observer->addRecentPid(0);
    observer->addRecentPid(kOwnPid);
    observer->addRecentPid(12);
    observer->poll();
    EXPECT_EQ(observer->recentlyActivePids(), (QList<qint32>{11, 12}));
    EXPECT_EQ(observer->recentlyUsedApps().first(), QStringLiteral("org.example.B"));
    // Adding pids and polling leave the last active application alone: it still names 11 after 12
    // was added.
    EXPECT_EQ(observer->lastActivePidOtherThanUs(), recorded);
}
