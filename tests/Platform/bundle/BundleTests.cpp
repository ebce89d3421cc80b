/*
 * Checks that a bundle laid out as a plain folder answers for its Info.plist and its resource
 * files, and that the process-wide main bundle can be swapped for a while. The folder tests write
 * their files first and then build an InstallTreeBundle over the directory. One test instead uses
 * the default resource path and so depends on the resources being present in the build tree.
 */
#include "Platform/bundle/Bundle.h"
#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/bundle/linux/InstallTreeBundle.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The QFile destructor flushes and closes the file on return, so a bundle built afterwards sees
// all the bytes. A failed ASSERT leaves this helper but not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Bundle, InstallTreeReadsInfoAndFindsResources)
{
    const QString dir = kestest::makeTempDir();
    writeFile(dir + "/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.test</string>
<key>CFBundleVersion</key><string>42</string></dict></plist>)");
    writeFile(dir + "/Config.plist", "x");
    platform::InstallTreeBundle bundle(dir);
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.test");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion").toString(), "42");
    EXPECT_EQ(bundle.pathForResource("Config", "plist"), dir + "/Config.plist");
    // A name that already carries its extension finds the same file as the name and extension
    // given apart.
    EXPECT_EQ(bundle.pathForResource("Config.plist"), dir + "/Config.plist");
    EXPECT_TRUE(bundle.pathForResource("Missing", "plist").isEmpty());
}

TEST(Bundle, MissingOrBrokenInfoReadsEmptyAndIsLogged)
{
    // The recorder is in place before the bundle is built, so a complaint is caught whether the
    // file is read on construction or on first use.
    platform::ScopedRecordingSystemLog log;
    const QString dir = kestest::makeTempDir();
    writeFile(dir + "/Info.plist", "<plist><dict><key>broken");
    platform::InstallTreeBundle bundle(dir);
    EXPECT_TRUE(bundle.infoDictionary().isEmpty());
    EXPECT_TRUE(bundle.bundleIdentifier().isEmpty());
    // Both the dictionary and the identifier were asked for above, yet the broken file is reported
    // once.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains("Info.plist"));
}

TEST(Bundle, TheTestBinariesFindTheBuildTreeResources)
{
    // Test executables sit in <build>/bin like Kestrix, so the default path is the build's share/kestrix.
    platform::InstallTreeBundle bundle(platform::InstallTreeBundle::defaultResourcePath());
    EXPECT_EQ(bundle.bundleIdentifier(), "com.harrowind.kestrix");
    EXPECT_TRUE(bundle.resourcePath().endsWith("/share/kestrix"));
}

TEST(Bundle, ScopedMainBundleInstallsAndRestores)
{
    // Kept for the comparison at the end, which expects the very same main bundle back once the
    // inner scope has closed.
    auto before = platform::Bundle::main();
    {
        platform::ScopedMainBundle scoped(
            std::make_shared<platform::FakeBundle>(QVariantMap{{"CFBundleIdentifier", "com.example.fake"}}));
        EXPECT_EQ(platform::Bundle::main()->bundleIdentifier(), "com.example.fake");
    }
    EXPECT_EQ(platform::Bundle::main(), before);
}

} // namespace
