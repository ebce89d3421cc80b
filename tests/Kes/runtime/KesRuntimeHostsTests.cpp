/*
 * Checks the two runtime hosts, the app's shared one and the test harness's, along with where
 * their messages go and which files the harness package hands out. Scoped objects stand in for the
 * main bundle, the defaults and the system log, and must be alive while the host is called.
 * Ordinary hosts write debug output to the system log if the developer setting is on, while the
 * harness host writes to standard output regardless of it. The harness package resolves each path
 * against its root folder and yields nothing for paths that end up outside. The colour choice is
 * shared by the whole process and is reset at the end of its test.
 */
#include "Kes/runtime/KesAppRuntimeHostObject.h"
#include "Kes/runtime/KesHarnessPackage.h"
#include "Kes/runtime/KesHarnessRuntimeHost.h"

#include "RuntimeTestSupport.h"
#include "TestHosts.h"

#include "Kes/shell/core/KesDeveloperSettings.h"
#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include "Kes/runtime/KesHarnessOutput.h"

#include <gtest/gtest.h>

namespace {

using runtimetest::TestHost;
using runtimetest::TestOption;

// Creates the parent folders first, so nested paths can be written directly. ASSERT_TRUE leaves
// just this helper on failure; the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(KesAppRuntimeHost, IsOneSharedTrustedHostWithoutEntitlements)
{
    // The part after the dot is dropped: "3942.1" gives the required version 3942.
    platform::ScopedMainBundle bundle(std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("CFBundleVersion"), QStringLiteral("3942.1")}}));
    const auto host = KesAppRuntimeHost();
    EXPECT_EQ(KesAppRuntimeHost(), host);
    EXPECT_EQ(host->identifier(), QStringLiteral("app.kestrix.default-host"));
    EXPECT_EQ(host->localizedName(), QStringLiteral("Kestrix"));
    EXPECT_EQ(host->requiredSoftwareVersion(), 3942);
    EXPECT_TRUE(host->trustedForSharedJSContext());
    EXPECT_FALSE(host->hasNetworkEntitlement());
    EXPECT_FALSE(host->hasScriptEntitlement());
    EXPECT_EQ(host->packageReader(), nullptr);
    EXPECT_TRUE(host->runtimeOptions().isEmpty());
    const auto option = std::make_shared<TestOption>(QStringLiteral("o"), false, QStringLiteral("fallback"));
    // The host has no stored options, so the value comes from the option itself.
    EXPECT_EQ(host->currentValueForOption(option), QVariant(QStringLiteral("fallback")));

    // Leading digits count and the rest is ignored, so "7b" gives 7. With no leading digits, or no
    // version at all, the number is 0.
    const struct {
        QVariant version;
        qint64 number;
    } versions[] = {
        {QStringLiteral("12"), 12}, {QStringLiteral("7b"), 7}, {QStringLiteral("beta"), 0}, {QVariant(), 0}};
    for (const auto &v : versions) {
        SCOPED_TRACE(v.version.toString().toStdString());
        // Replaces the outer bundle for one round. The number has to be read from the bundle on
        // each call: a value kept from the first read would still be 3942 here.
        platform::ScopedMainBundle other(std::make_shared<platform::FakeBundle>(
            QVariantMap{{QStringLiteral("CFBundleVersion"), v.version}}));
        EXPECT_EQ(KesAppRuntimeHostObject::buildNumber(), v.number);
    }
}

// The same host object is used before and after the switch, so the setting must be looked up for
// each message and not remembered by the host.
TEST(KesDebugOutputLogger, DebugOutputFollowsTheDeveloperSetting)
{
    runtimetest::ScopedMemoryDefaults defaults;
    platform::ScopedRecordingSystemLog log;
    const auto host = std::make_shared<TestHost>(QStringLiteral("debug"));

    defaults.defaults().setBool(false, KesEnableExtensionDebugKey);
    host->logMessage(QStringLiteral("dropped"));
    host->logFormat(QStringLiteral("dropped %@"), 1);
    host->printMessage(QStringLiteral("dropped print"));
    EXPECT_TRUE(log.lines().isEmpty());

    defaults.defaults().setBool(true, KesEnableExtensionDebugKey);
    host->logMessage(QStringLiteral("kept"));
    // The format takes %@ for a string and %d for a number, and %% prints one percent sign: "x"
    // and 50 give "value x of 50%".
    host->logFormat(QStringLiteral("value %@ of %d%%"), QStringLiteral("x"), 50);
    host->printMessage(QStringLiteral("printed"));
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("kept"), QStringLiteral("value x of 50%"),
                                        QStringLiteral("printed")}));
}

TEST(KesHarnessRuntimeHost, PropertiesAndTerminalOutputWhateverTheSetting)
{
    runtimetest::ScopedMemoryDefaults defaults;
    // Debug output is off on purpose: the harness must print its lines all the same.
    defaults.defaults().setBool(false, KesEnableExtensionDebugKey);
    const QString dir = kestest::makeTempDir();
    // The root is normalised: "/scripts/./x/.." becomes "/scripts", which the comparison with
    // rootURL() below relies on.
    const auto host =
        std::make_shared<KesHarnessRuntimeHost>(QUrl::fromLocalFile(dir + QStringLiteral("/scripts/./x/..")));

    EXPECT_EQ(host->identifier(), QStringLiteral("app.kestrix.harness"));
    EXPECT_EQ(host->localizedName(), QStringLiteral("Test Harness"));
    EXPECT_FALSE(host->trustedForSharedJSContext());
    EXPECT_TRUE(host->hasNetworkEntitlement());
    EXPECT_TRUE(host->hasScriptEntitlement());
    EXPECT_EQ(host->requiredSoftwareVersion(), KesAppRuntimeHostObject::buildNumber());
    EXPECT_EQ(host->rootURL(), QUrl::fromLocalFile(dir + QStringLiteral("/scripts")));
    ASSERT_NE(host->harnessPackage(), nullptr);
    EXPECT_EQ(host->harnessPackage()->rootURL(), host->rootURL());
    // The reader and the package are one object, so both see the same root.
    EXPECT_EQ(host->packageReader(), host->harnessPackage());

    host->setRootURL(QUrl::fromLocalFile(dir));
    // The package is fetched again after the root changes; it must follow the new root, or files
    // would still be looked up in the old folder.
    EXPECT_EQ(host->harnessPackage()->rootURL(), QUrl::fromLocalFile(dir));

    platform::ScopedRecordingSystemLog log;
    // The colours a terminal gets; without one the same lines come plain.
    KesHarnessSetUsesColour(false);
    testing::internal::CaptureStdout();
    host->printMessage(QStringLiteral("hello"));
    host->logMessage(QStringLiteral("debugging"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n# debugging\n");
    KesHarnessSetUsesColour(true);
    testing::internal::CaptureStdout();
    host->printMessage(QStringLiteral("hello"));
    host->logMessage(QStringLiteral("debugging"));
    host->logFormat(QStringLiteral("n=%@"), 3);
    const std::string out = testing::internal::GetCapturedStdout();
    // Printed messages are cyan (36) and log messages magenta (35) with a "# " prefix. The reset
    // comes before the line break, so the colour does not run on into the next line.
    EXPECT_EQ(out, "\033[0;36mhello\033[0m\n\033[0;35m# debugging\033[0m\n\033[0;35m# n=3\033[0m\n");
    // None of the harness output may also land in the system log.
    EXPECT_TRUE(log.lines().isEmpty());
    // Gives up the forced choice, which would otherwise carry over to later tests in the same
    // process.
    KesHarnessSetUsesColour(std::nullopt);
}

// A path is judged by where it ends up, not by how it is spelled. "./lib/../main.js" stays inside
// and is read, while a link that leads out of the folder gives nothing, just like "../secret.js".
// A link to a file inside the folder works.
TEST(KesHarnessPackage, ReadsOnlyFilesInsideItsFolder)
{
    const QString base = kestest::makeTempDir();
    const QString root = base + QStringLiteral("/package");
    writeFile(root + QStringLiteral("/main.js"), "main");
    writeFile(root + QStringLiteral("/lib/util.js"), "util");
    writeFile(root + QStringLiteral("/empty.js"), "");
    writeFile(base + QStringLiteral("/secret.js"), "secret");
    writeFile(base + QStringLiteral("/outside/x.js"), "x");
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/secret.js"), root + QStringLiteral("/link.js")));
    // A linked folder needs its own case: in "outlink/x.js" the last part is an ordinary file and
    // the way out is in the middle of the path.
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/outside"), root + QStringLiteral("/outlink")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/lib/util.js"), root + QStringLiteral("/inlink.js")));

    const KesHarnessPackage package(QUrl::fromLocalFile(root));
    const struct {
        const char *path;
        // Null and "" differ: an empty file exists and has contents of length zero, whereas a
        // folder or a missing file has none.
        const char *contents; // null: nothing
    } cases[] = {
        {"main.js", "main"},
        {"lib/util.js", "util"},
        {"./lib/../main.js", "main"},
        {"empty.js", ""},
        {"inlink.js", "util"},
        {"../secret.js", nullptr},
        {"lib/../../secret.js", nullptr},
        {"link.js", nullptr},
        {"outlink/x.js", nullptr},
        {"lib", nullptr},
        {"missing.js", nullptr},
        {"", nullptr},
        {"/etc/passwd", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        const std::optional<QByteArray> contents = package.contentsOfFileWithPath(path);
        const KesPackageFilePtr file = package.packageFileWithPath(path);
        // The three lookups must agree on each path, or a caller could be told that a file exists
        // and then fail to read it.
        EXPECT_EQ(package.containsFileWithPath(path), c.contents != nullptr);
        if (!c.contents) {
            EXPECT_FALSE(contents.has_value());
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_TRUE(contents.has_value());
        EXPECT_EQ(*contents, QByteArray(c.contents));
        ASSERT_NE(file, nullptr);
        // The file keeps the path as it was asked for, not the normalised one.
        EXPECT_EQ(file->path(), path);
        EXPECT_FALSE(file->isExecutable());
        EXPECT_EQ(file->blobDigest().size(), 32);
    }
    // A URL is given for a file that does not exist yet; being inside the root is enough.
    EXPECT_EQ(package.urlForPath(QStringLiteral("lib/new.js")),
              QUrl::fromLocalFile(root + QStringLiteral("/lib/new.js")));
    // "package2" starts with the same letters as the root folder "package". Comparing path
    // prefixes without the separator would wrongly let it through.
    EXPECT_TRUE(package.urlForPath(QStringLiteral("../package2/a.js")).isEmpty());
}

// The package already lies on disk, so its materialized location is the root folder itself and no
// copy is made. The executable flag comes from the file's permissions.
TEST(KesHarnessPackage, IsItsOwnMaterializedCopy)
{
    const QString root = kestest::makeTempDir();
    writeFile(root + QStringLiteral("/run.sh"), "#!/bin/sh\n");
    QFile::setPermissions(root + QStringLiteral("/run.sh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(root + QStringLiteral("/lib/a.js"), "a");
    const KesHarnessPackage package(QUrl::fromLocalFile(root));
    EXPECT_TRUE(package.packageFileWithPath(QStringLiteral("run.sh"))->isExecutable());
    EXPECT_FALSE(package.packageFileWithPath(QStringLiteral("lib/a.js"))->isExecutable());
    EXPECT_EQ(package.materializedPackageUrl(), QUrl::fromLocalFile(root));
    EXPECT_EQ(package.materializedPackageFileNamed(QStringLiteral("lib/a.js")),
              QUrl::fromLocalFile(root + QStringLiteral("/lib/a.js")));
    // A name must lead to a file: a folder gives nothing, and neither does a path outside the
    // root.
    EXPECT_EQ(package.materializedPackageFileNamed(QStringLiteral("lib")), std::nullopt);
    EXPECT_EQ(package.materializedPackageFileNamed(QStringLiteral("../x.js")), std::nullopt);
}

} // namespace
