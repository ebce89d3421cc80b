// The test desktop itself: if these fail, every other desktop test would fail for the same reason.

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TestDesktop, TestAppStartsFocusedAndTheClipboardToolsWork)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::TestApp::Options options;
    options.text = QStringLiteral("hello desktop");
    options.selectAll = true;
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());
    EXPECT_GT(app.pid(), 0);

    const QByteArray active =
        kestest::runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    EXPECT_EQ(active.trimmed().toUInt(), app.windowId());

    ASSERT_TRUE(kestest::xclipWrite("from xclip"));
    EXPECT_EQ(kestest::xclipRead(), QByteArray("from xclip"));

    // Ctrl+C in the application copies its selection; xclip then reads the application's contents.
    ASSERT_TRUE(kestest::xdotool(
        {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+c")}));
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == QByteArray("hello desktop"); }));

    // Ctrl+V pastes into it, which the application reports.
    ASSERT_TRUE(kestest::xclipWrite("pasted"));
    ASSERT_TRUE(kestest::xdotool(
        {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+v")}));
    EXPECT_FALSE(app.waitForLine(QStringLiteral("text pasted")).isEmpty());
}
