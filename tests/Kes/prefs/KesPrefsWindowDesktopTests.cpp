// The settings window in the running program, on the test desktop: the built Kestrix with a fresh home,
// its ShowSettings command on the session bus, keys pressed through XTest (xdotool) and the window read
// back through xdotool and AT-SPI. A stand-in for the desktop's settings portal on the private session
// bus tells the program the colour scheme. Every pane is left as a picture, light and dark, in
// artefacts/prefs-<pane>-<scheme>-<scale>.png beside the test binary.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kPortalService = s("org.freedesktop.portal.Desktop");
const QString kPortalPath = s("/org/freedesktop/portal/desktop");

// The settings portal's colour scheme as a desktop states it: ReadOne answers, SettingChanged announces.
// A GDBus program of its own (Debian's python3-gi), told each new scheme on its standard input.
const char *const kPortalScript = R"(
import sys, gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib
node = Gio.DBusNodeInfo.new_for_xml("""<node><interface name='org.freedesktop.portal.Settings'>
<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>
<arg type='v' direction='out'/></method>
<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal></interface></node>""")
state = {'scheme': 2, 'connection': None}
def call(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(GLib.Variant('(v)', (GLib.Variant('u', state['scheme']),)))
def acquired(connection, name):
    state['connection'] = connection
    connection.register_object('/org/freedesktop/portal/desktop', node.interfaces[0], call, None, None)
    print('ready', flush=True)
def line(channel, condition):
    text = sys.stdin.readline()
    if not text:
        GLib.MainLoop.quit(loop)
        return False
    state['scheme'] = int(text)
    state['connection'].emit_signal(None, '/org/freedesktop/portal/desktop', 'org.freedesktop.portal.Settings',
        'SettingChanged', GLib.Variant('(ssv)', ('org.freedesktop.appearance', 'color-scheme',
                                                 GLib.Variant('u', state['scheme']))))
    print('sent', flush=True)
    return True
Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Desktop', 0, None, acquired, None)
GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.IO_IN | GLib.IO_HUP, line)
loop = GLib.MainLoop()
loop.run()
)";

class FakeSettingsPortal {
public:
    bool start()
    {
        m_process.start(s("/usr/bin/python3"), {s("-c"), QString::fromUtf8(kPortalScript)});
        return m_process.waitForStarted(5000) && waitFor("ready");
    }
    ~FakeSettingsPortal()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    /// 1 dark, 2 light, as the portal names them.
    bool setScheme(uint scheme)
    {
        m_process.write(QByteArray::number(scheme) + "\n");
        return waitFor("sent");
    }

private:
    bool waitFor(const QByteArray &word)
    {
        return kestest::pumpUntil(
            [&] {
                m_process.waitForReadyRead(10);
                m_output += m_process.readAllStandardOutput();
                const int at = m_output.indexOf(word + "\n");
                if (at < 0)
                    return false;
                m_output.remove(0, at + word.size() + 1);
                return true;
            },
            10000);
    }

    QProcess m_process;
    QByteArray m_output;
};

struct CallResult {
    bool replied = false;
    QString errorName;
};

// A ShowSettings call, with this process's event loop turning so that its portal keeps answering.
CallResult showSettings(const QString &pane)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(s("com.harrowind.kestrix"), s("/com/harrowind/kestrix"),
                                       s("com.harrowind.kestrix"), s("ShowSettings"));
    call << pane;
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 10000));
    kestest::pumpUntil([&] { return watcher.isFinished(); }, 12000);
    CallResult result;
    result.replied = watcher.isFinished();
    if (watcher.isError())
        result.errorName = watcher.error().name();
    return result;
}

// The window's client area on the screen: xdotool gives its size, and the frame's corner on a window
// manager that reparents, so the corner is asked of the server.
QRect clientArea()
{
    const QByteArray id =
        kestest::runTool(s("xdotool"), {s("search"), s("--onlyvisible"), s("--name"), s("^Kestrix$")})
            .trimmed()
            .split('\n')
            .value(0);
    const QRectF frame = kestest::settingsWindowFrame();
    if (id.isEmpty() || frame.isEmpty())
        return {};
    xcb_connection_t *connection = kestest::xtestConnection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, xcb_window_t(id.toUInt()), root, 0, 0), nullptr);
    if (!reply)
        return {};
    const QRect area(reply->dst_x, reply->dst_y, int(frame.width()), int(frame.height()));
    free(reply);
    return area;
}

QImage grabClientArea()
{
    const QRect area = clientArea();
    if (area.isEmpty())
        return {};
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// The window's client area as the screen shows it, left in artefacts/.
QImage shootWindow(const QString &name)
{
    // The pointer off the window, so no button shows its hover.
    kestest::moveTo(QPointF(2, 2));
    kestest::pumpFor(150);
    const QImage image = grabClientArea();
    const QString dir = QCoreApplication::applicationDirPath() + s("/artefacts");
    QDir().mkpath(dir);
    const QString path = dir + s("/") + name + s(".png");
    image.save(path);
    std::cerr << "screenshot: " << path.toStdString() << std::endl;
    return image;
}

// The name AT-SPI gives an element: its title, else its description.
QString accessibleName(const XVUIElementRef &element)
{
    const QString title = element->title();
    return title.isEmpty() ? element->stringAttributeWithName(s("AXDescription")) : title;
}

// The focused control of the program's windows: the first focused element that is not a window or a
// group (the window and its frame say focused too, and a list's current cell keeps saying it after the
// list lost the focus).
QStringList g_focusedNames;

XVUIElementRef focusedElement(qint64 pid)
{
    g_focusedNames.clear();
    const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid));
    if (!app)
        return nullptr;
    XVUIElementRef first;
    app->enumerateDescendentsToDepth(14, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
        if (e->focused() && e->role() != s("AXApplication") && e->role() != s("AXWindow") &&
            e->role() != s("AXGroup")) {
            if (!first)
                first = e;
            g_focusedNames.append(e->role() + s(":") + accessibleName(e));
        }
    });
    return first;
}

class KesPrefsWindowDesktop : public ::testing::Test {
protected:
    FakeSettingsPortal m_portal;
    std::unique_ptr<kestest::KestrixProcess> m_kestrix;
    QString m_home;

    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build the Kestrix target first";
        ASSERT_TRUE(m_portal.start()) << "the settings portal's name is taken";
        m_home = kestest::makeTempDir();
    }
    void TearDown() override
    {
        if (m_kestrix)
            m_kestrix->stop();
    }
    void startKestrix(const QHash<QString, QString> &environment = {})
    {
        if (m_kestrix)
            m_kestrix->stop();
        kestest::KestrixProcess::Options options;
        options.home = m_home;
        options.environment = environment;
        options.returningUser = false;
        m_kestrix = std::make_unique<kestest::KestrixProcess>(options);
        ASSERT_TRUE(m_kestrix->start());
        ASSERT_TRUE(m_kestrix->waitUntilReady()) << m_kestrix->output().toStdString();
        // The first start shows the settings on General by itself: hide it, so every test opens it.
        if (kestest::pumpUntil([] { return !kestest::settingsWindowFrame().isEmpty(); }, 3000)) {
            kestest::pressKey(s("ctrl+w"));
            ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().isEmpty(); }, 5000));
        }
    }
    /// Opens the settings on the pane and waits until the window shows at a settled size.
    QRectF open(const QString &pane)
    {
        const CallResult result = showSettings(pane);
        EXPECT_TRUE(result.replied && result.errorName.isEmpty()) << result.errorName.toStdString();
        QRectF frame;
        kestest::pumpUntil([&] { return !(frame = kestest::settingsWindowFrame()).isEmpty(); }, 5000);
        kestest::pumpFor(300);
        return kestest::settingsWindowFrame();
    }
    /// Presses the key and waits until the window's height is no longer before.
    QRectF pressUntilHeightChanges(const QString &combination, double before)
    {
        kestest::pressKey(combination);
        QRectF frame;
        kestest::pumpUntil([&] { return (frame = kestest::settingsWindowFrame()).height() != before; }, 5000);
        kestest::pumpFor(200);
        return kestest::settingsWindowFrame();
    }
};

TEST_F(KesPrefsWindowDesktop, ShowSettingsOpensTheWindowAndItsKeysWork)
{
    startKestrix();
    const qint64 pid = m_kestrix->pid();

    // A bogus name is refused and opens nothing.
    const CallResult bogus = showSettings(s("Foo"));
    EXPECT_EQ(bogus.errorName, s("org.freedesktop.DBus.Error.InvalidArgs"));
    kestest::pumpFor(500);
    EXPECT_TRUE(kestest::settingsWindowFrame().isEmpty());

    const QRectF general = open(s("General"));
    ASSERT_FALSE(general.isEmpty()) << m_kestrix->output().toStdString();
    EXPECT_GE(general.width(), 440);
    EXPECT_EQ(kestest::runTool(s("xdotool"), {s("getactivewindow"), s("getwindowname")}).trimmed(),
              "Kestrix");

    // Ctrl+2 shows the taller, resizable Actions pane at the shipped 400, Ctrl+3 and Ctrl+1 the others.
    const QRectF actions = pressUntilHeightChanges(s("ctrl+2"), general.height());
    EXPECT_EQ(actions.height(), 400);
    EXPECT_EQ(actions.width(), general.width());
    const QRectF app = pressUntilHeightChanges(s("ctrl+3"), actions.height());
    EXPECT_LT(app.height(), 400);
    const QRectF back = pressUntilHeightChanges(s("ctrl+1"), app.height());
    EXPECT_EQ(back.height(), general.height());

    // Ctrl+F goes to the Actions pane's filter field, which takes the typing.
    kestest::pressKey(s("ctrl+f"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return kestest::settingsWindowFrame().height() == 400; }, 5000));
    XVUIElementRef focus;
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return (focus = focusedElement(pid)) && accessibleName(focus) == s("Filter actions"); }, 5000))
        << g_focusedNames.join(s(", ")).toStdString();
    kestest::xdotool({s("type"), s("sp")});
    kestest::pumpFor(300);
    shootWindow(s("prefs-actions-filtered-1x"));

    // Every control is reachable by Tab and has a name.
    QStringList reached;
    for (int press = 0; press < 8; ++press) {
        kestest::pressKey(s("Tab"));
        kestest::pumpFor(150);
        const XVUIElementRef element = focusedElement(pid);
        ASSERT_TRUE(element) << "after " << press + 1 << " Tab presses";
        EXPECT_FALSE(accessibleName(element).isEmpty()) << element->role().toStdString();
        reached.append(accessibleName(element));
    }
    for (const char *name : {"General", "Actions", "App", "Filter actions"})
        EXPECT_TRUE(reached.contains(s(name))) << name << " not in " << reached.join(s(", ")).toStdString();
    EXPECT_GE(reached.count(s("Actions")), 2) << "the toolbar's button and the list";

    // Escape stays with the focused control; Ctrl+W hides the window.
    kestest::pressKey(s("Escape"));
    kestest::pumpFor(300);
    EXPECT_FALSE(kestest::settingsWindowFrame().isEmpty());
    kestest::pressKey(s("ctrl+w"));
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().isEmpty(); }, 5000));

    // An empty name opens the window as it was; behind another window it comes to the front.
    EXPECT_FALSE(open(QString()).isEmpty());
    kestest::TestApp other;
    ASSERT_TRUE(other.isReady());
    EXPECT_EQ(kestest::runTool(s("xdotool"), {s("getactivewindow"), s("getwindowname")}).trimmed(),
              "Kestrix Test App");
    open(s("General"));
    EXPECT_TRUE(kestest::pumpUntil(
        [] {
            return kestest::runTool(s("xdotool"), {s("getactivewindow"), s("getwindowname")}).trimmed() ==
                   "Kestrix";
        },
        5000));
}

TEST_F(KesPrefsWindowDesktop, TheActionsPaneHeightSurvivesARestart)
{
    startKestrix();
    const QRectF actions = open(s("Actions"));
    ASSERT_EQ(actions.height(), 400);
    const QByteArray id =
        kestest::runTool(s("xdotool"), {s("search"), s("--onlyvisible"), s("--name"), s("^Kestrix$")})
            .trimmed()
            .split('\n')
            .value(0);
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(kestest::xdotool(
        {s("windowsize"), QString::fromLatin1(id), QString::number(int(actions.width())), s("523")}));
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().height() == 523; }, 5000))
        << kestest::settingsWindowFrame().height();
    kestest::pressKey(s("ctrl+w"));
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().isEmpty(); }, 5000));

    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        startKestrix();
        // The window always starts on General, then the Actions pane has the height it had.
        const QRectF general = open(QString());
        EXPECT_LT(general.height(), 400);
        const QRectF again = pressUntilHeightChanges(s("ctrl+2"), general.height());
        EXPECT_EQ(again.height(), 523);
        kestest::pressKey(s("ctrl+w"));
        ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().isEmpty(); }, 5000));
    }
}

TEST_F(KesPrefsWindowDesktop, TheTrayMenusSettingsOpensTheWindow)
{
    // A tray host for the program's icon: a small panel in the top left corner.
    QProcess trayer;
    trayer.start(s("trayer"),
                 {s("--edge"), s("top"), s("--align"), s("left"), s("--widthtype"), s("pixel"), s("--width"),
                  s("120"), s("--heighttype"), s("pixel"), s("--height"), s("24")});
    ASSERT_TRUE(trayer.waitForStarted()) << "install trayer (scripts/setup.sh)";
    kestest::pumpFor(1500);
    startKestrix();
    // The icon sits at the panel's start; its menu opens on a right click, and the keys walk it as a user
    // would: "Appear automatically", then "Settings…".
    kestest::moveTo(QPointF(12, 12));
    kestest::pumpFor(300);
    ASSERT_TRUE(kestest::xdotool({s("click"), s("3")}));
    kestest::pumpFor(800);
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("prefs-tray-menu")).toStdString() << std::endl;
    for (const char *name : {"Down", "Down", "Return"}) {
        kestest::xdotool({s("key"), s(name)});
        kestest::pumpFor(150);
    }
    ASSERT_TRUE(kestest::pumpUntil([] { return !kestest::settingsWindowFrame().isEmpty(); }, 5000));
    // The settings window itself, with its toolbar, not an alert in its place.
    EXPECT_GE(kestest::settingsWindowFrame().width(), 440);
    EXPECT_TRUE(kestest::findInApp(
        qint32(m_kestrix->pid()),
        [](const XVUIElementRef &e) {
            return e->role() != s("AXWindow") && accessibleName(e) == s("General");
        },
        5000));
    trayer.terminate();
    trayer.waitForFinished(5000);
}

class KesPrefsWindowLook : public KesPrefsWindowDesktop, public ::testing::WithParamInterface<int> {};

// The window's background at a point of its panel below the toolbar.
QColor panelBackground(const QImage &shot)
{
    return shot.pixelColor(4, shot.height() - 4);
}

TEST_P(KesPrefsWindowLook, EveryPaneIsLightOrDarkAsTheDesktopPrefers)
{
    const int scale = GetParam();
    const QString suffix = QString::number(scale) + s("x");
    startKestrix({{s("QT_SCALE_FACTOR"), QString::number(scale)}});
    const QStringList panes{s("General"), s("Actions"), s("App")};
    for (const QString &pane : panes) {
        open(pane);
        const QImage shot = shootWindow(s("prefs-") + pane.toLower() + s("-light-") + suffix);
        EXPECT_GT(panelBackground(shot).lightness(), 180) << pane.toStdString();
    }

    // The desktop turns dark while the window is open and the toolkit's palette stays light: the window
    // turns dark with it.
    ASSERT_TRUE(m_portal.setScheme(1));
    EXPECT_TRUE(kestest::pumpUntil([] { return panelBackground(grabClientArea()).lightness() < 80; }, 5000))
        << "the open window did not follow the desktop to dark";
    for (const QString &pane : panes) {
        open(pane);
        const QImage shot = shootWindow(s("prefs-") + pane.toLower() + s("-dark-") + suffix);
        EXPECT_LT(panelBackground(shot).lightness(), 80) << pane.toStdString();
        // No light control in dark: hardly any pixel is near white.
        int light = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                light += shot.pixelColor(x, y).lightness() > 235 ? 1 : 0;
        EXPECT_LT(light, shot.width() * shot.height() / 50) << pane.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, KesPrefsWindowLook, ::testing::Values(1, 2));

} // namespace
