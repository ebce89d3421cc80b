// The click detector as the user meets it: the built Kestrix with a fresh home, the test application on the
// accessibility bus and XTest playing the user, from the gestures to the bar they bring. After each gesture
// the test checks what the user is left with: the bar, the selection, the text and the clipboard.
// Screenshots are left in artefacts/ beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <iostream>

namespace {

using kestest::dragFrom;
using kestest::findInApp;
using kestest::moveTo;
using kestest::popupWindowFrame;
using kestest::visibleWindowFrame;
using kestest::xtestConnection;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

void sync(xcb_connection_t *connection)
{
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The pointer put at an absolute place without any raw motion: what an absolute pointer of a remote
// desktop or a virtual machine can look like to the program.
void warpTo(QPointF p)
{
    xcb_connection_t *connection = xtestConnection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_warp_pointer(connection, XCB_WINDOW_NONE, root, 0, 0, 0, 0, int16_t(p.x()), int16_t(p.y()));
    sync(connection);
}

bool barShows()
{
    return !popupWindowFrame().isEmpty();
}

QString screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::cout << "screenshot: " << path.toStdString() << std::endl;
    return path;
}

/// Sets the session's accessibility switch (org.a11y.Status IsEnabled) as a settings panel would.
bool setAccessibility(bool on)
{
    int status = -1;
    kestest::runTool(s("gdbus"),
                     {s("call"), s("--session"), s("--dest"), s("org.a11y.Bus"), s("--object-path"),
                      s("/org/a11y/bus"), s("--method"), s("org.freedesktop.DBus.Properties.Set"),
                      s("org.a11y.Status"), s("IsEnabled"), on ? s("<true>") : s("<false>")},
                     &status);
    return status == 0;
}

/// The clipboard as other programs see it: its targets and each target's bytes.
QHash<QString, QByteArray> clipboardContents()
{
    QHash<QString, QByteArray> contents;
    const QList<QByteArray> targets = kestest::xclipRead(s("TARGETS")).split('\n');
    for (const QByteArray &target : targets) {
        const QString name = QString::fromLatin1(target.trimmed());
        if (!name.isEmpty() && name != s("TARGETS") && name != s("TIMESTAMP") && name != s("MULTIPLE"))
            contents.insert(name, kestest::xclipRead(name));
    }
    return contents;
}

constexpr const char *kText = "alpha beta gamma delta epsilon zeta eta theta iota kappa";

class KesClickDetectorDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build the Kestrix target first";

        m_appOptions.text = s(kText);
        m_app = std::make_unique<kestest::TestApp>(m_appOptions);
        ASSERT_TRUE(m_app->isReady());
        m_text = findInApp(
            qint32(m_app->pid()),
            [](const XVUIElementRef &e) {
                return e->title() == QLatin1String("Text") && (e->role() == QLatin1String("AXTextArea") ||
                                                               e->role() == QLatin1String("AXTextField"));
            },
            10000);
        ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";
        m_frame = m_text->frame();
        ASSERT_FALSE(m_frame.isEmpty());
        ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
        m_clipboard = clipboardContents();
        ASSERT_EQ(m_clipboard.value(s("UTF8_STRING")), QByteArray("the user's clipboard"));

        if (!m_accessibilityAtLaunch)
            ASSERT_TRUE(setAccessibility(false));
        m_home = m_kestrix.home();
        ASSERT_TRUE(m_kestrix.start());
        ASSERT_TRUE(m_kestrix.waitUntilReady()) << output().toStdString();
        if (m_accessibilityAtLaunch)
            ASSERT_TRUE(dragUntilTheBarShows()) << "the bar appears after a drag\n" << output().toStdString();
    }

    void TearDown() override
    {
        setAccessibility(true);
        kestest::xdotool({s("key"), s("Escape")});
        m_kestrix.stop();
        if (HasFailure())
            std::cerr << output().toStdString() << std::endl;
    }

    QString output() { return m_kestrix.output(); }

    QPointF wordsStart() const { return m_frame.topLeft() + QPointF(40, 12); }
    QPointF wordsEnd() const { return m_frame.topLeft() + QPointF(120, 12); }

    /// Drags over "beta gamma" (from the start of "beta" past the end of "gamma").
    void dragOverWords() { dragFrom(wordsStart(), wordsEnd()); }

    /// The helper and the program's observations need a moment after start: drag until the bar shows.
    bool dragUntilTheBarShows()
    {
        for (int attempt = 0; attempt < 10 && !barShows(); ++attempt) {
            dragOverWords();
            kestest::pumpUntil(barShows, 1500);
        }
        if (!barShows())
            return false;
        dismiss();
        return true;
    }

    /// Clicks into the text below its line, which dismisses the bar and clears the selection.
    void dismiss() { kestest::dismissBarByClickingIn(m_frame); }

    /// What a gesture must leave alone: the text and the user's clipboard, every target and byte.
    void expectTextAndClipboardUntouched()
    {
        EXPECT_EQ(m_text->stringAttributeWithName(s("AXValue")), s(kText));
        EXPECT_EQ(clipboardContents(), m_clipboard);
    }

    kestest::TestApp::Options m_appOptions;
    bool m_accessibilityAtLaunch = true;
    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    QRectF m_frame;
    QHash<QString, QByteArray> m_clipboard;
    QString m_home;
    kestest::KestrixProcess m_kestrix;
};

class KesClickDetectorAccessibilityDesktop : public KesClickDetectorDesktop {
protected:
    void SetUp() override
    {
        m_accessibilityAtLaunch = false;
        KesClickDetectorDesktop::SetUp();
    }
};

} // namespace

TEST_F(KesClickDetectorAccessibilityDesktop, SwitchingAccessibilityWhileRunningStartsAndStopsTheBar)
{
    // Without accessibility a drag selects but brings no bar.
    kestest::pumpFor(1500);
    dragOverWords();
    EXPECT_FALSE(kestest::pumpUntil(barShows, 2500)) << "no bar while accessibility is off";
    screenshot(s("click-detector-ax-off"));
    EXPECT_EQ(m_text->selectedText().trimmed(), s("beta gamma"));
    dismiss();

    // The user switches it on; the next modifier press runs the program's housekeeping, which notices.
    ASSERT_TRUE(setAccessibility(true));
    kestest::xdotool({s("key"), s("shift")});
    ASSERT_TRUE(dragUntilTheBarShows()) << "the bar after accessibility was switched on\n"
                                        << output().toStdString();
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil(barShows, 3000));
    kestest::pumpFor(300); // the fade-in
    screenshot(s("click-detector-ax-on"));
    EXPECT_EQ(m_text->selectedText().trimmed(), s("beta gamma"));
    expectTextAndClipboardUntouched();
    dismiss();

    // And off again: the detector stops, so a drag brings no bar.
    ASSERT_TRUE(setAccessibility(false));
    kestest::xdotool({s("key"), s("shift")});
    kestest::pumpFor(2000); // the housekeeping refreshes run at once and up to 1.5 s later
    dragOverWords();
    EXPECT_FALSE(kestest::pumpUntil(barShows, 2500)) << "no bar after accessibility was switched off";
    screenshot(s("click-detector-ax-off-again"));
    EXPECT_EQ(m_text->selectedText().trimmed(), s("beta gamma"));
    expectTextAndClipboardUntouched();
}

TEST_F(KesClickDetectorDesktop, AShiftClickWhileTheBarShowsBringsABarForTheExtendedSelection)
{
    // The press hides the bar while the program is still looking at the windows of the gesture, and
    // which comes first varies: a few rounds meet both orders.
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        dragOverWords();
        ASSERT_TRUE(kestest::pumpUntil(barShows, 3000)) << output().toStdString();
        kestest::pumpFor(300);
        ASSERT_EQ(m_text->selectedText().trimmed(), s("beta gamma"));
        const QRectF first = popupWindowFrame();
        if (round == 1)
            screenshot(s("click-detector-shift-before"));

        // Shift-click past the end of "delta", the button held as long as a person holds it.
        moveTo(m_frame.topLeft() + QPointF(160, 12));
        kestest::pumpFor(120);
        ASSERT_TRUE(kestest::xdotool({s("keydown"), s("shift")}));
        kestest::pumpFor(100);
        kestest::xdotool({s("mousedown"), s("1")});
        kestest::pumpFor(120);
        kestest::xdotool({s("mouseup"), s("1")});
        ASSERT_TRUE(kestest::xdotool({s("keyup"), s("shift")}));
        EXPECT_TRUE(kestest::pumpUntil(
            [&] {
                const QRectF bar = popupWindowFrame();
                return !bar.isEmpty() && bar.center().x() > first.center().x();
            },
            3000))
            << "a new bar beside the new end of the selection\n"
            << output().toStdString();
        kestest::pumpFor(300);
        if (round == 1)
            screenshot(s("click-detector-shift-after"));
        EXPECT_EQ(m_text->selectedText().trimmed(), s("beta gamma delta"));
        expectTextAndClipboardUntouched();
        dismiss();
    }
}

TEST_F(KesClickDetectorDesktop, ADragWithAbsolutePointerMotionBringsTheBar)
{
    // Quicker than a hold, released at once: nothing but the pointer's places tells it from a click.
    moveTo(wordsStart());
    kestest::pumpFor(120);
    kestest::xdotool({s("mousedown"), s("1")});
    for (int i = 1; i <= 10; ++i) {
        warpTo(wordsStart() + (wordsEnd() - wordsStart()) * (i / 10.0));
        kestest::pumpFor(15);
    }
    kestest::xdotool({s("mouseup"), s("1")});
    ASSERT_TRUE(kestest::pumpUntil(barShows, 3000)) << output().toStdString();
    kestest::pumpFor(300);
    screenshot(s("click-detector-absolute-drag"));
    EXPECT_EQ(m_text->selectedText().trimmed(), s("beta gamma"));
    const QRectF bar = popupWindowFrame();
    EXPECT_LE(bar.left(), wordsEnd().x());
    EXPECT_GE(bar.right(), wordsEnd().x());
    expectTextAndClipboardUntouched();
}

// A dismissed bar asks nothing of the next gesture: the same text selected again, whether the dismissal
// kept the selection (a key) or cleared it (a click), is a new request and brings the bar again.
TEST_F(KesClickDetectorDesktop, TheSameSelectionAgainAfterADismissalBringsTheBarAgain)
{
    const QPointF gamma = m_frame.topLeft() + QPointF(95, 12);
    const auto doubleClickGamma = [&] {
        moveTo(gamma);
        kestest::pumpFor(120);
        kestest::xdotool({s("click"), s("--repeat"), s("2"), s("--delay"), s("80"), s("1")});
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        doubleClickGamma();
        ASSERT_TRUE(kestest::pumpUntil(barShows, 3000)) << output().toStdString();
        ASSERT_EQ(m_text->selectedText().trimmed(), s("gamma"));
        kestest::xdotool({s("key"), s("Escape")});
        ASSERT_TRUE(kestest::pumpUntil([] { return !barShows(); }, 3000)) << "a key dismisses the bar";
        ASSERT_EQ(m_text->selectedText().trimmed(), s("gamma")) << "and keeps the selection";
        kestest::pumpFor(300);
        doubleClickGamma();
        EXPECT_TRUE(kestest::pumpUntil(barShows, 3000)) << "the same word again\n" << output().toStdString();
        kestest::pumpFor(300);
        if (round == 1)
            screenshot(s("click-detector-same-word-again"));
        EXPECT_EQ(m_text->selectedText().trimmed(), s("gamma"));
        dismiss();

        dragOverWords();
        ASSERT_TRUE(kestest::pumpUntil(barShows, 3000)) << output().toStdString();
        dismiss();
        dragOverWords();
        EXPECT_TRUE(kestest::pumpUntil(barShows, 3000)) << "the same drag again\n" << output().toStdString();
        kestest::pumpFor(300);
        if (round == 1)
            screenshot(s("click-detector-same-drag-again"));
        EXPECT_EQ(m_text->selectedText().trimmed(), s("beta gamma"));
        expectTextAndClipboardUntouched();
        dismiss();
    }
}
