// The keys the running program presses for the bar's buttons, end to end: the built Kestrix with a fresh
// home, the GTK (and the Qt) test application and xdotool playing the user. The keyboard layout changes while
// the program runs (a lone Cyrillic layout; US and Cyrillic with the Cyrillic group locked), and the bar's
// Cut still cuts: the selected words leave the editor and are on the clipboard. A terminal that no list
// names (xterm copied under another name, with a class of its own) is known by the pseudo-terminal it
// holds: Ctrl+C, which would interrupt the terminal's program, is never pressed in it. Screenshots are left
// in artefacts/ beside the test binary.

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
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <iostream>

namespace {

using kestest::dragFrom;
using kestest::findInApp;
using kestest::moveTo;
using kestest::popupWindowFrame;
using kestest::visibleWindowFrame;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

void screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + s("/") + name + s(".png"));
}

// The group the server has locked now (0 the first).
int lockedGroupNow()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    int group = -1;
    free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    if (xcb_xkb_get_state_reply_t *state = xcb_xkb_get_state_reply(
            connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr)) {
        group = state->lockedGroup;
        free(state);
    }
    xcb_disconnect(connection);
    return group;
}

// What a group switch key does: XkbLockGroup.
void lockGroup(int group)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    free(xcb_request_check(connection, xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD,
                                                                        0, 0, 1, uint8_t(group), 0, 0, 0)));
    xcb_disconnect(connection);
}

class KesCopyKeysRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build the Kestrix target first";
        kestest::TestApp::Options options;
        options.toolkit = m_toolkit;
        options.text = s("alpha beta gamma delta epsilon zeta eta theta iota kappa");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        m_text = findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && (e->role() == QLatin1String("AXTextArea") ||
                                                               e->role() == QLatin1String("AXTextField"));
            },
            10000);
        ASSERT_TRUE(m_text) << "the text view is on the accessibility bus";

        m_home = m_kestrix.home();
        ASSERT_TRUE(m_kestrix.start());
        // Ready once its scripting commands answer on the session bus.
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << output().toStdString();
        // The helper and the KesEnabled observation need a moment after start: drag until the bar shows.
        ASSERT_TRUE(kestest::repeatUntilTheBarShows([this] { dragOverWords(); }, 15))
            << "the bar appears after a drag\n"
            << output().toStdString();
        dismiss(m_text->frame());
    }

    void TearDown() override
    {
        kestest::runTool(s("setxkbmap"), {s("-option"), QString(), s("us")});
        kestest::xdotool({s("key"), s("Escape")});
        m_kestrix.stop();
        if (HasFailure())
            std::cerr << output().toStdString() << std::endl;
    }

    QString output() { return m_kestrix.output(); }

    /// Drags over "beta gamma" in the text view.
    void dragOverWords()
    {
        const QRectF frame = m_text->frame();
        dragFrom(frame.topLeft() + QPointF(40, 12), frame.topLeft() + QPointF(120, 12));
    }

    /// Clicks into the text below its line, which dismisses the bar and clears the selection.
    static void dismiss(const QRectF &frame) { kestest::dismissBarByClickingIn(frame); }

    XVUIElementRef popupButton(const QString &title) { return kestest::popupButton(m_kestrix.pid(), title); }

    void press(const XVUIElementRef &button)
    {
        ASSERT_TRUE(button);
        kestest::clickElement(button);
    }

    /// Set before SetUp: the test application's toolkit.
    QString m_toolkit = s("gtk");
    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    QString m_home;
    kestest::KestrixProcess m_kestrix;
};

class KesCopyKeysRoadToolkits : public KesCopyKeysRoad, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        m_toolkit = QString::fromLatin1(GetParam());
        KesCopyKeysRoad::SetUp();
    }
};

TEST_P(KesCopyKeysRoadToolkits, TheBarsCutCutsUnderALayoutThatChangedWhileTheProgramRuns)
{
    const struct {
        const char *name;
        QStringList setxkbmap;
        int lockedGroup;
    } cases[] = {
        {"ru", {s("ru")}, 0},
        {"us-ru-second-group", {s("-layout"), s("us,ru")}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        kestest::runTool(s("setxkbmap"), QStringList{s("-option"), QString()} + c.setxkbmap, &status);
        ASSERT_EQ(status, 0);
        if (c.lockedGroup)
            lockGroup(c.lockedGroup);
        ASSERT_EQ(lockedGroupNow(), c.lockedGroup);
        kestest::pumpFor(300);

        ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
        const QString before = m_text->stringAttributeWithName(s("AXValue"));
        ASSERT_FALSE(before.isEmpty());
        dragOverWords();
        ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
            << output().toStdString();
        kestest::pumpFor(300);
        screenshot(s("copy-keys-cut-bar-") + m_toolkit + s("-") + s(c.name));
        const QString selected = m_text->selectedText();
        ASSERT_FALSE(selected.isEmpty());
        press(popupButton(s("Cut")));
        EXPECT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == selected.toUtf8(); }, 3000))
            << "clipboard " << kestest::xclipRead().toStdString() << " instead of " << selected.toStdString();
        QString expected = before;
        expected.remove(expected.indexOf(selected), selected.size());
        EXPECT_TRUE(kestest::pumpUntil([&] { return m_app->lastText() == expected; }, 3000))
            << m_app->lastText().toStdString() << " instead of " << expected.toStdString();
        screenshot(s("copy-keys-cut-done-") + m_toolkit + s("-") + s(c.name));
        EXPECT_EQ(lockedGroupNow(), c.lockedGroup) << "the user's group stays";
        dismiss(m_text->frame());
    }
    EXPECT_FALSE(output().contains(s("used before any refresh"))) << output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Toolkits, KesCopyKeysRoadToolkits, ::testing::Values("gtk", "qt"));

// xterm copied under another name and started with a class of its own: no desktop entry, no list names
// it. Its selection goes to the clipboard instead of PRIMARY (selectToClipboard), so nothing can read it
// without the copy keys, and its shell records an interrupt into a file. The copy keys are never pressed:
// no interrupt, no bar.
TEST_F(KesCopyKeysRoad, ATerminalNoListNamesNeverGetsCtrlC)
{
    const QString path = m_home + s("/bin/plainterm");
    ASSERT_TRUE(QDir().mkpath(m_home + s("/bin")));
    ASSERT_TRUE(QFile::copy(s("/usr/bin/xterm"), path));
    const QString interrupted = m_home + s("/interrupted");
    QProcess terminal;
    terminal.start(path,
                   {s("-class"), s("Plainterm"), s("-xrm"), s("*selectToClipboard: true"), s("-title"),
                    s("Kestrix Plain Terminal"), s("-geometry"), s("60x5+100+600"), s("-e"), s("sh"), s("-c"),
                    s("trap 'echo INT >> %1' INT; echo alpha beta gamma delta; while :; do sleep 0.2; done")
                        .arg(interrupted)});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    ASSERT_TRUE(
        kestest::pumpUntil([] { return !visibleWindowFrame(s("Kestrix Plain Terminal")).isEmpty(); }, 10000));
    const QString wmClass = QString::fromUtf8(
        kestest::runTool(s("xprop"), {s("-name"), s("Kestrix Plain Terminal"), s("WM_CLASS")}));
    ASSERT_TRUE(wmClass.contains(s("\"plainterm\", \"Plainterm\""))) << wmClass.toStdString();
    QPointF origin;
    for (const QString &line :
         QString::fromUtf8(kestest::runTool(s("xwininfo"), {s("-name"), s("Kestrix Plain Terminal")}))
             .split('\n')) {
        if (line.contains(s("Absolute upper-left X:")))
            origin.setX(line.section(':', 1).trimmed().toDouble());
        if (line.contains(s("Absolute upper-left Y:")))
            origin.setY(line.section(':', 1).trimmed().toDouble());
    }
    kestest::pumpFor(500); // the shell's first line
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    // The core "fixed" font: 6 pixels a character, the first row 13 pixels high, 2 pixels in.
    const double y = origin.y() + 8;
    dragFrom(QPointF(origin.x() + 2 + 6 * 6 + 2, y), QPointF(origin.x() + 2 + 6 * 16 - 1, y));
    // The terminal put its selection on the clipboard itself: the drag happened.
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead().startsWith("beta gam"); }, 3000))
        << kestest::xclipRead().toStdString();
    // Discovery runs three times within half a second; an interrupt would be written by then.
    EXPECT_FALSE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 2500))
        << output().toStdString();
    screenshot(s("copy-keys-plain-terminal"));
    EXPECT_FALSE(QFile::exists(interrupted)) << "the terminal got Ctrl+C\n" << output().toStdString();
    EXPECT_TRUE(kestest::xclipRead().startsWith("beta gam")) << "the clipboard stays the terminal's";
    EXPECT_EQ(terminal.state(), QProcess::Running);
    terminal.kill();
    terminal.waitForFinished(3000);
}

} // namespace
