/*
 * Checks where the special folders lie, when they are created and what a failure logs.
 * XVSpecialDir builds a path below the data or cache folder, and HVFolders puts the provider's
 * name for the program in front of the given components. The fixture points XDG_DATA_HOME and
 * XDG_CACHE_HOME into a temporary directory of its own, so the tests can look at real folders on
 * disk. The provider is found through HVAppInfo, which remembers its values, so a change of bundle
 * takes effect only after resetForTesting().
 */
#include "XVKit/HVFolders.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVSpecialDir.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The support folder name differs from the display name and the slug, so an expected path shows
// which of them was used. Its space also has to come through the file URLs unharmed.
class FolderProvider : public HVAppInfoProvider {
public:
    QString bundleIdentifier() const override { return QStringLiteral("org.example.folders"); }
    QString displayName() const override { return QStringLiteral("Folders"); }
    QString slugName() const override { return QStringLiteral("folders"); }
    QString twoLetterCode() const override { return QStringLiteral("fo"); }
    std::optional<QDateTime> buildDate() const override { return std::nullopt; }
    QString appSupportDirName() const override { return QStringLiteral("Folders App"); }
    QSet<QString> urlSchemes() const override { return {}; }
};

// Each test gets its own data and cache folders, so creation is seen from nothing.
class FoldersTest : public ::testing::Test {
protected:
    QString m_home = kestest::makeTempDir();
    // Read while the fixture is constructed, which is before SetUp() overwrites the variables, so
    // TearDown() has the former values to put back.
    QByteArray m_savedData = qgetenv("XDG_DATA_HOME");
    QByteArray m_savedCache = qgetenv("XDG_CACHE_HOME");
    std::shared_ptr<platform::FakeBundle> m_bundle = std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), QStringLiteral("HVFoldersTestProvider")}});
    platform::ScopedMainBundle m_mainBundle{m_bundle};

    // Redirects the folders, the settings and the provider first and resets HVAppInfo last, so
    // that nothing remembered from an earlier test is used.
    void SetUp() override
    {
        HVAppInfoProvider::registerClass(QStringLiteral("HVFoldersTestProvider"),
                                         std::make_shared<FolderProvider>());
        qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", cacheHome().toLocal8Bit());
        // An empty in-memory store keeps the user's own settings out of the test, both for reading
        // and for writing.
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        HVAppInfo::resetForTesting();
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_savedData);
        qputenv("XDG_CACHE_HOME", m_savedCache);
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    // Only a path: neither this folder nor the cache folder exists until a call creates it.
    QString dataHome() const { return m_home + QStringLiteral("/data"); }
    QString cacheHome() const { return m_home + QStringLiteral("/cache"); }
};

TEST_F(FoldersTest, SpecialFoldersFollowTheXdgVariablesAndAreCreatedOnDemand)
{
    // Not even the data folder exists yet, so the call has to create every missing parent as well.
    // The resulting URL ends in a slash, which marks a folder.
    const QUrl created = XVSpecialDir::specialDir(XVSearchPathDirectory::ApplicationSupport,
                                                  {QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(created, QUrl::fromLocalFile(dataHome() + QStringLiteral("/A/B/")));
    EXPECT_TRUE(QFileInfo(dataHome() + QStringLiteral("/A/B")).isDir());
    // An existing folder counts as success.
    EXPECT_EQ(XVSpecialDir::specialDir(XVSearchPathDirectory::ApplicationSupport, {QStringLiteral("A")}),
              QUrl::fromLocalFile(dataHome() + QStringLiteral("/A/")));

    // With false as the last argument the location is only worked out and the disk stays
    // untouched.
    const QUrl notCreated =
        XVSpecialDir::specialDir(XVSearchPathDirectory::Caches, {QStringLiteral("C")}, false);
    EXPECT_EQ(notCreated, QUrl::fromLocalFile(cacheHome() + QStringLiteral("/C/")));
    EXPECT_FALSE(QFileInfo::exists(cacheHome() + QStringLiteral("/C")));
}

TEST_F(FoldersTest, FailuresGiveNoFolderAndOneLogLine)
{
    // A plain file standing where a folder is needed makes the creation fail in the last case
    // below.
    QFile blocker(dataHome() + QStringLiteral("/file"));
    // The data folder has to exist first, since opening a file for writing does not create its
    // parents.
    ASSERT_TRUE(QDir().mkpath(dataHome()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Each case gives the beginning of its message. The last one stops after the colon, as the
    // text that follows it there is left unchecked.
    const struct {
        const char *name;
        XVSearchPathDirectory kind;
        QStringList components;
        QString logged; // the message after "[ERROR] XVSpecialDir: "
    } cases[] = {
        {"an empty component",
         XVSearchPathDirectory::ApplicationSupport,
         {QStringLiteral("ok"), QString(), QStringLiteral("never")},
         QStringLiteral("Empty path component")},
        {"a component that climbs out",
         XVSearchPathDirectory::ApplicationSupport,
         {QStringLiteral("ok"), QStringLiteral("../../outside")},
         QStringLiteral("Path component ../../outside leaves its folder")},
        {"a kind without a folder",
         static_cast<XVSearchPathDirectory>(99),
         {QStringLiteral("x")},
         QStringLiteral("No URL found for special dir 99")},
        {"a file in the way",
         XVSearchPathDirectory::ApplicationSupport,
         {QStringLiteral("file"), QStringLiteral("sub")},
         QStringLiteral("Failed to create directory at ") + dataHome() + QStringLiteral("/file/sub: ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A recorder for each case, so the count of one belongs to this call alone.
        platform::ScopedRecordingSystemLog log;
        EXPECT_TRUE(XVSpecialDir::specialDir(c.kind, c.components).isEmpty());
        // Has to be an ASSERT, because first() must not be called on an empty list.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[ERROR] XVSpecialDir: ") + c.logged))
            << log.lines().first().toStdString();
    }
    // Nothing was created before the bad component was seen.
    EXPECT_FALSE(QFileInfo::exists(dataHome() + QStringLiteral("/ok")));
    // From data/ok the component "../../outside" would lead to this place, directly under the
    // temporary home and outside the data folder.
    EXPECT_FALSE(QFileInfo::exists(m_home + QStringLiteral("/outside")));
}

TEST_F(FoldersTest, TheProgramsFoldersAreNamedByItsProvider)
{
    EXPECT_EQ(
        HVFolders::appSupportSubDirWithPathComponents({QStringLiteral("Cursors"), QStringLiteral("beam")}),
        QUrl::fromLocalFile(dataHome() + QStringLiteral("/Folders App/Cursors/beam/")));
    EXPECT_TRUE(QFileInfo(dataHome() + QStringLiteral("/Folders App/Cursors/beam")).isDir());
    EXPECT_EQ(HVFolders::appSupportSubDirWithPathComponents({QStringLiteral("Later")}, false),
              QUrl::fromLocalFile(dataHome() + QStringLiteral("/Folders App/Later/")));
    EXPECT_FALSE(QFileInfo::exists(dataHome() + QStringLiteral("/Folders App/Later")));

    // The cache folder is named by the bundle identifier, whereas the support folder above uses
    // the provider's own name for it.
    EXPECT_EQ(HVFolders::cachesSubDirWithPathComponents({QStringLiteral("IconCache")}),
              QUrl::fromLocalFile(cacheHome() + QStringLiteral("/org.example.folders/IconCache/")));
    EXPECT_TRUE(QFileInfo(cacheHome() + QStringLiteral("/org.example.folders/IconCache")).isDir());

    // Here the caller names the first folder, so nothing from the provider appears in the path;
    // nullopt means that no further components follow.
    EXPECT_EQ(
        HVFolders::specialDir(XVSearchPathDirectory::Caches, QStringLiteral("root"), std::nullopt, false),
        QUrl::fromLocalFile(cacheHome() + QStringLiteral("/root/")));
}

TEST_F(FoldersTest, WithoutAProviderTheProgramsFoldersFail)
{
    // Empty information keys name no provider. The reset is needed so that HVAppInfo looks at the
    // bundle again.
    m_bundle->setInfoDictionary({});
    HVAppInfo::resetForTesting();
    platform::ScopedRecordingSystemLog log;
    EXPECT_TRUE(HVFolders::appSupportSubDirWithPathComponents({QStringLiteral("x")}).isEmpty());
    // Fails even without components: what is missing is the program's own folder name.
    EXPECT_TRUE(HVFolders::cachesSubDirWithPathComponents({}).isEmpty());
    EXPECT_EQ(log.lines().size(), 2);
    // A missing name must not simply drop out of the path, which would put "x" straight into the
    // shared data folder.
    EXPECT_FALSE(QFileInfo::exists(dataHome() + QStringLiteral("/x")));
}

} // namespace
