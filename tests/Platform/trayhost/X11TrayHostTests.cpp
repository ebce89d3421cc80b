#include "Platform/trayhost/linux/X11TrayHost.h"

#include <gtest/gtest.h>

namespace {

TEST(X11TrayHostTest, ReadsTheForegroundOfTheTrayColours)
{
    // Foreground, error, warning and success, each red, green and blue in 16 bits.
    const QList<quint32> light = {0xffff, 0xffff, 0xffff, 0xffff, 0, 0, 0xffff, 0x8000, 0, 0, 0xffff, 0};
    EXPECT_EQ(platform::trayForegroundFromColors(light), QColor(Qt::white));
    const std::optional<QColor> grey = platform::trayForegroundFromColors({0x2000, 0x2000, 0x2000});
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->red(), 0x20);
    // Out-of-range channels are clamped; too short a value names no colour.
    EXPECT_EQ(platform::trayForegroundFromColors({0x7fffffff, 0, 0}), QColor(Qt::red));
    EXPECT_EQ(platform::trayForegroundFromColors({0xffff, 0xffff}), std::nullopt);
    EXPECT_EQ(platform::trayForegroundFromColors({}), std::nullopt);
}

} // namespace
