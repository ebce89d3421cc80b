/*
 * Checks the queries about apps, pids, URLs and OS versions against a fake workspace instead of
 * the real desktop. The fixture makes that fake the shared workspace before a test body runs, so
 * the free functions under test find it without being handed it. A test then installs or launches
 * apps in the fake and reads the effect back through the queries.
 */
#include "XVKit/XVSystemQueries.h"

#include "Platform/workspace/fake/FakeWorkspace.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class XVSystemQueriesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Workspace::setShared(m_workspace); }
    void TearDown() override
    {
        platform::Workspace::setShared(nullptr);
        // A handler would outlive its test, and the lambdas set further down hold references to
        // that test's locals, so it has to be cleared here.
        XVSetOpenURLHandler({});
    }
    std::shared_ptr<platform::FakeWorkspace> m_workspace = std::make_shared<platform::FakeWorkspace>();
};

TEST_F(XVSystemQueriesTest, AppNamePrefersRunningThenInstalledThenTheIdentifier)
{
    EXPECT_EQ(XVAppNameForBundleIdentifier(QString()), QStringLiteral("?unknown"));
    EXPECT_EQ(XVAppNameForBundleIdentifier(QStringLiteral("org.example.nowhere")),
              QStringLiteral("org.example.nowhere"));

    m_workspace->setInstalled(
        {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), {}, {}});
    EXPECT_EQ(XVAppNameForBundleIdentifier(QStringLiteral("org.gnome.TextEditor")),
              QStringLiteral("Text Editor"));
    EXPECT_TRUE(XVIsAppInstalled(QStringLiteral("org.gnome.TextEditor")));
    EXPECT_FALSE(XVIsAppInstalled(QStringLiteral("org.example.nowhere")));

    // The app stays installed while this one starts, so the changed answer shows the running name
    // winning over the installed one.
    m_workspace->launch(
        {42, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Editor (running)"), {}, false});
    EXPECT_EQ(XVAppNameForBundleIdentifier(QStringLiteral("org.gnome.TextEditor")),
              QStringLiteral("Editor (running)"));
    EXPECT_EQ(XVBundleIdentifierForPid(42), QStringLiteral("org.gnome.TextEditor"));
    EXPECT_TRUE(XVBundleIdentifierForPid(43).isNull());
    EXPECT_TRUE(XVLocalizedNameForPid(43).isNull());
}

TEST_F(XVSystemQueriesTest, FrontmostAndSelf)
{
    EXPECT_EQ(XVFrontmostAppPid(), 0);
    EXPECT_FALSE(XVIsSelfFrontmost());
    // Uses the real pid of this process, so that the launched entry counts as this program itself.
    const auto self = qint32(QCoreApplication::applicationPid());
    m_workspace->launch({self, QStringLiteral("com.harrowind.kestrix"), QStringLiteral("Kestrix"), {}, true});
    EXPECT_EQ(XVFrontmostAppPid(), self);
    EXPECT_EQ(XVMenuBarOwnerPid(), self);
    EXPECT_TRUE(XVIsSelfFrontmost());
    EXPECT_EQ(XVOwnBundleIdentifier(), QStringLiteral("com.harrowind.kestrix"));
}

TEST_F(XVSystemQueriesTest, OpenURLGoesToTheLatestHandlerElseTheWorkspace)
{
    XVOpenURL(QUrl());
    EXPECT_TRUE(m_workspace->openedUrls().isEmpty());
    XVOpenURL(QUrl(QStringLiteral("https://example.com/a")));
    EXPECT_EQ(m_workspace->openedUrls(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});

    QList<QUrl> first, second;
    XVSetOpenURLHandler([&](const QUrl &url) { first << url; });
    XVSetOpenURLHandler([&](const QUrl &url) { second << url; });
    XVOpenURL(QUrl());
    XVOpenURL(QUrl(QStringLiteral("https://example.com/b")));
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second, QList<QUrl>{QUrl(QStringLiteral("https://example.com/b"))});
    // Still the one URL from before a handler was set: a handler takes the URL instead of the
    // workspace, not in addition to it.
    EXPECT_EQ(m_workspace->openedUrls().size(), 1);
}

TEST_F(XVSystemQueriesTest, VersionsAndPids)
{
    EXPECT_EQ(XVFormatOSVersion(14, 5, 0), QStringLiteral("14.5.0"));
    EXPECT_EQ(XVOSVersionString().count(QLatin1Char('.')), 2);
    // Negative values must survive the round trip too.
    EXPECT_EQ(XVPidValue(XVNumberWithPid(-7)), -7);
    EXPECT_EQ(XVPidValue(XVNumberWithPid(123456)), 123456);
}

} // namespace
