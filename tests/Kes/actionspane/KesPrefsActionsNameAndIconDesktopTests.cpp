// The Actions pane's rename and icon popover in the running program: the built Kestrix with a fresh home,
// its settings opened on the Actions pane over D-Bus, the user's keys through XTest. The row menu's
// "Rename…" edits the name in the row, the action settings sheet's in the name popover at its title; its
// "Change Icon…" opens the icon picker beside the row, Escape
// (in the characters field, as the search field keeps it for clearing the search) closes it with the
// focus back on the row, and "Choose SVG or PNG…" with a fixture file and Apply give the action that
// icon, which its button on the bar then shows. Screenshots are left in artefacts/ beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

XVUIElementRef element(qint64 pid, const QString &role, const QString &title, int timeoutMs = 5000)
{
    return kestest::findInApp(
        qint32(pid),
        [&](const XVUIElementRef &e) {
            return e->role() == role &&
                   (e->title() == title || e->stringAttributeWithName(s("AXDescription")) == title);
        },
        timeoutMs);
}

/// Whether the icon picker's tabs show (the stand-alone picker stays closed here).
bool popoverShows(qint64 pid)
{
    return bool(element(pid, s("AXRadioButton"), s("Custom"), 0));
}

/// A part of the screen, saved as artefacts/<name>.png.
QImage shoot(const QString &name, const QRect &area)
{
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

class KesPrefsActionsNameAndIconDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build Kestrix first";
        m_app = std::make_unique<kestest::TestApp>(
            kestest::TestApp::Options::selectedText(s("alpha beta gamma delta epsilon")));
        ASSERT_TRUE(m_app->isReady());
        m_text = kestest::findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && e->role() == QLatin1String("AXTextArea");
            },
            10000);
        ASSERT_TRUE(m_text);
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << m_kestrix.output().toStdString();
    }
    void TearDown() override
    {
        m_kestrix.stop();
        if (HasFailure())
            std::cerr << m_kestrix.output().toStdString() << std::endl;
    }

    void dragOverWords()
    {
        const QRectF frame = m_text->frame();
        kestest::dragFrom(frame.topLeft() + QPointF(40, 12), frame.topLeft() + QPointF(120, 12));
    }
    /// The bar over a selection in the test application, and its "Copy" button as the user sees it.
    QImage copyButtonOnTheBar(const QString &name)
    {
        const bool shows = kestest::repeatUntilTheBarShows([this] { dragOverWords(); });
        EXPECT_TRUE(shows) << m_kestrix.output().toStdString();
        if (!shows)
            return QImage();
        kestest::pumpFor(400); // the fade-in
        const QRect bar = kestest::popupWindowFrame().toRect();
        shoot(name + s("-bar"), bar.adjusted(-20, -20, 20, 20));
        const XVUIElementRef copy = kestest::popupButton(m_kestrix.pid(), s("Copy"));
        EXPECT_TRUE(copy);
        const QImage button = copy ? shoot(name + s("-copy-button"), copy->frame().toRect()) : QImage();
        kestest::dismissBarByClickingIn(m_text->frame());
        return button;
    }
    /// Opens the selected row's menu with the Menu key and chooses Icon, then Change Icon….
    void chooseChangeIconFromTheRowMenu()
    {
        kestest::pressKey(s("Menu"));
        kestest::pumpFor(400);
        for (const char *step : {"Down", "Down", "Right"}) {
            kestest::pressKey(s(step));
            kestest::pumpFor(200);
        }
        kestest::pressKey(s("Return"));
    }

    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    kestest::KestrixProcess m_kestrix;
};

} // namespace

TEST_F(KesPrefsActionsNameAndIconDesktop, AnIconChosenInThePopoverShowsOnTheActionsButton)
{
    const qint64 pid = m_kestrix.pid();
    const QImage before = copyButtonOnTheBar(s("actions-icon-before"));
    ASSERT_FALSE(before.isNull());

    ASSERT_TRUE(kestest::showSettings(s("Actions"))) << m_kestrix.output().toStdString();
    ASSERT_TRUE(
        kestest::pumpUntil([] { return kestest::visibleWindowFrame(s("Kestrix")).height() >= 300; }, 8000))
        << m_kestrix.output().toStdString();
    kestest::moveTo(QPointF(2, 2));
    const QRect frame = kestest::visibleWindowFrame(s("Kestrix")).toRect();
    const QRect area =
        frame.adjusted(-420, -420, 60, 60).intersected(QGuiApplication::primaryScreen()->geometry());
    // The Copy row by the filter field, selected in the list.
    kestest::pressKey(s("ctrl+f"));
    kestest::pumpFor(300);
    kestest::xdotool({s("type"), s("copy")});
    kestest::pumpFor(400);
    kestest::pressKey(s("Down"));
    kestest::pumpFor(300);
    const XVUIElementRef row = element(pid, s("AXCell"), s("Copy"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->selected());

    // The row menu's Change Icon… opens the picker beside the row; Escape closes it, and the list has
    // the focus again, on the row.
    chooseChangeIconFromTheRowMenu();
    ASSERT_TRUE(kestest::pumpUntil([&] { return popoverShows(pid); }, 8000))
        << "the icon popover opens\n"
        << m_kestrix.output().toStdString();
    ASSERT_TRUE(element(pid, s("AXRadioButton"), s("Custom")));
    kestest::pumpFor(500);
    shoot(s("actions-icon-popover"), area);
    // Escape in the search field only clears the search; in the characters field it cancels the picker.
    kestest::pressKey(s("Escape"));
    kestest::pumpFor(300);
    EXPECT_TRUE(popoverShows(pid));
    const XVUIElementRef textTab = element(pid, s("AXRadioButton"), s("Text"));
    ASSERT_TRUE(textTab);
    kestest::clickElement(textTab);
    kestest::pumpFor(300);
    EXPECT_TRUE(popoverShows(pid)) << "a click inside keeps it open";
    kestest::pressKey(s("Escape"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return !popoverShows(pid); }, 5000)) << "Escape closes it";
    const XVUIElementRef focused = XVUIElement::focusedElementForProcessIdentifier(qint32(pid), 2.0);
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->role(), s("AXOutline")) << focused->title().toStdString();
    EXPECT_TRUE(element(pid, s("AXCell"), s("Copy"))->selected());
    shoot(s("actions-icon-popover-closed"), area);

    // Again, and this time an SVG file through "Choose SVG or PNG…", then Apply.
    chooseChangeIconFromTheRowMenu();
    ASSERT_TRUE(kestest::pumpUntil([&] { return popoverShows(pid); }, 8000));
    const XVUIElementRef customTab = element(pid, s("AXRadioButton"), s("Custom"));
    ASSERT_TRUE(customTab);
    kestest::clickElement(customTab);
    kestest::pumpFor(300);
    const XVUIElementRef choose = element(pid, s("AXButton"), s("Choose SVG or PNG…"));
    ASSERT_TRUE(choose);
    kestest::clickElement(choose);
    const QString dialogTitle = s("Choose an SVG or PNG image file to use as the icon.");
    ASSERT_TRUE(kestest::pumpUntil([&] { return !kestest::visibleWindowFrame(dialogTitle).isEmpty(); }, 8000))
        << "the file dialog opens over the popover, which stays";
    EXPECT_TRUE(popoverShows(pid));
    kestest::pumpFor(500);
    kestest::xdotool({s("type"), s(KES_SOURCE_DIR "/tests/Kes/iconpicker/fixtures/badge.svg")});
    kestest::pumpFor(300);
    kestest::pressKey(s("Return"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return kestest::visibleWindowFrame(dialogTitle).isEmpty(); }, 5000));
    EXPECT_TRUE(popoverShows(pid)) << "the popover is still open";
    kestest::pumpFor(500);
    shoot(s("actions-icon-popover-svg"), area);
    const XVUIElementRef apply = element(pid, s("AXButton"), s("Apply"));
    ASSERT_TRUE(apply);
    kestest::clickElement(apply);
    ASSERT_TRUE(kestest::pumpUntil([&] { return !popoverShows(pid); }, 5000)) << "Apply closes it";
    kestest::pumpFor(500);
    kestest::moveTo(QPointF(2, 2));
    shoot(s("actions-icon-row-after"), area);
    kestest::pressKey(s("ctrl+w"));
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return kestest::visibleWindowFrame(s("Kestrix")).isEmpty(); }, 5000));

    // The bar's Copy button now draws the file's badge.
    kestest::xdotool({s("windowactivate"), QString::number(m_app->windowId())});
    kestest::pumpFor(500);
    const QImage after = copyButtonOnTheBar(s("actions-icon-after"));
    ASSERT_FALSE(after.isNull());
    // Without an icon of its own the button showed its title; now it draws the icon, and is narrower.
    EXPECT_LT(after.width(), before.width()) << "the button looks as it did";
    EXPECT_EQ(after.height(), before.height());
}

TEST_F(KesPrefsActionsNameAndIconDesktop, TheRowMenusRenameEditsTheNameInTheRow)
{
    const qint64 pid = m_kestrix.pid();
    ASSERT_TRUE(kestest::showSettings(s("Actions"))) << m_kestrix.output().toStdString();
    ASSERT_TRUE(
        kestest::pumpUntil([] { return kestest::visibleWindowFrame(s("Kestrix")).height() >= 300; }, 8000));
    kestest::moveTo(QPointF(2, 2));
    const QRect area = kestest::visibleWindowFrame(s("Kestrix")).toRect();
    kestest::pressKey(s("ctrl+f"));
    kestest::pumpFor(300);
    kestest::xdotool({s("type"), s("copy")});
    kestest::pumpFor(400);
    kestest::pressKey(s("Down"));
    kestest::pumpFor(300);
    ASSERT_TRUE(element(pid, s("AXCell"), s("Copy")));

    // Rename… is the menu's first item; the name is edited in the row, all of it selected, so the
    // typed name replaces it, through the focus change of the closing menu. (The field is not on the
    // accessibility bus: Qt's tree offers only its cells.)
    kestest::pressKey(s("Menu"));
    kestest::pumpFor(400);
    kestest::pressKey(s("Down"));
    kestest::pumpFor(200);
    const QImage selected = shoot(s("actions-rename-selected"), area);
    kestest::pressKey(s("Return"));
    kestest::pumpFor(600);
    kestest::xdotool({s("type"), s("Clip")});
    kestest::pumpFor(300);
    EXPECT_NE(shoot(s("actions-rename-inline"), area), selected) << "the field shows over the row";
    kestest::pressKey(s("Return"));
    ASSERT_TRUE(element(pid, s("AXCell"), s("Clip"))) << m_kestrix.output().toStdString();
    EXPECT_FALSE(element(pid, s("AXCell"), s("Copy"), 0));
    shoot(s("actions-rename-done"), area);
    // One undo step: Ctrl+Z gives the row its name back.
    kestest::pressKey(s("ctrl+z"));
    EXPECT_TRUE(element(pid, s("AXCell"), s("Copy")));
}

TEST_F(KesPrefsActionsNameAndIconDesktop, TheSettingsSheetsRenameOpensTheNamePopoverAtItsTitle)
{
    const qint64 pid = m_kestrix.pid();
    // An extension with an option: installing it by a second launch opens its settings sheet.
    const QString snippet = m_kestrix.home() + s("/unit-demo.js");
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
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(s("XDG_DATA_HOME"), m_kestrix.dataFolder());
    env.insert(s("XDG_CACHE_HOME"), m_kestrix.cacheFolder());
    env.insert(s("XDG_CONFIG_HOME"), m_kestrix.configFolder());
    second.setProcessEnvironment(env);
    second.start(kestest::KestrixProcess::programPath(), {snippet});
    ASSERT_TRUE(second.waitForFinished(20000));
    ASSERT_EQ(second.exitCode(), 0);
    const XVUIElementRef commands = element(pid, s("AXButton"), s("Action Commands"), 15000);
    ASSERT_TRUE(commands) << "the sheet's header menu\n" << m_kestrix.output().toStdString();
    const XVUIElementRef title = element(pid, s("AXStaticText"), s("Unit Demo"));
    ASSERT_TRUE(title);
    kestest::moveTo(QPointF(2, 2));
    kestest::pumpFor(300);

    // Its first item is Rename…: the name popover opens over the sheet's title, the name selected, and
    // the typed name replaces it.
    const QRect titleFrame = title->frame().toRect();
    const QRect aboveTitle(titleFrame.left(), titleFrame.top() - 40, 200, 34);
    const QImage beforePopover = shoot(s("actions-rename-sheet-above-title"), aboveTitle);
    kestest::clickElement(commands);
    kestest::pumpFor(500);
    kestest::pressKey(s("Down"));
    kestest::pumpFor(200);
    kestest::pressKey(s("Return"));
    // The popup is not on the accessibility bus: it is seen on the screen, over the title.
    kestest::pumpFor(500);
    EXPECT_NE(shoot(s("actions-rename-sheet-above-title-popover"), aboveTitle), beforePopover)
        << "no popover above the sheet's title";
    kestest::saveScreenshot(s("actions-rename-sheet-popover"));
    kestest::xdotool({s("type"), s("Kilo")});
    kestest::pumpFor(300);
    kestest::pressKey(s("Return"));
    EXPECT_TRUE(element(pid, s("AXCell"), s("Kilo"))) << m_kestrix.output().toStdString();
    EXPECT_TRUE(element(pid, s("AXButton"), s("Action Commands"), 0)) << "the sheet stays open";
    kestest::saveScreenshot(s("actions-rename-sheet-done"));
}
