/*
 * Checks how desktop entries are found and read, how window properties are turned into an
 * application, and what the workspace answers when no X display is set. Apart from the value and
 * Exec parsing checks, the tests write small .desktop files and then ask an index or the workspace
 * about them, so file contents and folder order decide the answers. The last test also works on
 * the process environment: it removes DISPLAY before it creates the workspace, writes below
 * XDG_DATA_HOME, and puts DISPLAY back at its end.
 */
#include "Platform/workspace/linux/ApplicationIdentity.h"
#include "Platform/workspace/linux/DesktopEntryIndex.h"
#include "Platform/workspace/linux/X11Workspace.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using platform::DesktopEntryIndex;

namespace {
// Creates missing parent folders first, so entries in subfolders need no setup. The file is
// closed, and so flushed, when the function returns, before an index reads it. ASSERT_TRUE needs a
// void function and leaves only this helper: after a failed open the test is marked failed, but
// the caller goes on.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// Fills one set of window facts, with "" for a property the window does not have. The pid is fixed
// at 5 so that a test can check that it is carried through to the result.
platform::WindowFacts facts(const char *gtk, const char *kde, const char *wmClass, const char *wmInstance,
                            const char *process, const char *exe)
{
    platform::WindowFacts f;
    f.pid = 5;
    f.gtkApplicationId = gtk;
    f.kdeDesktopFile = kde;
    f.wmClass = wmClass;
    f.wmInstance = wmInstance;
    f.processName = process;
    f.executablePath = exe;
    return f;
}
} // namespace

TEST(DesktopEntryIndex, ReadsEntriesWithPrecedenceSubfolderIdsAndHiddenEntries)
{
    const QString home = kestest::makeTempDir();
    const QString system = kestest::makeTempDir();
    writeFile(home + "/org.example.Edit.desktop",
              "[Desktop Entry]\nType=Application\nName=Home Edit\nExec=edit %U\nIcon=/icons/edit.png\n");
    writeFile(system + "/org.example.Edit.desktop", "[Desktop Entry]\nType=Application\nName=System Edit\n");
    // The id of an entry in a subfolder joins the path parts with a dash: kde/viewer.desktop is
    // asked for below as kde-viewer.
    writeFile(system + "/kde/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\n");
    writeFile(system + "/removed.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    writeFile(system + "/link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=http://x\n");
    // Another group with its own Name stands before the main one. Only keys under [Desktop Entry]
    // count, so the name must come out as "Main".
    writeFile(system + "/actions.desktop",
              "[Desktop Action new]\nName=Not this\n[Desktop Entry]\nName=Main\nType=Application\n");

    DesktopEntryIndex index({home, system}, 0);
    const auto edit = index.entryForId("org.example.Edit");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->name, "Home Edit"); // the user's folder hides the system's entry of the same id
    EXPECT_EQ(edit->iconName, "/icons/edit.png");
    EXPECT_EQ(edit->executableName, "edit");
    ASSERT_TRUE(index.entryForId("kde-viewer"));
    // Hidden=true makes an entry count as absent, and an entry of Type=Link is no application, so
    // neither id is found.
    EXPECT_FALSE(index.entryForId("removed"));
    EXPECT_FALSE(index.entryForId("link"));
    ASSERT_TRUE(index.entryForId("actions"));
    EXPECT_EQ(index.entryForId("actions")->name, "Main");

    // An entry added later is found without a new index.
    writeFile(home + "/later.desktop", "[Desktop Entry]\nType=Application\nName=Later\n");
    // The folder's time, moved on by hand: two writes within one clock tick would share it.
    const timespec later[2] = {{time(nullptr) + 5, 0}, {time(nullptr) + 5, 0}};
    // The first element is the access time and the second the modification time. Both are set five
    // seconds ahead, so the folder's time surely differs from the one it had when the index first
    // read it.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(home).constData(), later, 0), 0);
    EXPECT_TRUE(index.entryForId("later"));
}

TEST(DesktopEntryIndex, FindsEntriesByCategory)
{
    const QString dir = kestest::makeTempDir();
    writeFile(dir + "/debian-xterm.desktop",
              "[Desktop Entry]\nType=Application\nName=XTerm\nCategories=System;TerminalEmulator;\n");
    writeFile(dir + "/editor.desktop", "[Desktop Entry]\nType=Application\nName=Ed\nCategories=TextEditor\n");
    // "TerminalEmulators" begins with the wanted category, so a plain substring search would
    // wrongly list this entry too.
    writeFile(dir + "/near.desktop",
              "[Desktop Entry]\nType=Application\nName=N\nCategories=TerminalEmulators;\n");
    DesktopEntryIndex index({dir}, 0);
    EXPECT_EQ(index.idsInCategory("TerminalEmulator"), QStringList{"debian-xterm"}); // whole names only
    // The trailing semicolon in the file ends the last item and adds no empty third one. An empty
    // category name therefore matches nothing, as the next check shows.
    EXPECT_EQ(index.entryForId("debian-xterm")->categories, (QStringList{"System", "TerminalEmulator"}));
    EXPECT_TRUE(index.idsInCategory(QString()).isEmpty());
}

TEST(DesktopEntryIndex, ListsEveryEntryOnceInSearchOrderAndMarksNoDisplay)
{
    const QString home = kestest::makeTempDir();
    const QString system = kestest::makeTempDir();
    writeFile(home + "/shared.desktop", "[Desktop Entry]\nType=Application\nName=Home copy\n");
    writeFile(system + "/shared.desktop", "[Desktop Entry]\nType=Application\nName=System copy\n");
    writeFile(system + "/helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
    writeFile(system + "/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    DesktopEntryIndex index({home, system}, 0);
    QStringList seen;
    for (const platform::DesktopEntry &entry : index.allEntries())
        seen.append(entry.id + u'=' + entry.name + (entry.noDisplay ? "(no display)" : ""));
    // Sorting takes the order out of the comparison. What remains is that the home copy of
    // "shared" is listed once, the hidden entry is left out, and the NoDisplay entry is listed but
    // marked.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"helper=Helper(no display)", "shared=Home copy"}));
}

TEST(DesktopEntryIndex, LocalisedNamesFollowTheLocaleFallbackOrder)
{
    const QString dir = kestest::makeTempDir();
    writeFile(dir + "/app.desktop",
              "[Desktop Entry]\nType=Application\nName=Plain\nName[de]=Deutsch\nName[de_AT]=Oesterreich\n"
              "Name[sr@latin]=Latinica\n");
    // The encoding after the dot is ignored, so de_AT.UTF-8 finds Name[de_AT]. de_CH has no name
    // of its own and falls back to de, and sr_RS@latin drops the country but keeps the modifier,
    // which gives sr@latin. With no match the plain Name is used.
    const struct {
        const char *locale;
        const char *name;
    } cases[] = {{"de_AT.UTF-8", "Oesterreich"},
                 {"de_CH.UTF-8", "Deutsch"},
                 {"sr_RS@latin", "Latinica"},
                 {"fr_FR", "Plain"},
                 {"C", "Plain"},
                 {"", "Plain"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        const auto entry =
            DesktopEntryIndex::parse(dir + "/app.desktop", "app", DesktopEntryIndex::localeKeysFor(c.locale));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name);
    }
}

TEST(DesktopEntryIndex, ValuesAndExecLines)
{
    EXPECT_EQ(DesktopEntryIndex::unescapeValue(R"(a\sb\nc\\d\qe)"), QString("a b\nc\\d\\qe"));
    // Field codes and arguments are dropped, a quoted path may hold spaces, and a leading env is
    // skipped together with its assignments to reach the real program. An empty line gives an
    // empty name.
    const struct {
        const char *exec;
        const char *name;
    } cases[] = {{"/usr/bin/gedit %U", "gedit"},
                 {R"("/opt/My App/bin/my app" --flag)", "my app"},
                 {"env LANG=C GDK_BACKEND=x11 /usr/bin/tool -x", "tool"},
                 {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(DesktopEntryIndex::executableNameOfExec(c.exec), QString(c.name));
    }
}

TEST(ApplicationIdentity, ResolvesInTheFixedOrderAndSanitisesWhatWindowsSay)
{
    const QString dir = kestest::makeTempDir();
    // The id says nothing of the class "XTerm"; only StartupWMClass ties such a window to this
    // entry.
    writeFile(dir + "/org.example.Term.desktop",
              "[Desktop Entry]\nType=Application\nName=Terminal\nStartupWMClass=XTerm\nExec=xterm\n");
    writeFile(dir + "/org.example.Files.desktop",
              "[Desktop Entry]\nType=Application\nName=Files\nExec=/usr/bin/files --new\n");
    DesktopEntryIndex index({dir});

    // The cases go down the order of sources: GTK id, KDE file, StartupWMClass, Exec program,
    // lower-cased class, process name. Text from a window is cleaned for the identifier only: in
    // "../../etc/passwd" the leading dot and the slashes become underscores, giving
    // "_._.._etc_passwd", while the class "A B/C\n" gives the id "a_b_c" but stays unchanged as
    // the name.
    const struct {
        const char *what;
        platform::WindowFacts facts;
        const char *id;
        const char *name;
    } cases[] = {
        {"gtk id wins", facts("org.example.Term", "", "Other", "", "", ""), "org.example.Term", "Terminal"},
        {"kde file with suffix", facts("", "org.example.Files.desktop", "", "", "", ""), "org.example.Files",
         "Files"},
        {"StartupWMClass", facts("", "", "XTerm", "xterm", "", ""), "org.example.Term", "Terminal"},
        {"Exec program", facts("", "", "Unlisted", "", "", "/usr/bin/files"), "org.example.Files", "Files"},
        {"lower-cased class", facts("", "", "SomeApp", "", "someapp-bin", ""), "someapp", "SomeApp"},
        {"process name", facts("", "", "", "", "daemon", ""), "daemon", "daemon"},
        {"hostile property", facts("../../etc/passwd", "", "", "", "", ""), "_._.._etc_passwd", ""},
        {"hostile class", facts("", "", "A B/C\n", "", "", ""), "a_b_c", "A B/C\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto app = platform::resolveApplication(c.facts, index);
        EXPECT_EQ(app.pid, 5);
        EXPECT_EQ(app.bundleIdentifier, QString(c.id));
        EXPECT_EQ(app.localizedName, QString(c.name));
    }
    // Identifiers are cut at 255 characters, and a leading dash is replaced so that the result
    // cannot read as a command-line option.
    EXPECT_EQ(platform::sanitizedApplicationIdentifier(QString(300, u'a')).size(), 255);
    EXPECT_EQ(platform::sanitizedApplicationIdentifier("-rf"), "_rf");
}

TEST(X11Workspace, WithoutADisplayAnswersNothingAndNeverPassesAnOptionToTheOpener)
{
    // The value is null if the variable was not set and merely empty if it was set to nothing. The
    // check at the end uses this to restore DISPLAY only if it existed.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    auto workspace = platform::makeX11Workspace();
    EXPECT_TRUE(workspace->runningApplications().isEmpty());
    EXPECT_EQ(workspace->frontmostPid(), 0);
    EXPECT_FALSE(workspace->applicationForPid(1));
    // Adding and removing an observer must work without a display too.
    const int token =
        workspace->addObserver([](platform::WorkspaceChange, const platform::RunningApplication &) {});
    workspace->removeObserver(token);
    // Relative text (which could read as an option of xdg-open) and an empty URL open nothing.
    EXPECT_FALSE(workspace->openUrl(QUrl(QStringLiteral("--help"))));
    EXPECT_FALSE(workspace->openUrl(QUrl()));
    // An identifier that is not a plain desktop-file id finds no entry.
    EXPECT_FALSE(workspace->installedApplication(QStringLiteral("../applications/x")));

    // Installed applications and their icons come from the desktop entries in $XDG_DATA_HOME.
    const QString icon = kestest::makeTempDir() + QStringLiteral("/icon.png");
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(icon));
    // The entry is written after the workspace was created and must still be found. XDG_DATA_HOME
    // has to be set for the test process, since an empty value would make this path start at
    // /applications.
    writeFile(qEnvironmentVariable("XDG_DATA_HOME") +
                  QStringLiteral("/applications/org.example.Icon.desktop"),
              "[Desktop Entry]\nType=Application\nName=Icon App\nIcon=" + icon.toUtf8() + "\n");
    const auto installed = workspace->installedApplication(QStringLiteral("org.example.Icon"));
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->name, QStringLiteral("Icon App"));
    EXPECT_EQ(installed->iconName, icon);
    EXPECT_FALSE(workspace->iconForBundleIdentifier(QStringLiteral("org.example.Icon")).isNull());
    EXPECT_TRUE(workspace->iconForBundleIdentifier(QStringLiteral("org.example.Missing")).isNull());
    if (!display.isNull())
        qputenv("DISPLAY", display);
}
