// The built program with a feed named in its settings: the start-up check for an update found in an
// earlier run must reach the feed, over https, and leave no download behind when the feed's certificate
// is not one the system trusts.

#include "Kes/updates/KesUpdatesController.h"

#include "support/KestrixProcess.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"
#include "support/TestTlsServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(KesUpdatesDesktop, StartUpCheckReachesTheConfiguredFeedAndLeavesNoDownload)
{
    kestest::TestTlsServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    server.setAnswer(QStringLiteral("/feed.xml"),
                     {"<rss version=\"2.0\"><channel/></rss>", "application/rss+xml"});

    kestest::KestrixProcess program;
    const QString settings = program.configFolder() + QStringLiteral("/kestrix/com.harrowind.kestrix.plist");
    QDir().mkpath(QFileInfo(settings).absolutePath());
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>LastRunVersion</key><integer>1</integer>"
                              "<key>AppcastOverrideURL</key><string>%1</string>"
                              "<key>LastUpdateFoundVersion</key><integer>999999999</integer>"
                              "</dict></plist>\n")
                   .arg(server.url(QStringLiteral("/feed.xml")).toString())
                   .toUtf8());
    file.close();

    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitUntilReady());
    ASSERT_TRUE(kestest::pumpUntil([&] { return server.connections() > 0; }, 20000))
        << "the start-up check never reached the feed";
    // The system does not trust the test's certificate: no request gets through and nothing is fetched.
    EXPECT_EQ(server.requests(), QStringList{});
    kestest::pumpFor(500);
    EXPECT_TRUE(program.isRunning());
    QStringList left;
    QDirIterator it(program.cacheFolder(), {QStringLiteral("download-*")}, QDir::Dirs | QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    EXPECT_EQ(left, QStringList{});
    program.stop();
}

} // namespace
