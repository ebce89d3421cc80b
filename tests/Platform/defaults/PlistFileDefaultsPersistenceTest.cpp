/*
 * Checks how settings are kept in one property list file per suite, above all what happens when a
 * save is cut short or the file is damaged. A save writes a temporary file beside the real one and
 * then renames it, and a hook lets the tests stop or look in just before the rename. A load clears
 * a leftover of that kind and moves an unreadable file aside with a log line. Separate instances
 * over the same folder stand for restarts or a second process, so what they share is on disk.
 */
#include "Platform/defaults/linux/PlistFileDefaultsPersistence.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/plist/PropertyList.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

using platform::PlistFileDefaultsPersistence;
using platform::PropertyList;

namespace {

// A file that can't be opened reads as empty bytes, the same as an empty file, so the tests check
// existence separately where it matters.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder as well, because a test may place a file before any save has made the
// directory.
void writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

class PlistFileDefaultsPersistenceTest : public ::testing::Test {
protected:
    // Names a subfolder that the fixture does not create, so that a first save has to make it.
    QString m_directory = kestest::makeTempDir() + QStringLiteral("/kestrix");
    platform::ScopedRecordingSystemLog m_log;

    // Each call builds a fresh instance over the same folder, with nothing carried over in memory
    // from an earlier one.
    std::unique_ptr<PlistFileDefaultsPersistence>
    make(const QString &suite = QStringLiteral("com.example.suite"))
    {
        return std::make_unique<PlistFileDefaultsPersistence>(suite, m_directory);
    }

    // Hidden files are included so that a temporary file with a leading dot would be counted too.
    QStringList filesInDirectory() const { return QDir(m_directory).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(PlistFileDefaultsPersistenceTest, SavesAnXmlFileThatLoadsBack)
{
    // The values cover what a text format could lose: the sign and integer type, a UTC time and
    // letters outside ASCII. The time has whole seconds, since XML property lists store no
    // fractions.
    const QVariantMap values{
        {QStringLiteral("count"), QVariant::fromValue<qint64>(-3)},
        {QStringLiteral("when"), QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
        {QStringLiteral("names"), QVariantList{QStringLiteral(u"Ærø"), QStringLiteral("b")}},
    };
    auto persistence = make();
    // With no file yet, a load gives an empty map and, as the check on the log at the end shows,
    // is not reported as damage.
    EXPECT_TRUE(persistence->load().isEmpty());
    KesErrorPtr error;
    ASSERT_TRUE(persistence->save(values, &error)) << error->localizedDescription().toStdString();
    EXPECT_EQ(persistence->filePath(), m_directory + QStringLiteral("/com.example.suite.plist"));
    EXPECT_TRUE(readAll(persistence->filePath()).startsWith("<?xml"));
    EXPECT_EQ(make()->load(), values);
    // A finished save leaves the real file alone in the folder, with no temporary file behind.
    EXPECT_EQ(filesInDirectory(), QStringList{QStringLiteral("com.example.suite.plist")});
    EXPECT_TRUE(m_log.lines().isEmpty());
}

TEST_F(PlistFileDefaultsPersistenceTest, ASlashInTheSuiteNameStaysInTheFolder)
{
    // The slash becomes an underscore, so "../escape" turns into the plain file name
    // ".._escape.plist" and can't lead out of the directory.
    EXPECT_EQ(make(QStringLiteral("../escape"))->filePath(),
              m_directory + QStringLiteral("/.._escape.plist"));
}

TEST_F(PlistFileDefaultsPersistenceTest, TheDefaultFolderFollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(PlistFileDefaultsPersistence::defaultDirectory(), QStringLiteral("/somewhere/config/kestrix"));
    EXPECT_EQ(PlistFileDefaultsPersistence(QStringLiteral("s")).filePath(),
              QStringLiteral("/somewhere/config/kestrix/s.plist"));
    for (const char *ignored : {"", "relative/config"}) {
        SCOPED_TRACE(ignored);
        qputenv("XDG_CONFIG_HOME", ignored);
        // A relative path in the variable is not followed; the folder falls back to .config under
        // the home directory.
        EXPECT_EQ(PlistFileDefaultsPersistence::defaultDirectory(),
                  QDir::homePath() + QStringLiteral("/.config/kestrix"));
    }
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(PlistFileDefaultsPersistenceTest, ACrashBeforeTheRenameKeepsTheOldFile)
{
    const QVariantMap oldValues{{QStringLiteral("version"), QStringLiteral("old")}};
    const QVariantMap newValues{{QStringLiteral("version"), QStringLiteral("new")},
                                {QStringLiteral("extra"), 1}};
    auto persistence = make();
    ASSERT_TRUE(persistence->save(oldValues, nullptr));
    const QByteArray oldBytes = readAll(persistence->filePath());

    QString temporaryPath;
    QVariant temporaryContents;
    // Returning false makes the save give up just before the rename, with the temporary file left
    // behind as after a crash.
    persistence->setBeforeRenameHookForTesting([&](const QString &path) {
        temporaryPath = path;
        // Parsing the file inside the hook shows that it is complete at this point; a partly
        // written one would give no dictionary with the new version.
        temporaryContents = PropertyList::readFile(path);
        return false; // the process "dies" here
    });
    KesErrorPtr error;
    EXPECT_FALSE(persistence->save(newValues, &error));
    ASSERT_TRUE(error);

    // The new contents were complete on disk before the rename was due, and the real file is untouched.
    EXPECT_EQ(temporaryContents.toMap().value(QStringLiteral("version")), QStringLiteral("new"));
    // The temporary file must share the directory of the real one, because a rename replaces a
    // file in one step only within a file system.
    EXPECT_EQ(QFileInfo(temporaryPath).absolutePath(), m_directory);
    EXPECT_EQ(readAll(persistence->filePath()), oldBytes);
    // The old settings file and the leftover of the save that was cut short.
    EXPECT_EQ(filesInDirectory().size(), 2);

    // The next start loads the old contents and clears the leftover.
    EXPECT_EQ(make()->load(), oldValues);
    EXPECT_FALSE(QFile::exists(temporaryPath));
    EXPECT_EQ(filesInDirectory(), QStringList{QStringLiteral("com.example.suite.plist")});
}

TEST_F(PlistFileDefaultsPersistenceTest, ALoadLeavesTheTemporaryFileOfASaveUnderWayAlone)
{
    auto writer = make();
    QString temporaryPath;
    // Starts filled, so that finding it empty later shows that the load inside the hook ran and
    // gave an empty result.
    QVariantMap loadedMeanwhile{{QStringLiteral("unset"), true}};
    writer->setBeforeRenameHookForTesting([&](const QString &path) {
        temporaryPath = path;
        loadedMeanwhile = make()->load(); // another instance starting up while this one saves
        // True lets the save go on. Had the load removed the temporary file, this would be false
        // and the save below would fail.
        return QFile::exists(path);
    });
    ASSERT_TRUE(writer->save({{QStringLiteral("k"), QStringLiteral("v")}}, nullptr));
    // The rename had not happened yet, so the second instance found no settings file and must not
    // have taken up the half-finished save.
    EXPECT_TRUE(loadedMeanwhile.isEmpty());
    EXPECT_FALSE(QFile::exists(temporaryPath));
    EXPECT_EQ(make()->load().value(QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(PlistFileDefaultsPersistenceTest, ADamagedFileIsKeptAsideAndReported)
{
    // Damage is more than broken XML: a well-formed list is refused as well, because the top level
    // has to be a dictionary.
    const struct {
        const char *name;
        QByteArray contents;
    } cases[] = {
        {"unparseable", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>half")},
        {"empty", QByteArray()},
        {"not a dictionary", PropertyList::toData(QVariantList{1, 2}, PropertyList::Format::Xml)},
        // Found by fuzzing: a binary file whose "LastCheck" date lies far outside what can be written. It
        // loaded as some other date, and every later save of the settings failed.
        {"a date that could never be saved",
         QByteArray::fromBase64("YnBsaXN0MDDXAQIDBAUGBwgLDA0ODA9bvWN0aW9uT3JkZXJfEBdIVFRQU2VydmVyQWxsSW50ZXJm"
                                "YeNlc1pLZXNFbmFibGVk"
                                "WUxhc3RDaGVja1VTgmFsZV1TaG93SW5NZW51QmFyVVRva2VuogkKVGNvcHlVcGFzdGUICTPEOWyM"
                                "i5r39jNBxpMAAAAAAEIB"
                                "EggXIz1IUlhmbG90enl8hY4AAAAAAAABAQAAAAAAAAAQAAAAAAAAAAAAAAAAAAAAkQ==")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty place, so that exactly one set-aside copy and one log
        // line can be expected. writeAll then makes the folder again.
        QDir(m_directory).removeRecursively();
        m_log.log().clear();
        auto persistence = make();
        writeAll(persistence->filePath(), c.contents);

        EXPECT_TRUE(persistence->load().isEmpty());
        const QStringList asides =
            QDir(m_directory).entryList({QStringLiteral("com.example.suite.plist.damaged-*")}, QDir::Files);
        ASSERT_EQ(asides.size(), 1);
        const QString asidePath = m_directory + QLatin1Char('/') + asides.first();
        // The copy keeps the original bytes, so a user's settings can still be recovered by hand.
        EXPECT_EQ(readAll(asidePath), c.contents);
        // The damaged file is moved and not copied, so the next load does not meet it again.
        EXPECT_FALSE(QFile::exists(persistence->filePath()));
        ASSERT_EQ(m_log.lines().size(), 1);
        // The line names both the original and the copy, which is how a reader of the log can find
        // the old contents.
        EXPECT_TRUE(m_log.lines().first().contains(persistence->filePath()));
        EXPECT_TRUE(m_log.lines().first().contains(asidePath));

        // Saving afterwards writes a fresh file and leaves the damaged copy as it was.
        ASSERT_TRUE(persistence->save({{QStringLiteral("fresh"), true}}, nullptr));
        EXPECT_EQ(readAll(asidePath), c.contents);
        EXPECT_EQ(make()->load(), (QVariantMap{{QStringLiteral("fresh"), true}}));
    }
}

TEST_F(PlistFileDefaultsPersistenceTest, ASecondDamagedFileDoesNotReplaceTheFirstCopy)
{
    auto persistence = make();
    writeAll(persistence->filePath(), "first damage");
    persistence->load();
    writeAll(persistence->filePath(), "second damage");
    // This load follows the first at once, so the two copies need different names even when hardly
    // any time lies between them.
    persistence->load();

    QList<QByteArray> contents;
    for (const QString &name :
         QDir(m_directory).entryList({QStringLiteral("com.example.suite.plist.damaged-*")}, QDir::Files))
        contents.append(readAll(m_directory + QLatin1Char('/') + name));
    // The directory listing says nothing about which damage came first, so the contents are sorted
    // before the comparison.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (QList<QByteArray>{"first damage", "second damage"}));
}

TEST_F(PlistFileDefaultsPersistenceTest, AStoreOverTheFileKeepsItsValuesAcrossRestarts)
{
    {
        platform::UserDefaults defaults(make());
        defaults.registerDefaults({{QStringLiteral("registered"), 1}});
        // The value comes first and the key second: "persisted" is stored under "name". Leaving
        // the scope destroys the store, which saves the pending changes.
        defaults.setString(QStringLiteral("persisted"), QStringLiteral("name"));
        defaults.setObject(QVariantMap{{QStringLiteral("x"), 2.5}}, QStringLiteral("map"));
    }
    platform::UserDefaults reopened(make());
    EXPECT_EQ(reopened.stringForKey(QStringLiteral("name")), QStringLiteral("persisted"));
    EXPECT_DOUBLE_EQ(reopened.dictionaryForKey(QStringLiteral("map"))->value(QStringLiteral("x")).toDouble(),
                     2.5);
    // Registered defaults live in the store's memory and are not written, so a reopened store
    // knows nothing of them until they are registered again.
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("registered")).isValid());
}

} // namespace
