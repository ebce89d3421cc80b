// Which session-bus signal a distributed notification's name stands for, and the names the bus cannot
// carry (which must fail instead of reaching the bus library's assertions).

#include "Platform/distributednotification/linux/DBusDistributedNotificationCenter.h"

#include <gtest/gtest.h>

namespace {

using platform::DBusDistributedNotificationCenter;

TEST(DBusDistributedNotificationCenter, ANameIsItsInterfaceAndMemberOnTheInterfacesPath)
{
    const auto signal =
        DBusDistributedNotificationCenter::signalNameFor("com.harrowind.common.PopupWillAppear");
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->path, "/com/harrowind/common");
    EXPECT_EQ(signal->interface, "com.harrowind.common");
    EXPECT_EQ(signal->member, "PopupWillAppear");

    for (const char *bad : {"", "PopupWillAppear", "common.PopupWillAppear", "com..x.Member",
                            "com.1x.y.Member", "com.x-y.z.Member", "com.x.y.Member/", "com.x.y.M\xc3\xa4"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DBusDistributedNotificationCenter::signalNameFor(QString::fromUtf8(bad)));
    }
    EXPECT_FALSE(DBusDistributedNotificationCenter::signalNameFor("a.b." + QString(300, 'c')));
}

TEST(DBusDistributedNotificationCenter, ANameTheBusCannotCarryIsNeitherPostedNorObserved)
{
    DBusDistributedNotificationCenter center;
    EXPECT_FALSE(center.post("not a name", "x"));
    EXPECT_EQ(center.addObserver("not a name", [](const QString &) {}), 0);
}

} // namespace
