// A second plain launch of the running program on the test desktop: with the menu-bar icon hidden it is
// the user's only way back in, so it shows the running copy's settings window and leaves that copy
// running, instead of replacing it with a copy that shows nothing.

#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(KesPlainLaunchDesktop, APlainLaunchShowsTheRunningCopysSettings)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    kestest::KestrixProcess::Options options;
    options.home = kestest::makeTempDir();
    const QString settings = options.home + s("/config/kestrix/com.harrowind.kestrix.plist");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>LastRunVersion</key><integer>1</integer><key>ShowInMenuBar</key><false/></dict></plist>\n");
    file.close();
    kestest::KestrixProcess first(options);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitUntilReady()) << first.output().toStdString();
    kestest::pumpFor(500);
    ASSERT_TRUE(kestest::visibleWindowFrame(s("Kestrix")).isEmpty())
        << "a returning user starts with no window";

    kestest::KestrixProcess again(options);
    ASSERT_TRUE(again.start());
    EXPECT_TRUE(kestest::pumpUntil([&] { return !again.isRunning(); }, 10000));
    EXPECT_TRUE(kestest::pumpUntil([] { return !kestest::visibleWindowFrame(s("Kestrix")).isEmpty(); }, 5000))
        << first.output().toStdString();
    EXPECT_TRUE(first.isRunning());
    // Painted, for the picture.
    kestest::pumpFor(800);
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("plain-launch-settings")).toStdString()
              << std::endl;
    first.stop();
}

} // namespace
