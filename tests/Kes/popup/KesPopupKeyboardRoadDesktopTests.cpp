// The keyboard road through the built program in the test desktop: with a fresh home (the shipped
// configuration and the built-in actions) and a selection in the test application's editor, the summon
// command (D-Bus Appear) shows the bar in keyboard mode; the arrow keys move to "Paste" and Return pastes
// the clipboard over the selection; a modifier pressed alone keeps the bar, so Ctrl+Return reaches it.
// Screenshots are left in artefacts/ beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

/// The Kestrix popup's buttons, as the accessibility bus lists them.
QList<XVUIElementRef> popupButtons(qint32 pid)
{
    QList<XVUIElementRef> found;
    if (const XVUIElementRef app = XVUIElement::applicationElementForPid(pid))
        app->enumerateDescendentsToDepth(12,
                                         [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
                                             if (e->role() == QLatin1String("AXButton"))
                                                 found.append(e);
                                         });
    return found;
}

/// Whether the popup window is mapped (xdotool finds it by its title).
bool popupVisible()
{
    int status = 0;
    const QByteArray ids = kestest::runTool(
        s("xdotool"), {s("search"), s("--onlyvisible"), s("--name"), s("^Kestrix Popup$")}, &status);
    return status == 0 && !ids.trimmed().isEmpty();
}

/// Whether another client holds the keyboard grab: ours then fails (and is let go at once otherwise).
bool keyboardGrabbedElsewhere()
{
    static xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool elsewhere = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    free(reply);
    return elsewhere;
}

bool busNameOwned()
{
    int status = 0;
    const QByteArray reply =
        kestest::runTool(s("gdbus"),
                         {s("call"), s("--session"), s("--dest"), s("org.freedesktop.DBus"),
                          s("--object-path"), s("/org/freedesktop/DBus"), s("--method"),
                          s("org.freedesktop.DBus.NameHasOwner"), s("com.harrowind.kestrix")},
                         &status);
    return status == 0 && reply.contains("true");
}

void summon()
{
    kestest::runTool(s("gdbus"),
                     {s("call"), s("--session"), s("--dest"), s("com.harrowind.kestrix"), s("--object-path"),
                      s("/com/harrowind/kestrix"), s("--method"), s("com.harrowind.kestrix.Appear")});
}

void screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + s("/") + name + s(".png"));
}

/// Kestrix with a fresh home and the test application with its text selected; the program's
/// environment gets the given variables on top of the desktop's.
class KeyboardRoadBase {
protected:
    void start(const QString &toolkit, const QString &text, const QHash<QString, QString> &variables = {})
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build the Kestrix target first";

        // The focused editor's text, all of it selected.
        kestest::TestApp::Options options = kestest::TestApp::Options::selectedText(text);
        options.toolkit = toolkit;
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        // The pointer rests over the editor, away from where the bar appears.
        ASSERT_TRUE(kestest::xdotool(
            {s("mousemove"), s("--window"), QString::number(m_app->windowId()), s("320"), s("260")}));

        // A null value removes the variable from the program's environment.
        for (auto it = variables.begin(); it != variables.end(); ++it) {
            if (it.value().isNull())
                m_kestrix.options().removedEnvironment.append(it.key());
            else
                m_kestrix.options().environment.insert(it.key(), it.value());
        }
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << output().toStdString();
    }

    void stop(bool failed)
    {
        m_kestrix.stop();
        if (failed)
            std::cerr << output().toStdString() << std::endl;
    }

    /// Summons the bar (the program answers on the bus a moment before it watches selections, so until
    /// the bar shows) and waits for its keyboard grab.
    void summonBar()
    {
        // A second summon while the first is still on its way presents the bar again: under load each
        // attempt is given time enough to show it.
        for (int attempt = 0; attempt < 5 && !popupVisible(); ++attempt) {
            summon();
            kestest::pumpUntil([] { return popupVisible(); }, 4000);
        }
        ASSERT_TRUE(kestest::pumpUntil([] { return popupVisible(); }, 3000)) << "the summoned bar appears\n"
                                                                             << output().toStdString();
        // Keyboard mode: the bar takes the keyboard so that the arrows reach it and not the editor.
        ASSERT_TRUE(kestest::pumpUntil([] { return keyboardGrabbedElsewhere(); }, 3000))
            << "the bar grabs the keyboard";
    }

    /// The bar's buttons from left to right, once one titled title is among them.
    QList<XVUIElementRef> buttonsWith(const QString &title)
    {
        QList<XVUIElementRef> buttons;
        kestest::pumpUntil(
            [&] {
                buttons = popupButtons(qint32(m_kestrix.pid()));
                return std::any_of(buttons.begin(), buttons.end(),
                                   [&](const XVUIElementRef &b) { return b->title() == title; });
            },
            5000);
        std::sort(buttons.begin(), buttons.end(), [](const XVUIElementRef &a, const XVUIElementRef &b) {
            return a->frame().x() < b->frame().x();
        });
        return buttons;
    }

    /// Walks the keyboard selection from the first button to the one titled title with Right.
    void selectWithArrows(const QString &title)
    {
        const QList<XVUIElementRef> buttons = buttonsWith(title);
        const auto found = std::find_if(buttons.begin(), buttons.end(),
                                        [&](const XVUIElementRef &b) { return b->title() == title; });
        ASSERT_NE(found, buttons.end()) << "the bar offers " << title.toStdString();
        for (qsizetype i = 0; i < found - buttons.begin(); ++i) {
            ASSERT_TRUE(kestest::xdotool({s("key"), s("Right")}));
            kestest::pumpFor(60);
        }
        kestest::pumpFor(200);
    }

    QString output() { return m_kestrix.output(); }

    std::unique_ptr<kestest::TestApp> m_app;
    kestest::KestrixProcess m_kestrix;
};

class KesPopupKeyboardRoadDesktop : public KeyboardRoadBase, public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { start(QString::fromLatin1(GetParam()), s("alpha beta gamma")); }
    void TearDown() override { stop(HasFailure()); }
};

TEST_P(KesPopupKeyboardRoadDesktop, ArrowsToPasteAndReturnPastesTheClipboardIntoTheEditor)
{
    const QString toolkit = QString::fromLatin1(GetParam());
    ASSERT_TRUE(kestest::xclipWrite("PASTED"));
    ASSERT_NO_FATAL_FAILURE(summonBar());
    ASSERT_NO_FATAL_FAILURE(selectWithArrows(s("Paste")));
    screenshot(s("keyboard-road-") + toolkit + s("-paste-active"));
    EXPECT_TRUE(popupVisible()) << "the arrows keep the bar";

    ASSERT_TRUE(kestest::xdotool({s("key"), s("Return")}));
    EXPECT_TRUE(kestest::pumpUntil([this] { return m_app->lastText() == s("PASTED"); }, 5000))
        << m_app->lastText().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([] { return !popupVisible(); }, 2000)) << "the bar closes";
    EXPECT_FALSE(keyboardGrabbedElsewhere()) << "and lets the keyboard go";
    screenshot(s("keyboard-road-") + toolkit + s("-pasted"));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, KesPopupKeyboardRoadDesktop, ::testing::Values("gtk", "qt"));

// A misspelt word under a US English locale: the bar offers "Spelling" with its guesses; in keyboard mode
// Ctrl+Return selects the open dropdown's first guess, which Return then pastes.
class KesPopupKeyboardModifierDesktop : public KeyboardRoadBase, public ::testing::Test {
protected:
    void SetUp() override
    {
        start(s("qt"), s("helo"),
              {{s("LANG"), s("en_US.UTF-8")},
               {s("LANGUAGE"), QString()},
               {s("LC_ALL"), QString()},
               {s("LC_MESSAGES"), QString()}});
    }
    void TearDown() override
    {
        kestest::xdotool({s("keyup"), s("ctrl")});
        stop(HasFailure());
    }
};

TEST_F(KesPopupKeyboardModifierDesktop, ModifiersAloneKeepTheBarAndCtrlReturnEntersTheSubmenu)
{
    ASSERT_TRUE(kestest::xclipWrite("KEEP"));
    ASSERT_NO_FATAL_FAILURE(summonBar());
    ASSERT_NO_FATAL_FAILURE(selectWithArrows(s("Spelling")));
    for (const char *modifier : {"shift", "alt", "super", "ctrl", "Caps_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(modifier);
        ASSERT_TRUE(kestest::xdotool({s("keydown"), s(modifier)}));
        kestest::pumpFor(150);
        ASSERT_TRUE(kestest::xdotool({s("keyup"), s(modifier)}));
        kestest::pumpFor(150);
        ASSERT_TRUE(popupVisible()) << "a modifier alone keeps the bar";
    }

    ASSERT_TRUE(kestest::xdotool({s("keydown"), s("ctrl")}));
    kestest::pumpFor(300);
    screenshot(s("keyboard-mode-ctrl-held"));
    ASSERT_TRUE(popupVisible()) << "holding Ctrl keeps the bar";
    ASSERT_TRUE(kestest::xdotool({s("key"), s("Return")}));
    kestest::pumpFor(300);
    ASSERT_TRUE(kestest::xdotool({s("keyup"), s("ctrl")}));
    kestest::pumpFor(200);
    // Ctrl+Return took the selection into the open dropdown of guesses: Return now pastes the first one.
    screenshot(s("keyboard-mode-ctrl-return"));
    ASSERT_TRUE(popupVisible());
    const QList<XVUIElementRef> guesses = buttonsWith(s("hole"));
    ASSERT_TRUE(std::any_of(guesses.begin(), guesses.end(), [](const XVUIElementRef &b) {
        return b->title() == QLatin1String("hole");
    })) << "the Spelling submenu lists its guesses";
    ASSERT_TRUE(kestest::xdotool({s("key"), s("Return")}));
    EXPECT_TRUE(kestest::pumpUntil([this] { return m_app->lastText() == s("hole"); }, 5000))
        << m_app->lastText().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([] { return !popupVisible(); }, 2000)) << "the bar closes";
    EXPECT_FALSE(keyboardGrabbedElsewhere()) << "and lets the keyboard go";
    // The paste went through the clipboard, which comes back as it was.
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == "KEEP"; }, 3000))
        << kestest::xclipRead().toStdString();
    const QByteArray targets = kestest::xclipRead(s("TARGETS"));
    EXPECT_TRUE(targets.contains("UTF8_STRING")) << targets.toStdString();
}

// The Spelling button under the usual locales with only the US English dictionary installed: offered for
// one misspelt word (the locale's own dictionary, else its language's, else any installed one), never
// for a word spelt right or a phrase.
struct SpellingCase {
    const char *lang, *text;
    bool offered;
};

void PrintTo(const SpellingCase &c, std::ostream *os)
{
    *os << c.lang << " \"" << c.text << "\"";
}

class KesPopupSpellingDesktop : public KeyboardRoadBase, public ::testing::TestWithParam<SpellingCase> {
protected:
    void SetUp() override
    {
        start(s("qt"), s(GetParam().text),
              {{s("LANG"), s(GetParam().lang)},
               {s("LANGUAGE"), QString()},
               {s("LC_ALL"), QString()},
               {s("LC_MESSAGES"), QString()}});
    }
    void TearDown() override { stop(HasFailure()); }
};

TEST_P(KesPopupSpellingDesktop, SpellingIsOfferedForOneMisspeltWord)
{
    const SpellingCase c = GetParam();
    ASSERT_TRUE(kestest::xclipWrite("KEEP"));
    ASSERT_NO_FATAL_FAILURE(summonBar());
    const QList<XVUIElementRef> buttons = buttonsWith(s("Copy"));
    ASSERT_FALSE(buttons.isEmpty());
    const bool offered = std::any_of(buttons.begin(), buttons.end(), [](const XVUIElementRef &b) {
        return b->title() == QLatin1String("Spelling");
    });
    screenshot(s("spelling-") + s(c.lang) + s("-") + s(c.text).replace(u' ', u'-'));
    ASSERT_EQ(offered, c.offered);
    if (!offered)
        return;
    // Its dropdown holds the guesses; Down enters it and Return pastes the first over the word.
    ASSERT_NO_FATAL_FAILURE(selectWithArrows(s("Spelling")));
    const QList<XVUIElementRef> guesses = buttonsWith(s("hello"));
    QStringList titles;
    for (const XVUIElementRef &b : guesses)
        titles.append(b->title());
    EXPECT_TRUE(titles.contains(s("hello"))) << titles.join(s(", ")).toStdString();
    screenshot(s("spelling-") + s(c.lang) + s("-guesses"));
    ASSERT_TRUE(kestest::xdotool({s("key"), s("Down")}));
    kestest::pumpFor(200);
    ASSERT_TRUE(kestest::xdotool({s("key"), s("Return")}));
    EXPECT_TRUE(kestest::pumpUntil([this] { return m_app->lastText() == s("hole"); }, 5000))
        << m_app->lastText().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == "KEEP"; }, 3000))
        << kestest::xclipRead().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, KesPopupSpellingDesktop,
                         ::testing::Values(SpellingCase{"en_GB.UTF-8", "helo", true},
                                           SpellingCase{"C.UTF-8", "helo", true},
                                           SpellingCase{"de_DE.UTF-8", "helo", true},
                                           SpellingCase{"en_GB.UTF-8", "hello", false},
                                           SpellingCase{"en_US.UTF-8", "helo world", false}));

// Search with no browser set as the default (a fresh home, none installed): the desktop's opener gets the
// address. A stand-in xdg-open first on the program's PATH records what it was asked to open.
class KesPopupSearchOpenerDesktop : public KeyboardRoadBase, public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString bin = kestest::makeTempDir();
        m_openerLog = bin + s("/opened.txt");
        QFile opener(bin + s("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(m_openerLog).toUtf8());
        opener.close();
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
        start(s("qt"), s("alpha beta"),
              {{s("PATH"), bin + s(":") + qEnvironmentVariable("PATH")}, {s("BROWSER"), QString()}});
    }
    void TearDown() override { stop(HasFailure()); }

    QString opened() const
    {
        QFile file(m_openerLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString m_openerLog;
};

TEST_F(KesPopupSearchOpenerDesktop, SearchOpensThroughTheDesktopsOpener)
{
    ASSERT_TRUE(kestest::xclipWrite("KEEP"));
    ASSERT_NO_FATAL_FAILURE(summonBar());
    ASSERT_NO_FATAL_FAILURE(selectWithArrows(s("Search")));
    screenshot(s("search-opener-search-active"));
    ASSERT_TRUE(kestest::xdotool({s("key"), s("Return")}));
    EXPECT_TRUE(kestest::pumpUntil([this] { return !opened().isEmpty(); }, 5000)) << output().toStdString();
    EXPECT_EQ(opened(), s("https://duckduckgo.com/?q=alpha+beta\n"));
    EXPECT_TRUE(kestest::pumpUntil([] { return !popupVisible(); }, 3000)) << "the bar closes";
    screenshot(s("search-opener-done"));
    EXPECT_FALSE(output().contains(s("no app to open it with"))) << output().toStdString();
    EXPECT_EQ(kestest::xclipRead(), QByteArray("KEEP"));
    EXPECT_EQ(m_app->lastText(), QString()) << "the editor is left alone";
}

// Summoned with the pointer resting far below the selection: the bar sits just above the selected words,
// as after a drag over them, not at the pointer.
class KesPopupSummonPlacementDesktop : public KeyboardRoadBase, public ::testing::Test {
protected:
    void SetUp() override { start(s("qt"), s("alpha beta gamma")); }
    void TearDown() override { stop(HasFailure()); }
};

TEST_F(KesPopupSummonPlacementDesktop, TheSummonedBarSitsBesideTheSelection)
{
    const XVUIElementRef text = kestest::findInApp(
        qint32(m_app->pid()),
        [](const XVUIElementRef &e) { return e->role() == QLatin1String("AXTextArea"); }, 5000);
    ASSERT_TRUE(text) << "the editor is on the bus";
    // The selection is the editor's first line, its words within the first 120 pixels.
    const QRectF editor = text->frame();
    ASSERT_NO_FATAL_FAILURE(summonBar());
    kestest::pumpFor(300);
    const QRectF bar = kestest::popupWindowFrame();
    QPoint pointer = QCursor::pos();
    screenshot(s("summon-placement"));
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_GE(pointer.y() - editor.top(), 150) << "the pointer rests well below the selection";
    EXPECT_LE(bar.bottom(), editor.top() + 25) << "above the selected line, bar at " << bar.y() << " "
                                               << bar.height() << ", editor at " << editor.y();
    EXPECT_GE(bar.bottom(), editor.top() - 60) << "and close to it";
    EXPECT_LE(bar.left(), editor.left() + 60);
    EXPECT_GE(bar.right(), editor.left() + 60);
}

// Look Up through the shipped dictionary: a long definition shows as one cut line in the bar, which
// opens the whole text in the large-type window; a word with no entry fails, in the log as on screen.
class KesPopupLookUpDesktop : public KeyboardRoadBase, public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { start(s("qt"), s(GetParam())); }
    void TearDown() override { stop(HasFailure()); }

    /// How many visible windows the screen has.
    static int visibleWindowCount()
    {
        const QByteArray ids =
            kestest::runTool(s("xdotool"), {s("search"), s("--onlyvisible"), s("--name"), s(".*")});
        return int(ids.trimmed().split('\n').size());
    }
};

TEST_P(KesPopupLookUpDesktop, LookUpShowsTheWholeDefinitionOrFails)
{
    const bool known = QLatin1String(GetParam()) == QLatin1String("house");
    ASSERT_TRUE(kestest::xclipWrite("KEEP"));
    ASSERT_NO_FATAL_FAILURE(summonBar());
    ASSERT_NO_FATAL_FAILURE(selectWithArrows(s("Look Up")));
    ASSERT_TRUE(kestest::xdotool({s("key"), s("Return")}));
    if (!known) {
        EXPECT_TRUE(kestest::pumpUntil([this] { return output().contains(s("[Look Up] error")); }, 5000))
            << output().toStdString();
        EXPECT_TRUE(output().contains(s("No dictionary entry for 'xyzzyq'")));
        EXPECT_FALSE(output().contains(s("[Look Up] success"))) << output().toStdString();
        EXPECT_TRUE(kestest::pumpUntil(
            [] { return !kestest::visibleWindowFrame(s("Kestrix Feedback")).isEmpty(); }, 3000))
            << "the cross shows";
        screenshot(s("lookup-no-entry"));
        EXPECT_EQ(kestest::xclipRead(), QByteArray("KEEP"));
        return;
    }
    // The definition comes back in the bar as one pressable line, cut short.
    XVUIElementRef line;
    kestest::pumpUntil(
        [&] {
            for (const XVUIElementRef &b : popupButtons(qint32(m_kestrix.pid())))
                if (b->title().endsWith(QChar(0x2026)))
                    line = b;
            return bool(line);
        },
        15000);
    screenshot(s("lookup-line"));
    ASSERT_TRUE(line) << "a cut definition line in the bar\n" << output().toStdString();
    EXPECT_FALSE(output().contains(s("[Look Up] error")));
    const int before = visibleWindowCount();
    // The line is the bar's active button, still in keyboard mode: Return presses it.
    ASSERT_TRUE(kestest::xdotool({s("key"), s("Return")}));
    // The bar goes and the large-type window comes: one more window than the bar alone.
    EXPECT_TRUE(kestest::pumpUntil([] { return !popupVisible(); }, 2000)) << "the bar closes";
    EXPECT_TRUE(kestest::pumpUntil([&] { return visibleWindowCount() >= before; }, 3000))
        << "the large-type window opens";
    kestest::pumpFor(500);
    screenshot(s("lookup-large-type"));
    EXPECT_EQ(kestest::xclipRead(), QByteArray("KEEP"));
    // Leave no large-type window for the next test.
    ASSERT_TRUE(kestest::xdotool({s("key"), s("Escape")}));
}

INSTANTIATE_TEST_SUITE_P(Words, KesPopupLookUpDesktop, ::testing::Values("house", "xyzzyq"));

} // namespace
