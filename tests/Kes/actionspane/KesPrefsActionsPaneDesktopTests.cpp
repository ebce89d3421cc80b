// The Actions pane in the running program, played by the user's keys: the built Kestrix with a fresh
// home, its settings opened on the Actions pane over D-Bus, then Delete, the Menu key, Shift+F10 and
// Ctrl+Z on the rows, each looked at on the screen; the action settings sheet from a row's menu and the
// extensions sheet from the footer's tools menu; Ctrl+C on a row, which leaves the system clipboard alone,
// and a row dragged to a new place, which the next bar over a selection in the test application follows.

#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

/// The screen under the settings window, and any menu over its list, left in artefacts/.
QImage shoot(const QString &name, const QRect &area)
{
    kestest::pumpFor(300);
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    image.save(path);
    std::cerr << "screenshot: " << path.toStdString() << std::endl;
    return image;
}

/// Whether the screen changes from the image within the time, and what it shows then.
bool changesFrom(const QImage &before, const QRect &area, QImage *after)
{
    return kestest::pumpUntil(
        [&] {
            *after = QGuiApplication::primaryScreen()
                         ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                         .toImage();
            return *after != before;
        },
        5000);
}

TEST(KesPrefsActionsPaneDesktop, DeleteTheMenuKeysAndUndoWorkOnTheRows)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable()) << "build Kestrix first";
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    ASSERT_TRUE(kestest::showSettings(s("Actions"))) << kestrix.output().toStdString();
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().height() >= 300; }, 8000))
        << kestrix.output().toStdString();
    kestest::moveTo(QPointF(2, 2));
    const QRect frame = kestest::settingsWindowFrame().toRect();
    // The list and room below it for a menu that opens there.
    const QRect area(frame.x(), frame.y(), frame.width(), frame.height() + 250);
    const QImage start = shoot(s("actions-pane-start"), area);

    // The first row, by the keyboard: Ctrl+F to the filter field, Down to the list's first row.
    kestest::pressKey(s("ctrl+f"));
    kestest::pumpFor(300);
    kestest::pressKey(s("Down"));
    QImage selected;
    ASSERT_TRUE(changesFrom(start, area, &selected)) << "Down selects the first row";
    // The first changed frame may be caught mid-paint: the settled one is what undo must give back.
    selected = shoot(s("actions-pane-selected"), area);

    // The Menu key and Shift+F10 open the row's menu below it; Escape closes it.
    for (const char *combination : {"Menu", "shift+F10"}) {
        SCOPED_TRACE(combination);
        kestest::pressKey(s(combination));
        QImage menu;
        ASSERT_TRUE(changesFrom(selected, area, &menu)) << "the menu opens";
        shoot(s("actions-pane-menu-") + s(combination).replace('+', '-'), area);
        kestest::pressKey(s("Escape"));
        QImage closed;
        EXPECT_TRUE(changesFrom(menu, area, &closed)) << "Escape closes the menu";
        kestest::pumpFor(300);
    }

    // Delete takes the row away; Ctrl+Z brings the list back exactly as it was.
    kestest::pressKey(s("Delete"));
    QImage deleted;
    ASSERT_TRUE(changesFrom(selected, area, &deleted)) << "Delete removes the row";
    shoot(s("actions-pane-deleted"), area);
    kestest::pressKey(s("ctrl+z"));
    QImage undone;
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            undone = QGuiApplication::primaryScreen()
                         ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                         .toImage();
            return undone == selected;
        },
        5000))
        << "Ctrl+Z restores the row, selected, where it was\n"
        << kestrix.output().toStdString();
    shoot(s("actions-pane-undone"), area);
    kestrix.stop();
}

/// The program's element of the role and title, waiting up to timeoutMs; null when none shows.
XVUIElementRef element(qint64 pid, const char *role, const QString &title, int timeoutMs = 6000)
{
    return kestest::findInApp(
        qint32(pid),
        [&](const XVUIElementRef &e) { return e->role() == QLatin1String(role) && e->title() == title; },
        timeoutMs);
}

/// The program's windows on screen: the settings window and each sheet over it (while no menu is open).
int shownWindows(qint64 pid)
{
    int status = 0;
    const QByteArray ids = kestest::runTool(
        s("xdotool"), {s("search"), s("--onlyvisible"), s("--pid"), QString::number(pid)}, &status);
    return status == 0 ? int(ids.trimmed().split('\n').size()) : 0;
}

/// Whether a sheet shows (or, with false, none) within the time.
bool sheetShows(qint64 pid, bool shows)
{
    return kestest::pumpUntil([&] { return shownWindows(pid) == (shows ? 2 : 1); }, 8000);
}

/// A second launch of the program with the file, which the running copy takes and installs.
bool install(const kestest::KestrixProcess &kestrix, const QString &path)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("XDG_DATA_HOME"), kestrix.dataFolder());
    env.insert(s("XDG_CACHE_HOME"), kestrix.home() + s("/cache"));
    env.insert(s("XDG_CONFIG_HOME"), kestrix.configFolder());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kestest::KestrixProcess::programPath(), {path});
    const bool ok = process.waitForStarted(10000) && process.waitForFinished(20000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        std::cerr << process.readAll().toStdString() << std::endl;
    return ok;
}

TEST(KesPrefsActionsPaneDesktop, TheRowMenuAndTheFooterMenuOpenTheirSheets)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable()) << "build Kestrix first";
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    // An action with settings: the built-in actions have none, an extension with an option has.
    const QString snippet = kestrix.home() + s("/unit-demo.js");
    {
        QFile file(snippet);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("// #kestrix.name: Unit Demo\n"
                   "// #kestrix.identifier: com.example.unit-demo\n"
                   "// #kestrix.options:\n"
                   "// #kestrix.  - identifier: unit\n"
                   "// #kestrix.    type: string\n"
                   "exports.action = (input, options) => input.text + options.unit;\n");
    }
    // Installed by a second launch, the new action's settings sheet opens over the Actions pane.
    ASSERT_TRUE(install(kestrix, snippet));
    ASSERT_TRUE(kestest::pumpUntil([&] { return shownWindows(kestrix.pid()) == 2; }, 15000))
        << "the installed action's settings sheet\n"
        << kestrix.output().toStdString();
    EXPECT_TRUE(element(kestrix.pid(), "AXStaticText", s("Unit Demo"), 2000)) << "its header names it";
    EXPECT_TRUE(element(kestrix.pid(), "AXStaticText", s("unit"), 2000)) << "its option";
    kestest::moveTo(QPointF(2, 2));
    const QRect frame = kestest::settingsWindowFrame().toRect();
    const QRect area(frame.x() - 100, frame.y() - 100, frame.width() + 200, frame.height() + 300);
    shoot(s("actions-pane-installed-settings-sheet"), area);
    kestest::clickElement(element(kestrix.pid(), "AXButton", s("Close")));
    kestest::pumpFor(500);
    shoot(s("actions-pane-installed-settings-closed"), area);
    ASSERT_TRUE(sheetShows(kestrix.pid(), false)) << "Close closes the sheet";

    // The row found by the filter field, its menu by the Menu key, its first item "Action Settings".
    kestest::pressKey(s("ctrl+f"));
    kestest::pumpFor(300);
    kestest::xdotool({s("type"), s("unit")});
    kestest::pumpFor(400);
    kestest::pressKey(s("Down"));
    kestest::pumpFor(300);
    const QImage selected = shoot(s("actions-pane-unit-selected"), area);
    kestest::pressKey(s("Menu"));
    QImage menu;
    ASSERT_TRUE(changesFrom(selected, area, &menu)) << "the menu opens";
    shoot(s("actions-pane-row-menu"), area);
    kestest::pressKey(s("Down"));
    kestest::pumpFor(200);
    kestest::pressKey(s("Return"));
    ASSERT_TRUE(sheetShows(kestrix.pid(), true)) << "the action settings sheet opens\n"
                                                 << kestrix.output().toStdString();
    shoot(s("actions-pane-action-settings-sheet"), area);
    // Ctrl+W closes it.
    kestest::pressKey(s("ctrl+w"));
    ASSERT_TRUE(sheetShows(kestrix.pid(), false)) << "Ctrl+W closes the sheet";

    // The footer's tools menu, then "Manage Extensions…".
    const XVUIElementRef more = element(kestrix.pid(), "AXButton", s("More"));
    ASSERT_TRUE(more);
    kestest::clickElement(more);
    kestest::pumpFor(500);
    shoot(s("actions-pane-footer-menu"), area);
    kestest::pressKey(s("Down"));
    kestest::pumpFor(200);
    kestest::pressKey(s("Return"));
    ASSERT_TRUE(sheetShows(kestrix.pid(), true)) << "the extensions sheet opens\n"
                                                 << kestrix.output().toStdString();
    EXPECT_TRUE(element(kestrix.pid(), "AXStaticText", s("Extensions"), 2000));
    shoot(s("actions-pane-extensions-sheet"), area);
    kestest::pressKey(s("ctrl+w"));
    EXPECT_TRUE(sheetShows(kestrix.pid(), false)) << "Ctrl+W closes the extensions sheet";
    kestrix.stop();
}

TEST(KesPrefsActionsPaneDesktop, ThePlusMenuAddsFoldersAndSeparatorsAtTheSelection)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable()) << "build Kestrix first";
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    ASSERT_TRUE(kestest::showSettings(s("Actions"))) << kestrix.output().toStdString();
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().height() >= 300; }, 8000))
        << kestrix.output().toStdString();
    kestest::moveTo(QPointF(2, 2));
    const QRect frame = kestest::settingsWindowFrame().toRect();
    const QRect area(frame.x(), frame.y(), frame.width(), frame.height() + 150);
    const XVUIElementRef plus = element(kestrix.pid(), "AXButton", s("Add"));
    ASSERT_TRUE(plus);
    const auto choose = [&](int downs) {
        kestest::clickElement(plus);
        kestest::pumpFor(500);
        for (int i = 0; i < downs; ++i) {
            kestest::pressKey(s("Down"));
            kestest::pumpFor(150);
        }
        kestest::pressKey(s("Return"));
    };
    ASSERT_FALSE(element(kestrix.pid(), "AXCell", s("Folder"), 0));

    // Nothing selected: "New Folder" adds "Folder" at the end, selected.
    choose(1);
    const XVUIElementRef folder = element(kestrix.pid(), "AXCell", s("Folder"));
    ASSERT_TRUE(folder) << kestrix.output().toStdString();
    EXPECT_TRUE(folder->selected());
    shoot(s("actions-pane-new-folder"), area);
    // With the folder selected, "New Separator" goes right after it; the next folder is "Folder 2".
    choose(2);
    kestest::pumpFor(500);
    const QImage separator = shoot(s("actions-pane-new-separator"), area);
    choose(1);
    const XVUIElementRef second = element(kestrix.pid(), "AXCell", s("Folder 2"));
    ASSERT_TRUE(second) << kestrix.output().toStdString();
    EXPECT_TRUE(second->selected());
    EXPECT_FALSE(element(kestrix.pid(), "AXCell", s("Folder"), 0)->selected());
    shoot(s("actions-pane-new-folder-2"), area);
    // One undo step each: Ctrl+Z takes the second folder away again.
    kestest::pressKey(s("ctrl+z"));
    QImage undone;
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            undone = QGuiApplication::primaryScreen()
                         ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                         .toImage();
            return undone == separator;
        },
        5000))
        << "Ctrl+Z leaves the list as it was before the second folder";
    kestrix.stop();
}

/// The program's row of the Actions list titled title, waiting up to timeoutMs.
XVUIElementRef cell(qint64 pid, const char *title, int timeoutMs = 6000)
{
    return element(pid, "AXCell", s(title), timeoutMs);
}

/// The bar's buttons over "beta gamma" in the test application, left to right (the titles asked for only).
QStringList barOrder(const kestest::KestrixProcess &kestrix, const QRectF &text, const QStringList &titles)
{
    const auto overWords = [&] {
        kestest::dragFrom(text.topLeft() + QPointF(40, 12), text.topLeft() + QPointF(120, 12));
    };
    if (!kestest::repeatUntilTheBarShows(overWords))
        return {s("no bar")};
    kestest::pumpFor(300);
    QList<std::pair<qreal, QString>> buttons;
    for (const QString &title : titles)
        if (const XVUIElementRef button = kestest::popupButton(kestrix.pid(), title))
            buttons.append({button->frame().center().x(), title});
    std::sort(buttons.begin(), buttons.end());
    QStringList order;
    for (const auto &button : std::as_const(buttons))
        order.append(button.second);
    return order;
}

TEST(KesPrefsActionsPaneDesktop, ADragReordersTheActionsAndTheNextBarShowsTheNewOrder)
{
    ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
    ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable()) << "build Kestrix first";
    kestest::TestApp::Options options;
    options.text = s("alpha beta gamma delta epsilon zeta eta theta iota kappa");
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());
    const XVUIElementRef textView = kestest::findInApp(
        qint32(app.pid()), [](const XVUIElementRef &e) { return e->title() == QLatin1String("Text"); },
        10000);
    ASSERT_TRUE(textView) << "the text widget is on the accessibility bus";
    const QRectF text = textView->frame();
    kestest::KestrixProcess kestrix;
    ASSERT_TRUE(kestrix.start());
    ASSERT_TRUE(kestrix.waitUntilReady()) << kestrix.output().toStdString();
    const QStringList titles{s("Cut"), s("Copy"), s("Paste")};
    EXPECT_EQ(barOrder(kestrix, text, titles), (QStringList{s("Cut"), s("Copy"), s("Paste")}))
        << kestrix.output().toStdString();
    kestest::saveScreenshot(s("actions-pane-bar-before-drag"));
    kestest::dismissBarByClickingIn(text);

    ASSERT_TRUE(kestest::showSettings(s("Actions"))) << kestrix.output().toStdString();
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().height() >= 300; }, 8000));
    const XVUIElementRef copy = cell(kestrix.pid(), "Copy");
    const XVUIElementRef paste = cell(kestrix.pid(), "Paste");
    ASSERT_TRUE(copy && paste) << kestrix.output().toStdString();
    const QRect frame = kestest::settingsWindowFrame().toRect();
    const QRect area(frame.x(), frame.y(), frame.width(), frame.height());

    // Ctrl+C on a row remembers it in the pane; what the user copied elsewhere stays, type and bytes.
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    const QByteArray targets = kestest::xclipRead(s("TARGETS"));
    kestest::clickElement(paste);
    kestest::pumpFor(300);
    kestest::pressKey(s("ctrl+c"));
    kestest::pumpFor(500);
    EXPECT_EQ(kestest::xclipRead(s("TARGETS")), targets);
    EXPECT_EQ(kestest::xclipRead(), QByteArray("the user's clipboard"));
    // The row's context menu ends with the clipboard's items.
    kestest::moveTo(copy->frame().center());
    kestest::pumpFor(200);
    kestest::xdotool({s("click"), s("3")});
    kestest::pumpFor(600);
    shoot(s("actions-pane-context-menu"), QRect(area.x(), area.y(), area.width(), area.height() + 250));
    kestest::pressKey(s("Escape"));
    kestest::pumpFor(400);

    // Paste's row dragged onto the upper part of Copy's: the line shows above Copy, the drop puts it there.
    const QRectF from = paste->frame();
    const QRectF to = copy->frame();
    ASSERT_LT(to.top(), from.top());
    const QPointF start = from.center();
    const QPointF end(to.center().x(), to.top() + 3);
    kestest::moveTo(start);
    kestest::pumpFor(200);
    kestest::xdotool({s("mousedown"), s("1")});
    kestest::pumpFor(200);
    for (int i = 1; i <= 20; ++i) {
        kestest::moveTo(start + (end - start) * (i / 20.0));
        kestest::pumpFor(60);
    }
    kestest::pumpFor(500);
    shoot(s("actions-pane-drag-placement-line"), area);
    kestest::xdotool({s("mouseup"), s("1")});
    kestest::pumpFor(800);
    shoot(s("actions-pane-dropped"), area);
    EXPECT_TRUE(kestest::pumpUntil([&] { return paste->frame().top() < copy->frame().top(); }, 5000))
        << "Paste's row now lies above Copy's\n"
        << kestrix.output().toStdString();

    // The next bar follows the new order.
    kestest::pressKey(s("ctrl+w"));
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().isEmpty(); }, 5000));
    EXPECT_EQ(barOrder(kestrix, text, titles), (QStringList{s("Cut"), s("Paste"), s("Copy")}))
        << kestrix.output().toStdString();
    kestest::saveScreenshot(s("actions-pane-bar-after-drag"));
    kestest::dismissBarByClickingIn(text);

    // A row dropped on a closed folder goes into it: the folder is highlighted while the row hovers it,
    // and opens with the drop.
    ASSERT_TRUE(kestest::showSettings(s("Actions"))) << kestrix.output().toStdString();
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().height() >= 300; }, 8000));
    const XVUIElementRef plus = element(kestrix.pid(), "AXButton", s("Add"));
    ASSERT_TRUE(plus);
    kestest::clickElement(cell(kestrix.pid(), "Search"));
    kestest::pumpFor(300);
    kestest::clickElement(plus);
    kestest::pumpFor(500);
    kestest::pressKey(s("Down"));
    kestest::pumpFor(150);
    kestest::pressKey(s("Return"));
    const XVUIElementRef folder = cell(kestrix.pid(), "Folder");
    const XVUIElementRef lookUp = cell(kestrix.pid(), "Look Up");
    ASSERT_TRUE(folder && lookUp) << kestrix.output().toStdString();
    const QPointF lookUpStart = lookUp->frame().center();
    const QPointF onFolder(folder->frame().center().x() + 40, folder->frame().center().y());
    kestest::moveTo(lookUpStart);
    kestest::pumpFor(200);
    kestest::xdotool({s("mousedown"), s("1")});
    kestest::pumpFor(200);
    for (int i = 1; i <= 20; ++i) {
        kestest::moveTo(lookUpStart + (onFolder - lookUpStart) * (i / 20.0));
        kestest::pumpFor(60);
    }
    kestest::pumpFor(500);
    shoot(s("actions-pane-drag-onto-folder"), area);
    kestest::xdotool({s("mouseup"), s("1")});
    kestest::pumpFor(800);
    shoot(s("actions-pane-dropped-into-folder"), area);
    EXPECT_TRUE(kestest::pumpUntil(
        [&] {
            const XVUIElementRef moved = cell(kestrix.pid(), "Look Up", 0);
            return moved && moved->frame().left() > folder->frame().left() &&
                   moved->frame().top() > folder->frame().top();
        },
        5000))
        << "Look Up lies inside the folder, which is open\n"
        << kestrix.output().toStdString();
    kestrix.stop();
}

} // namespace
