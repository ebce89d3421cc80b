// The popup window on a real X11 screen over the test application: it appears above the application's
// window beside the pointer without taking focus, typing still reaches the editor in mouse mode, keyboard
// mode takes keys through a grab (the active window unchanged), and without a compositor a fade-out hides
// the window when it ends. At a scale factor of 2 on a screen split into two monitors (xrandr
// --setmonitor), a bar near the second monitor's corner lies wholly inside that monitor, beside the
// pointer: that part runs in a child process of this binary started with QT_SCALE_FACTOR=2.

#include "PopupRowsFixture.h"

#include "Kes/popup/KesPopupScreens.h"
#include "Platform/compositor/linux/X11Compositor.h"
#include "Platform/workspace/Workspace.h"
#include "XVKit/XVAdditions.h"
#include "XVKit/XVGeometry.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

namespace {

using popuptest::PopupRowsTest;
using Row = KesPopupWindowButtonRow;

const char *const kScaledChildVariable = "KES_POPUP_SCALED_CHILD";

class KesPopupWindowDesktopTest : public PopupRowsTest {
protected:
    std::unique_ptr<kestest::TestApp> m_app;

    void SetUp() override
    {
        // The scaled part runs only in the child process that the parent test starts.
        const bool childTest = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) ==
                               "ScaledChildKeepsTheBarOnTheSecondMonitor";
        if (childTest != qEnvironmentVariableIsSet(kScaledChildVariable))
            GTEST_SKIP() << "the scaled part runs in the child process of TwoScaledMonitors";
        PopupRowsTest::SetUp();
        // The real screen and the real (absent) compositor.
        platform::Compositor::setShared(std::make_shared<platform::X11Compositor>());
        m_window = std::make_unique<KesPopupWindow>();
        m_window->setPopupWindowDelegate(m_windowDelegate);
        kestest::TestApp::Options options;
        options.text = QString();
        m_app = std::make_unique<kestest::TestApp>(options);
    }

    void TearDown() override
    {
        if (!m_window)
            return;
        m_app.reset();
        PopupRowsTest::TearDown();
    }

    static quint64 activeWindow()
    {
        return kestest::runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
            .trimmed()
            .toULongLong();
    }

    // Front to back on screen: where the window is, or -1.
    static qsizetype stackIndex(quint64 window)
    {
        const auto windows = platform::Workspace::shared()->onScreenWindows();
        for (qsizetype i = 0; i < windows.size(); ++i) {
            if (windows[i].windowNumber == window)
                return i;
        }
        return -1;
    }

    void showBarAtPointer()
    {
        ASSERT_TRUE(
            kestest::xdotool({QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("400")}));
        ASSERT_TRUE(kestest::pumpUntil([] { return KesPopupScreens::pointerLocation().x() == 500; }));
        m_window->resetRowStackLayout();
        m_window->preparePopupWithButtonRows(
            {Row::buttonRowWithButtons(buttons({"Copy", "Paste", "Search"}), "root", QRectF(), 0, true)},
            KesPopupScreens::pointerLocation(), 1);
        m_window->showPopup();
        ASSERT_TRUE(kestest::pumpUntil(
            [&] { return m_window->windowHandle()->isExposed() && stackIndex(m_window->winId()) >= 0; }));
    }
};

TEST_F(KesPopupWindowDesktopTest, AppearsAboveTheApplicationWithoutTakingFocus)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    ASSERT_TRUE(m_app->isReady());
    ASSERT_EQ(activeWindow(), m_app->windowId());
    showBarAtPointer();

    const qsizetype popup = stackIndex(m_window->winId());
    const qsizetype app = stackIndex(m_app->windowId());
    ASSERT_GE(app, 0);
    EXPECT_LT(popup, app) << "in front of the application's window";
    const QRect bounds = platform::Workspace::shared()->onScreenWindows().at(popup).bounds;
    EXPECT_EQ(bounds.top(), 415) << "below the pointer, pointerDistance away (origin rounded in y-up points)";
    EXPECT_LT(bounds.left(), 500);
    EXPECT_GT(bounds.right(), 500);
    EXPECT_EQ(activeWindow(), m_app->windowId()) << "the active window is unchanged";

    // Mouse mode: the keyboard still belongs to the editor.
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("type"), QStringLiteral("abc")}));
    EXPECT_FALSE(m_app->waitForLine(QStringLiteral("text abc")).isEmpty());
    EXPECT_EQ(m_windowDelegate->keyDowns, 0);

    // No compositor here: the fade-out ends with the window gone, not left on screen for 2 s.
    m_window->hidePopupQuickly(false);
    EXPECT_TRUE(m_window->transparentForInput());
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_window->isVisible(); }, 1000));
    EXPECT_TRUE(kestest::pumpUntil([&] { return stackIndex(m_window->winId()) < 0; }, 1000));
}

TEST_F(KesPopupWindowDesktopTest, WhileItFadesOutUnderACompositorClicksGoThrough)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    ASSERT_TRUE(m_app->isReady());
    QProcess manager;
    manager.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(manager.waitForStarted(5000));
    const auto stopManager = qScopeGuard([&] {
        manager.terminate();
        if (!manager.waitForFinished(2000))
            manager.kill();
        manager.waitForFinished(2000);
    });
    ASSERT_TRUE(kestest::pumpUntil([] { return platform::Compositor::shared()->isRunning(); }));
    showBarAtPointer();
    KesPopupWindowButton *first = m_window->visibleArrangedRows().first()->layout->buttons().first();
    const QPoint target = first->mapToGlobal(first->rect().center());
    const auto click = [&] {
        return kestest::xdotool({QStringLiteral("mousemove"), QString::number(target.x()),
                                 QString::number(target.y()), QStringLiteral("click"), QStringLiteral("1")});
    };
    ASSERT_TRUE(click());
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_buttonDelegate->presses == 1; }))
        << "shown, it takes the click";

    // Faded out it stays mapped for a while under the compositor, but the click is not its own.
    m_window->hidePopupQuickly(false);
    ASSERT_TRUE(kestest::pumpUntil([&] { return XVAdditions::alphaValue(m_window.get()) == 0.0; }));
    ASSERT_GE(stackIndex(m_window->winId()), 0) << "still mapped";
    ASSERT_TRUE(click());
    kestest::pumpFor(300);
    EXPECT_EQ(m_buttonDelegate->presses, 1);
    EXPECT_EQ(m_windowDelegate->transparentClicks, 0);
}

TEST_F(KesPopupWindowDesktopTest, KeyboardModeTakesKeysThroughAGrab)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    ASSERT_TRUE(m_app->isReady());
    m_window->setKeyboardMode(true);
    showBarAtPointer();
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_window->grabsKeyboard(); }, 1000));
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_windowDelegate->keyDowns >= 1; }, 2000));
    EXPECT_EQ(m_windowDelegate->resignedKey, 0);
    EXPECT_EQ(activeWindow(), m_app->windowId()) << "grabbing is not activating";

    // Hidden, the grab goes and typing reaches the editor again.
    m_window->hidePopupQuickly(true);
    EXPECT_FALSE(m_window->grabsKeyboard());
    ASSERT_TRUE(kestest::xdotool({QStringLiteral("type"), QStringLiteral("xy")}));
    EXPECT_FALSE(m_app->waitForLine(QStringLiteral("text xy")).isEmpty());
}

TEST_F(KesPopupWindowDesktopTest, ScaledChildKeepsTheBarOnTheSecondMonitor)
{
    ASSERT_TRUE(m_app->isReady());
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "Qt sees both monitors";
    ASSERT_DOUBLE_EQ(screens[1]->devicePixelRatio(), 2);
    // Near the second monitor's bottom right corner, in the X server's pixels.
    ASSERT_TRUE(
        kestest::xdotool({QStringLiteral("mousemove"), QStringLiteral("1590"), QStringLiteral("990")}));
    ASSERT_TRUE(kestest::pumpUntil([] { return QCursor::pos().x() > 1100; }));
    const QPointF pointer = KesPopupScreens::pointerLocation();
    // The physical pixels of XVGeometry and of selection bounds come to the same points.
    EXPECT_EQ(KesPopupScreens::pointFromPhysical(XVCurrentMouseLocation()), pointer);
    EXPECT_EQ(pointer, QPointF(1195, 5));
    EXPECT_EQ(KesPopupScreens::rectFromFlippedPhysical(QRectF(1000, 100, 200, 50)),
              QRectF(900, 425, 100, 25));
    m_window->preparePopupWithButtonRows(
        {Row::buttonRowWithButtons(buttons({"Copy", "Paste", "Search"}), "root", QRectF(), 0, true)}, pointer,
        KesPopupWindow::PointerSideAbove);
    m_window->showPopup();
    ASSERT_TRUE(kestest::pumpUntil([&] { return stackIndex(m_window->winId()) >= 0; }));

    // In points: inside the second monitor's available area, its bottom edge pointerDistance above the
    // pointer.
    const QRectF frame = m_window->popupFrame();
    const QRectF area = KesPopupScreens::fromGlobal(QRectF(screens[1]->availableGeometry()));
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width();
    EXPECT_DOUBLE_EQ(frame.y(), std::round(pointer.y() + KesPopupConfig::pointerDistance()));
    // In the server's pixels: on the right half of the screen, above the pointer.
    const QRect bounds =
        platform::Workspace::shared()->onScreenWindows().at(stackIndex(m_window->winId())).bounds;
    EXPECT_GE(bounds.left(), 800);
    EXPECT_LE(bounds.right(), 1599);
    EXPECT_LT(bounds.bottom(), 990);
    EXPECT_GT(bounds.bottom(), 990 - 2 * 2 * KesPopupConfig::pointerDistance());
    EXPECT_EQ(bounds.height(), int(2 * KesPopupConfig::barHeight()));

    ASSERT_TRUE(kestest::xdotool({QStringLiteral("type"), QStringLiteral("abc")}));
    EXPECT_FALSE(m_app->waitForLine(QStringLiteral("text abc")).isEmpty()) << "typing reaches the editor";
}

// Splits the screen into two monitors for as long as it lives.
class TwoMonitors {
public:
    TwoMonitors()
    {
        // The output goes with the left monitor, so that the server adds no monitor of its own for it.
        const QString query =
            QString::fromUtf8(kestest::runTool(QStringLiteral("xrandr"), {QStringLiteral("-q")}));
        QString output = QStringLiteral("none");
        for (const QString &line : query.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral(" connected")))
                output = line.section(QLatin1Char(' '), 0, 0);
        }
        int left = -1;
        int right = -1;
        kestest::runTool(QStringLiteral("xrandr"),
                         {QStringLiteral("--setmonitor"), QStringLiteral("kes-left"),
                          QStringLiteral("800/200x1000/250+0+0"), output},
                         &left);
        kestest::runTool(QStringLiteral("xrandr"),
                         {QStringLiteral("--setmonitor"), QStringLiteral("kes-right"),
                          QStringLiteral("800/200x1000/250+800+0"), QStringLiteral("none")},
                         &right);
        m_ok = left == 0 && right == 0;
    }
    ~TwoMonitors()
    {
        for (const char *name : {"kes-left", "kes-right"})
            kestest::runTool(QStringLiteral("xrandr"),
                             {QStringLiteral("--delmonitor"), QString::fromLatin1(name)});
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

TEST(KesPopupWindowScaledDesktop, TwoScaledMonitors)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    if (qEnvironmentVariableIsSet(kScaledChildVariable))
        GTEST_SKIP() << "the parent's part";
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.ok()) << "xrandr --setmonitor";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kScaledChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral(
                    "--gtest_filter=KesPopupWindowDesktopTest.ScaledChildKeepsTheBarOnTheSecondMonitor")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString log = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[  PASSED  ] 1 test"))) << log.toStdString();
}

} // namespace
