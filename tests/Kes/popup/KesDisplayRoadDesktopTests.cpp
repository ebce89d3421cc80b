// The program's main job, end to end in the test desktop: the built Kestrix with a fresh home (so the
// shipped configuration and the built-in actions), the Qt and the GTK test application, and xdotool
// playing the user. A drag over text brings the bar beside the selection; pressing its "Copy" puts the
// selection on the clipboard; "Paste" replaces the selection with the clipboard; the summon command
// (D-Bus Appear) shows the bar for the current selection. Screenshots of the screen are left in
// artefacts/ beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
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

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Pointer motion through XTest, which (unlike a warp) makes the raw motion events the helper reports.
void moveTo(QPointF p)
{
    static xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(p.x()),
                        int16_t(p.y()), 0);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void dragFrom(QPointF from, QPointF to)
{
    moveTo(from);
    kestest::pumpFor(120);
    kestest::xdotool({s("mousedown"), s("1")});
    kestest::pumpFor(80);
    for (int i = 1; i <= 10; ++i) {
        moveTo(from + (to - from) * (i / 10.0));
        kestest::pumpFor(25);
    }
    kestest::pumpFor(80);
    kestest::xdotool({s("mouseup"), s("1")});
}

XVUIElementRef findInApp(qint32 pid, const std::function<bool(const XVUIElementRef &)> &match, int timeoutMs)
{
    XVUIElementRef found;
    kestest::pumpUntil(
        [&] {
            const XVUIElementRef app = XVUIElement::applicationElementForPid(pid);
            if (!app)
                return false;
            app->enumerateDescendentsToDepth(
                12, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
                    if (match(e)) {
                        found = e;
                        *stop = true;
                    }
                });
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

/// The popup window's frame on screen (physical pixels), or an empty rectangle while none is mapped.
QRectF popupWindowFrame()
{
    int status = 0;
    const QByteArray ids = kestest::runTool(
        s("xdotool"), {s("search"), s("--onlyvisible"), s("--name"), s("^Kestrix Popup$")}, &status);
    const QByteArray id = ids.trimmed().split('\n').value(0);
    if (status != 0 || id.isEmpty())
        return {};
    const QByteArray shell =
        kestest::runTool(s("xdotool"), {s("getwindowgeometry"), s("--shell"), QString::fromLatin1(id)});
    QHash<QByteArray, int> values;
    for (const QByteArray &line : shell.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() == 2)
            values.insert(pair[0], pair[1].toInt());
    }
    return QRectF(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

QString screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    return path;
}

class KesDisplayRoadDesktop : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        const QString program = QCoreApplication::applicationDirPath() + s("/Kestrix");
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the Kestrix target first";

        kestest::TestApp::Options options;
        options.toolkit = QString::fromLatin1(GetParam());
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
        ASSERT_TRUE(m_text) << "the text widget is on the accessibility bus";

        m_home = kestest::makeTempDir();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(s("XDG_DATA_HOME"), m_home + s("/data"));
        env.insert(s("XDG_CACHE_HOME"), m_home + s("/cache"));
        env.insert(s("XDG_CONFIG_HOME"), m_home + s("/config"));
        m_kestrix.setProcessEnvironment(env);
        m_kestrix.setProcessChannelMode(QProcess::MergedChannels);
        m_kestrix.start(program, {});
        ASSERT_TRUE(m_kestrix.waitForStarted());
        // Ready once its scripting commands answer on the session bus.
        ASSERT_TRUE(kestest::pumpUntil([] { return busNameOwned(); }, 20000)) << output().toStdString();
        // The helper and the KesEnabled observation need a moment after that: drag until the bar shows.
        for (int attempt = 0; attempt < 10 && popupWindowFrame().isEmpty(); ++attempt) {
            dragOverWords();
            kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 1500);
        }
        ASSERT_FALSE(popupWindowFrame().isEmpty()) << "the bar appears after a drag\n"
                                                   << output().toStdString();
        dismiss();
    }

    void TearDown() override
    {
        kestest::xdotool({s("key"), s("Escape")});
        if (m_kestrix.state() == QProcess::Running) {
            m_kestrix.terminate();
            if (!m_kestrix.waitForFinished(5000))
                m_kestrix.kill();
        }
        if (HasFailure())
            std::cerr << output().toStdString() << std::endl;
    }

    static bool busNameOwned()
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

    QString output()
    {
        m_output += QString::fromUtf8(m_kestrix.readAll());
        return m_output;
    }

    /// Drags over "beta gamma" (from the start of "beta" past the end of "gamma").
    QPointF dragOverWords(double dy = 0)
    {
        const QRectF frame = m_text->frame();
        const QPointF from = frame.topLeft() + QPointF(40, 12);
        const QPointF to = frame.topLeft() + QPointF(120, 12 + dy);
        dragFrom(from, to);
        return to;
    }

    /// Clicks into the text below its line, which dismisses the bar and clears the selection (a drag that
    /// starts inside a selection would drag the text away instead of selecting).
    void dismiss()
    {
        const QRectF frame = m_text->frame();
        moveTo(frame.topLeft() + QPointF(frame.width() - 20, frame.height() - 20));
        kestest::pumpFor(100);
        kestest::xdotool({s("click"), s("1")});
        kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000);
        kestest::pumpFor(600); // past the double-click interval
    }

    XVUIElementRef popupButton(const QString &title)
    {
        return findInApp(
            qint32(m_kestrix.processId()),
            [&title](const XVUIElementRef &e) {
                return e->title() == title && e->role() == QLatin1String("AXButton");
            },
            5000);
    }

    void press(const XVUIElementRef &button)
    {
        ASSERT_TRUE(button);
        moveTo(button->frame().center());
        kestest::pumpFor(120);
        kestest::xdotool({s("click"), s("1")});
    }

    std::unique_ptr<kestest::TestApp> m_app;
    XVUIElementRef m_text;
    QString m_home;
    QProcess m_kestrix;
    QString m_output;
};

TEST_P(KesDisplayRoadDesktop, ADragShowsTheBarBesideTheSelectionAndItsButtonsWork)
{
    const QString toolkit = QString::fromLatin1(GetParam());
    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    const QPointF end = dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << output().toStdString();
    kestest::pumpFor(300); // the fade-in
    const QRectF bar = popupWindowFrame();
    screenshot(s("display-road-") + toolkit + s("-bar"));
    EXPECT_LE(bar.bottom(), end.y()) << "above the pointer";
    EXPECT_GE(bar.bottom(), end.y() - 80) << "and close to it";
    EXPECT_LE(bar.left(), end.x());
    EXPECT_GE(bar.right(), end.x());

    const QByteArray selected = m_text->selectedText().toUtf8();
    ASSERT_FALSE(selected.isEmpty());
    press(popupButton(s("Copy")));
    EXPECT_TRUE(kestest::pumpUntil([&] { return kestest::xclipRead() == selected; }, 3000))
        << kestest::xclipRead().toStdString() << " instead of " << selected.toStdString();
    EXPECT_TRUE(kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 2000)) << "the bar closes";
    dismiss();

    // The side rule: a drag that ends more than 20 points lower puts the bar below.
    const QPointF lower = dragOverWords(30);
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    kestest::pumpFor(300);
    EXPECT_GE(popupWindowFrame().top(), lower.y()) << "below the pointer";
    screenshot(s("display-road-") + toolkit + s("-below"));
    dismiss();

    // Paste replaces the selection with what the clipboard holds.
    ASSERT_TRUE(kestest::xclipWrite("PASTED"));
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    kestest::pumpFor(300);
    press(popupButton(s("Paste")));
    EXPECT_TRUE(kestest::pumpUntil([this] { return m_app->lastText().contains(s("PASTED")); }, 3000))
        << m_app->lastText().toStdString();
    screenshot(s("display-road-") + toolkit + s("-pasted"));
}

TEST_P(KesDisplayRoadDesktop, TheSummonCommandShowsTheBarForTheCurrentSelection)
{
    dragOverWords();
    ASSERT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000));
    // A key pressed in the application dismisses the bar and keeps the selection.
    kestest::xdotool({s("key"), s("Escape")});
    ASSERT_TRUE(kestest::pumpUntil([] { return popupWindowFrame().isEmpty(); }, 3000));
    ASSERT_FALSE(m_text->selectedText().isEmpty());
    const QByteArray reply = kestest::runTool(
        s("gdbus"), {s("call"), s("--session"), s("--dest"), s("com.harrowind.kestrix"), s("--object-path"),
                     s("/com/harrowind/kestrix"), s("--method"), s("com.harrowind.kestrix.Appear")});
    EXPECT_TRUE(kestest::pumpUntil([] { return !popupWindowFrame().isEmpty(); }, 3000))
        << reply.toStdString();
    screenshot(s("display-road-") + QString::fromLatin1(GetParam()) + s("-summoned"));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, KesDisplayRoadDesktop, ::testing::Values("qt", "gtk"));

} // namespace
