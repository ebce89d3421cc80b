#include "XVKit/XVArchiveFolders.h"

#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
QUrl folderWith(const QStringList &folders, const QStringList &files = {})
{
    const QString dir = kestest::makeTempDir();
    for (const QString &name : folders)
        QDir(dir).mkdir(name);
    for (const QString &name : files) {
        QFile file(dir + u'/' + name);
        file.open(QIODevice::WriteOnly);
    }
    return QUrl::fromLocalFile(dir);
}
} // namespace

TEST(XVArchiveFolders, CountsOnlyNumberedFolders)
{
    const QUrl folder = folderWith({"1", "7", "x", "007", QString(18, u'1'), "12a"}, {"9"});
    QFile::link(folder.toLocalFile() + "/7", folder.toLocalFile() + "/50"); // a link to a folder is no folder
    EXPECT_EQ(XVArchiveFolders::numberedFoldersInFolder(folder), (QList<qulonglong>{1, 7, 7}));
    EXPECT_EQ(XVArchiveFolders::nextNumberForFolder(folder), QStringLiteral("8"));

    EXPECT_EQ(XVArchiveFolders::nextNumberForFolder(folderWith({})), QStringLiteral("1"));
    EXPECT_EQ(XVArchiveFolders::nextNumberForFolder(QUrl::fromLocalFile("/nonexistent/kestrix")),
              QStringLiteral("1"));
}

TEST(XVArchiveFolders, TheLargestNumberEndsTheSeries)
{
    platform::ScopedRecordingSystemLog log;
    const QUrl folder = folderWith({QString(17, u'9')});
    EXPECT_TRUE(XVArchiveFolders::nextNumberForFolder(folder).isNull());
    EXPECT_TRUE(XVArchiveFolders::nextSubfolderForFolder(folder, true).isEmpty());
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().first().endsWith(QStringLiteral("No more archive numbers.")));

    const QUrl almost = folderWith({QString(16, u'9') + u'8'});
    EXPECT_EQ(XVArchiveFolders::nextNumberForFolder(almost), QString(17, u'9'));
}

TEST(XVArchiveFolders, StopsAfterTheThousandAndFirstEntry)
{
    // 1,100 numbered folders: only the first 1,001 entries (in the file system's order) are examined.
    QStringList names;
    for (int i = 1; i <= 1100; ++i)
        names.append(QString::number(i));
    const QUrl folder = folderWith(names);
    EXPECT_EQ(XVArchiveFolders::numberedFoldersInFolder(folder).size(), 1001);
}

TEST(XVArchiveFolders, NextSubfolderIsMadeWithItsParentsOrReportsFailure)
{
    platform::ScopedRecordingSystemLog log;
    const QString base = kestest::makeTempDir();
    const QUrl nested = QUrl::fromLocalFile(base + "/a/b");
    const QUrl made = XVArchiveFolders::nextSubfolderForFolder(nested, true);
    EXPECT_EQ(made, QUrl::fromLocalFile(base + "/a/b/1"));
    EXPECT_TRUE(QFileInfo(made.toLocalFile()).isDir());
    EXPECT_EQ(XVArchiveFolders::nextSubfolderForFolder(nested, false), QUrl::fromLocalFile(base + "/a/b/2"));
    EXPECT_FALSE(QFileInfo::exists(base + "/a/b/2"));

    // A file in the way of the folder to make.
    QFile blocker(base + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(
        XVArchiveFolders::nextSubfolderForFolder(QUrl::fromLocalFile(base + "/file"), true).isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("Error creating folder ")));
}
