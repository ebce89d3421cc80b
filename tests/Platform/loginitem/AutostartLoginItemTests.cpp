/*
 * Registers a login item in a temporary configuration folder and checks the desktop entry on disk,
 * from its path and contents to its removal. Further tests cover how a program path is quoted for
 * the Exec line and how failures come back. A ScopedConfigHome is created before the item, so the
 * user's real autostart folder is left alone.
 */
#include "Platform/loginitem/linux/AutostartLoginItem.h"

#include "Platform/workspace/linux/DesktopEntryIndex.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using platform::AutostartLoginItem;

namespace {
// Gives an empty array for a file that cannot be opened, so a missing entry fails the content
// checks.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Points XDG_CONFIG_HOME at a folder for one test and restores the test run's own afterwards.
struct ScopedConfigHome {
    // Members are initialised before the constructor's body runs, so this holds the old value by
    // the time the variable is changed.
    QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    QString path = kestest::makeTempDir();
    ScopedConfigHome() { qputenv("XDG_CONFIG_HOME", path.toLocal8Bit()); }
    ~ScopedConfigHome() { qputenv("XDG_CONFIG_HOME", previous); }
};

// Returns what follows the first "Exec=", still escaped as in the file, or a null string if there
// is no such line.
QString execLine(const QByteArray &contents)
{
    for (const QByteArray &line : contents.split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}
} // namespace

TEST(AutostartLoginItem, RegisterWritesAnEntryThatRunsTheExecutableAndUnregisterRemovesIt)
{
    ScopedConfigHome home;
    const QString config = home.path;
    AutostartLoginItem item(QStringLiteral("com.harrowind.kestrix"), QStringLiteral("Kestrix"),
                            QStringLiteral("/opt/kestrix/bin/Kestrix"));
    EXPECT_EQ(item.entryPath(), config + QStringLiteral("/autostart/com.harrowind.kestrix.desktop"));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.unregisterItem(nullptr)); // nothing to remove is no failure

    KesErrorPtr error;
    ASSERT_TRUE(item.registerItem(&error));
    EXPECT_TRUE(item.isEnabled());
    const QByteArray contents = readAll(item.entryPath());
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\nType=Application\nName=Kestrix\n"));
    EXPECT_EQ(execLine(contents), QStringLiteral("/opt/kestrix/bin/Kestrix"));
    EXPECT_TRUE(QDir(config + QStringLiteral("/autostart")).entryList(QDir::Files).size() ==
                1); // no temp file

    // An entry the desktop's settings switched off reads as not enabled.
    QFile file(item.entryPath());
    // The entry has a single group, so a line appended at the end still belongs to [Desktop
    // Entry].
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    EXPECT_FALSE(item.isEnabled());

    // The item reads as not enabled at this point, yet its file must still be removed.
    ASSERT_TRUE(item.unregisterItem(&error));
    EXPECT_FALSE(QFileInfo::exists(item.entryPath()));
}

// Two layers of escaping apply: the quoting rules of Exec, then the general ones for string
// values. A $ becomes \$ and then \\$ in the file, and one backslash becomes two and then four. A
// percent sign is doubled because Exec uses it for field codes, but it needs no quotes.
TEST(AutostartLoginItem, ExecQuotesReservedCharactersSoTheSamePathComesBack)
{
    const struct {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/usr/bin/kestrix", "/usr/bin/kestrix"},  {"/home/a b/Kestrix", "\"/home/a b/Kestrix\""},
        {"/tmp/100%/k", "/tmp/100%%/k"},           {"/tmp/$HOME/`x`", "\"/tmp/\\\\$HOME/\\\\`x\\\\`\""},
        {"/tmp/q\"uote", "\"/tmp/q\\\\\"uote\""},  {"/tmp/back\\slash", "\"/tmp/back\\\\\\\\slash\""},
        {"/tmp/new\nline", "\"/tmp/new\\nline\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString exec = AutostartLoginItem::execArgument(QString::fromUtf8(c.path));
        EXPECT_EQ(exec, QString::fromUtf8(c.exec));
        // Reading the value back the way desktop-entry readers do gives the program's file name again.
        QString unescaped = platform::DesktopEntryIndex::unescapeValue(exec);
        // Undoes the layers in reverse: the value's escapes are gone already, then %% becomes %,
        // and the quotes are left to executableNameOfExec(). Only the last path component is
        // compared, so "/tmp/100%%/k" has to give "k".
        EXPECT_EQ(platform::DesktopEntryIndex::executableNameOfExec(
                      unescaped.replace(QStringLiteral("%%"), QStringLiteral("%"))),
                  QFileInfo(QString::fromUtf8(c.path)).fileName());
    }
}

TEST(AutostartLoginItem, FailuresAreReportedNotHidden)
{
    ScopedConfigHome home;
    const QString config = home.path;
    // A file where the autostart folder should be: the entry cannot be written.
    QFile blocker(config + QStringLiteral("/autostart"));
    // Opening for writing creates the empty file, and no folder of the same name can then be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AutostartLoginItem item(QStringLiteral("com.harrowind.kestrix"), QStringLiteral("Kestrix"),
                            QStringLiteral("/usr/bin/kestrix"));
    KesErrorPtr error;
    EXPECT_FALSE(item.registerItem(&error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(item.isEnabled());

    AutostartLoginItem unknown(QStringLiteral("com.harrowind.kestrix"), QStringLiteral("Kestrix"), QString());
    // Cleared so that the check below sees an error from this call and not the one left by the
    // first item.
    error.reset();
    EXPECT_FALSE(unknown.registerItem(&error));
    EXPECT_TRUE(error);
}
