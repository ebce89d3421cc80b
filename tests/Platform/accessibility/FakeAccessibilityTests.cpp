/*
 * Checks how a fake accessibility layer hands notices to its observers. Elements are made with a
 * process id, an observer is created for one id, and a posted notice must match both that id and a
 * registered name to reach the callback. Delivery is queued, so the test has to pump the event
 * loop before it can look at what was heard.
 */
#include "Platform/accessibility/fake/FakeAccessibility.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using platform::FakeAccessibility;
using platform::AXErr::NotificationAlreadyRegistered;
using platform::AXErr::NotificationNotRegistered;

// Observers tell the notices of their own process only, on the main queue, and none after removal.
TEST(FakeAccessibilityObservers, DeliverRegisteredNoticesOfTheirProcess)
{
    FakeAccessibility ax;
    auto app = ax.makeElement(QStringLiteral("AXApplication"), 10);
    auto field = ax.makeElement(QStringLiteral("AXTextField"), 10);
    auto other = ax.makeElement(QStringLiteral("AXTextField"), 11);
    QStringList heard;
    std::int32_t error = -1;
    auto observer = ax.createObserver(
        10,
        [&](const platform::AXObserverRef &, const platform::AXElementRef &element, const QString &notice) {
            heard << notice + (element == field ? QStringLiteral(" field") : QStringLiteral(" ?"));
        },
        &error);
    ASSERT_TRUE(observer);
    EXPECT_EQ(error, 0);
    // Process id 0 is refused with a null observer and a nonzero error, which replaces the 0 left
    // by the call above.
    EXPECT_EQ(ax.createObserver(
                  0, [](auto &&...) {}, &error),
              nullptr);
    EXPECT_NE(error, 0);

    const QString notice = QStringLiteral("AXSelectedTextChanged");
    // Registering on the application element also covers its field: the notice posted on field
    // below is heard through this registration.
    EXPECT_EQ(observer->addNotification(app, notice), 0);
    EXPECT_EQ(observer->addNotification(app, notice), NotificationAlreadyRegistered);
    EXPECT_EQ(ax.registrations(), QStringList{QStringLiteral("10:AXSelectedTextChanged")});

    ax.postNotification(other, notice);                           // another process
    ax.postNotification(field, QStringLiteral("AXValueChanged")); // not registered
    ax.postNotification(field, notice);
    ASSERT_TRUE(kestest::pumpUntil([&] { return !heard.isEmpty(); }));
    // pumpUntil returns once something has been heard, so the extra pumping gives a wrongly queued
    // second notice time to show up in heard.
    kestest::pumpFor(50);
    EXPECT_EQ(heard, QStringList{QStringLiteral("AXSelectedTextChanged field")});

    heard.clear();
    ax.postNotification(field, notice); // queued, then removed before it runs
    EXPECT_EQ(observer->removeNotification(app, notice), 0);
    EXPECT_EQ(observer->removeNotification(app, notice), NotificationNotRegistered);
    kestest::pumpFor(50);
    EXPECT_TRUE(heard.isEmpty());
    observer.reset();
    EXPECT_TRUE(ax.registrations().isEmpty());
}
