// Exporting a package folder: paths that climb out are refused before anything on disk changes, an old
// folder stays whole when the export fails and is replaced only by a complete copy, and the files get
// their permissions.

#include "Kes/actionspane/KesSourceViewerPackageWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The flag defaults to false, so a call that leaves it out describes a plain file, which the
// export test expects on disk as 0644; passing true should end as 0755.
KesPackageFilePtr file(const QString &path, const QByteArray &data, bool executable = false)
{
    return std::make_shared<KesPackageFile>(path, data, executable);
}

// A file that cannot be opened reads as "<missing>", so a comparison with the expected text fails
// visibly and is not mistaken for an empty file.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

/// Every entry under the folder, relative, sorted.
QStringList tree(const QString &root)
{
    QStringList entries;
    // Hidden entries are listed too, so a dot-named leftover beside the package would break the
    // comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order; sorting lets the tests compare with a fixed list.
    entries.sort();
    return entries;
}

// Rebuilds the Unix mode from Qt's flags so that tests can compare octal numbers: owner read and
// write with group and other read gives 0400 + 0200 + 040 + 04 = 0644. Qt's separate User flags
// are not in the table and do not count.
int mode(const QString &path)
{
    const QFile::Permissions p = QFile::permissions(path);
    int m = 0;
    const std::pair<QFile::Permission, int> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
        {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01}};
    for (const auto &[bit, value] : bits)
        if (p & bit)
            m |= value;
    return m;
}

// Each test starts with a temporary folder that holds one package folder, Tool.kestrixext, with a
// single Config.plist saying "old config". m_old is the path of that package folder.
class KesSourceViewerPackageWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = m_dir.filePath("Tool.kestrixext");
        ASSERT_TRUE(QDir().mkpath(m_old));
        // Closed by its destructor when SetUp ends, so the text is on disk before the test body
        // reads it.
        QFile keep(m_old + "/Config.plist");
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("old config");
    }
    QTemporaryDir m_dir;
    QString m_old;
};

TEST_F(KesSourceViewerPackageWriterTest, AClimbingPathIsRefusedBeforeAnythingChanges)
{
    // "a/../../evil.sh" enters one folder and climbs two, ending beside the package; "a/.." climbs
    // back to the package folder itself and so names no file in it.
    for (const QString &bad : {QString("../evil.sh"), QString("a/../../evil.sh"), QString("/tmp/evil.sh"),
                               QString(".."), QString("a/..")}) {
        SCOPED_TRACE(bad.toStdString());
        KesErrorPtr error;
        // The harmless file comes first: a writer that checked each path only on reaching it would
        // already have replaced Config.plist.
        EXPECT_FALSE(KesSourceViewerPackageWriter::writeFiles(
            {file("Config.plist", "new"), file(bad, "boom", true)}, m_old, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), "Unsafe file path in package: " + bad);
        EXPECT_EQ(error->domain(), "KestrixErrorDomain");
        EXPECT_EQ(error->code(), -1);
        // The old folder is whole, and nothing else appeared beside it or above it.
        EXPECT_EQ(contents(m_old + "/Config.plist"), "old config");
        // Lists the parent folder, so strays beside the package count as well. The next round uses
        // the same folder and relies on this one having left it untouched.
        EXPECT_EQ(tree(m_dir.path()), QStringList({"Tool.kestrixext", "Tool.kestrixext/Config.plist"}));
    }
}

TEST_F(KesSourceViewerPackageWriterTest, AnExportReplacesTheOldFolderWholeWithItsPermissions)
{
    KesErrorPtr error;
    // "./a//b.txt" is untidy but stays inside the package, so it is accepted and lands as a/b.txt.
    ASSERT_TRUE(KesSourceViewerPackageWriter::writeFiles({file("Config.plist", "new config"),
                                                          file("scripts/run.sh", "#!/bin/sh\n", true),
                                                          file("./a//b.txt", "b")},
                                                         m_old, &error))
        << (error ? error->localizedDescription().toStdString() : "");
    EXPECT_EQ(tree(m_dir.path()), QStringList({"Tool.kestrixext", "Tool.kestrixext/Config.plist",
                                               "Tool.kestrixext/a", "Tool.kestrixext/a/b.txt",
                                               "Tool.kestrixext/scripts", "Tool.kestrixext/scripts/run.sh"}));
    EXPECT_EQ(contents(m_old + "/Config.plist"), "new config");
    // Folders need their execute bits to be entered, so they get 0755 without any flag in the
    // package; among the files only the script has them.
    EXPECT_EQ(mode(m_old), 0755);
    EXPECT_EQ(mode(m_old + "/scripts"), 0755);
    EXPECT_EQ(mode(m_old + "/scripts/run.sh"), 0755);
    EXPECT_EQ(mode(m_old + "/Config.plist"), 0644);
    EXPECT_EQ(mode(m_old + "/a/b.txt"), 0644);
}

TEST_F(KesSourceViewerPackageWriterTest, OnlyAPackageFolderNameIsWrittenOrReplaced)
{
    const QString plain = m_dir.filePath("Documents");
    ASSERT_TRUE(QDir().mkpath(plain));
    // The unnamed QFile creates an empty letter.txt and closes it at the end of the statement.
    QFile(plain + "/letter.txt").open(QIODevice::WriteOnly);
    const QString fileNamedLikeAPackage = m_dir.filePath("Note.kestrixext");
    QFile note(fileNamedLikeAPackage);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("a file");
    note.close();
    struct Case {
        QString destination;
        QString message;
    };
    // A bare ".kestrixext" has the ending but no name before it, so it gets the same message as a
    // missing ending. The last case has a proper name but is a file, which must not be replaced by
    // a folder.
    const QList<Case> cases = {
        {plain, "The name must end in \".kestrixext\"."},
        {m_dir.filePath(".kestrixext"), "The name must end in \".kestrixext\"."},
        {fileNamedLikeAPackage, "\"Note.kestrixext\" exists and is not a package folder."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        KesErrorPtr error;
        EXPECT_FALSE(
            KesSourceViewerPackageWriter::writeFiles({file("Config.plist", "x")}, c.destination, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), c.message);
    }
    EXPECT_EQ(tree(m_dir.path()), QStringList({"Documents", "Documents/letter.txt", "Note.kestrixext",
                                               "Tool.kestrixext", "Tool.kestrixext/Config.plist"}));
    EXPECT_EQ(contents(fileNamedLikeAPackage), "a file");
}

} // namespace
