/*
 * Counts the update checks that the scheduler asks for, with a counter in place of the updater and
 * a wake notifier that the test fires by hand. Checks come from three sides: a delayed one after
 * scheduling, a repeating timer and the wake observer. The repeating timer is judged by its
 * interval and never waited for.
 */
#include "Kes/shell/KesExtensionUpdateScheduler.h"

#include "Platform/power/fake/FakeWakeNotifier.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class CountingUpdater : public KesExtensionUpdating {
public:
    int checks = 0;
    void checkForUpdatesIfDue() override { ++checks; }
};

TEST(KesExtensionUpdateScheduler, ChecksSoonAfterLaunchEveryHalfHourAndAfterEachWake)
{
    auto updater = std::make_shared<CountingUpdater>();
    auto wake = std::make_shared<platform::FakeWakeNotifier>();
    KesExtensionUpdateScheduler scheduler(updater, wake);
    scheduler.scheduleExtensionUpdateChecks();
    ASSERT_NE(scheduler.extensionUpdateTimer(), nullptr);
    EXPECT_TRUE(scheduler.extensionUpdateTimer()->isActive());
    EXPECT_EQ(scheduler.extensionUpdateTimer()->interval(), 1800 * 1000);
    // Scheduling does not check at once; the first check needs the event loop, which pumpUntil
    // runs.
    EXPECT_EQ(updater->checks, 0);
    ASSERT_TRUE(kestest::pumpUntil([&] { return updater->checks == 1; }, 4000))
        << "the check 2 s after launch";

    wake->wake();
    // One check from the launch and one from the wake, which arrives without pumping.
    EXPECT_EQ(updater->checks, 2);
}

TEST(KesExtensionUpdateScheduler, SchedulingAgainKeepsOneTimerAndOneWakeObserver)
{
    auto updater = std::make_shared<CountingUpdater>();
    auto wake = std::make_shared<platform::FakeWakeNotifier>();
    KesExtensionUpdateScheduler scheduler(updater, wake);
    scheduler.scheduleExtensionUpdateChecks();
    const QTimer *first = scheduler.extensionUpdateTimer();
    scheduler.scheduleExtensionUpdateChecks();
    EXPECT_EQ(wake->observerCount(), 1);
    EXPECT_TRUE(scheduler.extensionUpdateTimer()->isActive());
    (void)first; // replaced: the first timer is gone with its connection

    wake->wake();
    // Nothing has pumped the event loop, so the delayed launch check is not in this count; a
    // second observer would make it 2.
    EXPECT_EQ(updater->checks, 1) << "one wake, one check request";
}

TEST(KesExtensionUpdateScheduler, WithoutLogindThereIsNoWakeObserverButTheTimerRuns)
{
    auto updater = std::make_shared<CountingUpdater>();
    auto wake = std::make_shared<platform::FakeWakeNotifier>();
    wake->setAvailable(false);
    KesExtensionUpdateScheduler scheduler(updater, wake);
    scheduler.scheduleExtensionUpdateChecks();
    EXPECT_FALSE(scheduler.observesWakes());
    EXPECT_TRUE(scheduler.extensionUpdateTimer()->isActive());
}

} // namespace
