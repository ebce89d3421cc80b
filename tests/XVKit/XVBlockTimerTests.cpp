#include "XVKit/XVBlockTimer.h"
#include "XVKit/XVBlocks.h"

#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(XVBlockTimer, OneShotCallsOnceAndIsThenInvalid)
{
    int calls = 0;
    std::weak_ptr<XVBlockTimer> weak;
    {
        auto timer = XVBlockTimer::scheduledTimerWithTimeInterval(
            0.001, [&] { ++calls; }, false);
        weak = timer;
    }
    // The scheduled timer keeps itself alive without an outside reference.
    ASSERT_TRUE(kestest::pumpUntil([&] { return calls == 1; }));
    kestest::pumpFor(30);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(weak.expired());
}

TEST(XVBlockTimer, RepeatingTimerFiresUntilInvalidated)
{
    int calls = 0;
    std::shared_ptr<XVBlockTimer> timer;
    timer = XVBlockTimer::scheduledTimerWithTimeInterval(
        0.001,
        [&] {
            if (++calls == 3)
                timer->invalidate();
        },
        true);
    ASSERT_TRUE(kestest::pumpUntil([&] { return calls >= 3; }));
    kestest::pumpFor(30);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST(XVBlockTimer, UnscheduledTimerWaitsForSchedule)
{
    int calls = 0;
    auto timer = XVBlockTimer::timerWithTimeInterval(
        0.001, [&] { ++calls; }, false);
    kestest::pumpFor(20);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(timer->isValid());
    timer->schedule();
    EXPECT_TRUE(kestest::pumpUntil([&] { return calls == 1; }));
    EXPECT_FALSE(timer->isValid());
}

TEST(XVBlocks, TargetBlockRunsOnActionAndIsReplaced)
{
    QPushButton button;
    QStringList calls;
    ASSERT_TRUE(xv_setTargetBlock(&button, [&] { calls << "first"; }));
    button.click();
    ASSERT_TRUE(xv_setTargetBlock(&button, [&] { calls << "second"; }));
    button.click();
    EXPECT_EQ(calls, QStringList({"first", "second"}));

    QCheckBox box;
    ASSERT_TRUE(xv_setTargetBlock(&box, [&] { calls << "box"; }));
    box.click();
    EXPECT_EQ(calls.last(), "box");

    QLineEdit edit;
    ASSERT_TRUE(xv_setTargetBlock(&edit, [&] { calls << "edit"; }));
    emit edit.returnPressed();
    EXPECT_EQ(calls.last(), "edit");
}

TEST(XVBlocks, WidgetsThatSendNoActionAreRefused)
{
    QLabel label;
    EXPECT_FALSE(xv_setTargetBlock(&label, [] {}));
    EXPECT_FALSE(xv_setTargetBlock(nullptr, [] {}));
}

} // namespace
