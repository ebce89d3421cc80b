// The popup controller on a real X11 screen over the test application, with the real input monitor and
// session bus: a click in another window dismisses the popup at once, so does a PopupWillAppear signal
// sent by another process (our own does not), typing in the editor and three wheel clicks over it; keys
// that a stay-visible action posts itself keep the popup, and those an action posts in keyboard mode reach
// the editor rather than the popup's keyboard grab.

#include "PopupLookFixture.h"

#include "Kes/popup/KesPopupController.h"
#include "Kes/popup/KesPopupScreens.h"
#include "Kes/popup/KesPopupWindow.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "Kes/popup/KesPopupWindowButtonRow.h"
#include "Platform/compositor/linux/X11Compositor.h"
#include "Platform/inputmonitor/InputMonitor.h"
#include "XVKit/XVKeyPosting.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

using popuptest::PopupLookTest;

class KesPopupControllerDesktopTest : public PopupLookTest {
protected:
    std::unique_ptr<kestest::TestApp> m_app;
    std::shared_ptr<KesPopupController> m_controller;
    QList<QPointer<KesPopupWindowButton>> m_buttons;

    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop());
        PopupLookTest::SetUp();
        platform::Compositor::setShared(std::make_shared<platform::X11Compositor>());
        kestest::TestApp::Options options;
        options.text = QStringLiteral("Some text");
        m_app = std::make_unique<kestest::TestApp>(options);
        ASSERT_TRUE(m_app->isReady());
        // The pointer over the editor, well inside its window.
        ASSERT_TRUE(
            kestest::xdotool({"mousemove", "--window", QString::number(m_app->windowId()), "120", "80"}));
        m_controller = KesPopupController::create();
    }

    void TearDown() override
    {
        if (m_controller)
            m_controller->cancelPopupQuickly();
        m_controller.reset();
        for (const QPointer<KesPopupWindowButton> &button : std::as_const(m_buttons))
            delete button.data();
        m_app.reset();
        platform::InputMonitor::setSelfKeyClassifier(nullptr);
        PopupLookTest::TearDown();
    }

    /// A bar below the pointer (which stays over the editor, outside the bar but inside its box).
    void showBar(std::function<void()> stayBlock = {}, bool keyboardMode = false,
                 std::function<void()> copyBlock = {})
    {
        KesPopupWindowButton *copy =
            m_controller->newButtonWithTitle("Copy", nullptr, true, std::move(copyBlock));
        KesPopupWindowButton *stay =
            m_controller->newButtonWithTitle("Stay", nullptr, false, std::move(stayBlock));
        for (KesPopupWindowButton *button : {copy, stay}) {
            button->setPresentationMode(KesPopupWindowButton::ModeText);
            m_buttons.append(button);
        }
        m_controller->doPopupWithButtonRows(
            {KesPopupWindowButtonRow::buttonRowWithButtons({copy, stay}, QRectF())},
            KesPopupScreens::pointerLocation(), KesPopupWindow::PointerSideBelow, keyboardMode, nullptr);
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_controller->popupWindow()->isVisible(); }));
        // The monitor is listening and our own announcement came back without effect.
        kestest::pumpFor(300);
        ASSERT_FALSE(m_controller->cancelled());
        ASSERT_FALSE(m_controller->isMouseActiveInPopup());
    }
    bool dismissed(int timeoutMs = 3000)
    {
        return kestest::pumpUntil([&] { return m_controller->cancelled(); }, timeoutMs);
    }
};

TEST_F(KesPopupControllerDesktopTest, AClickInAnotherWindowDismissesAtOnce)
{
    showBar();
    ASSERT_TRUE(kestest::xdotool({"click", "1"}));
    EXPECT_TRUE(dismissed(1000));
    EXPECT_FALSE(m_controller->popupWindow()->isVisible());
}

TEST_F(KesPopupControllerDesktopTest, APopupWillAppearSignalFromAnotherProcessDismisses)
{
    showBar();
    int exitCode = -1;
    kestest::runTool(QStringLiteral("dbus-send"),
                     {"--session", "--type=signal", "/com/harrowind/common",
                      "com.harrowind.common.PopupWillAppear", "string:org.example.other"},
                     &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_TRUE(dismissed());
}

TEST_F(KesPopupControllerDesktopTest, TypingInTheEditorDismissesButKeysAStayingActionPostsDoNot)
{
    showBar([] { XVPostKeyPressAtTap(0 /* a */, 0, platform::KeyTapHid); });
    KesPopupWindowButton *stay = m_buttons[1];
    stay->performPrimaryAction();
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_app->lastText().contains(QLatin1Char('a')); }, 3000));
    kestest::pumpFor(300);
    EXPECT_FALSE(m_controller->cancelled());

    ASSERT_TRUE(kestest::xdotool({"key", "x"}));
    EXPECT_TRUE(dismissed());
}

TEST_F(KesPopupControllerDesktopTest, KeysAPressedActionPostsInKeyboardModeReachTheEditorNotOurGrab)
{
    // The action's keys go out at once on the main thread, as a key-combination action's would.
    showBar({}, true, [] { XVPostKeyPressAtTap(0 /* a */, 0, platform::KeyTapHid); });
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_controller->popupWindow()->grabsKeyboard(); }));
    ASSERT_EQ(m_controller->activeButton(), m_buttons[0]);
    m_controller->handleKey(KesPopupController::KeyCodeReturn, false);
    EXPECT_TRUE(m_controller->cancelled());
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_app->lastText().contains(QLatin1Char('a')); }, 3000))
        << m_app->lastText().toStdString();
}

TEST_F(KesPopupControllerDesktopTest, ThreeWheelClicksOverTheEditorDismiss)
{
    showBar();
    ASSERT_TRUE(kestest::xdotool({"click", "--repeat", "2", "--delay", "30", "5"}));
    kestest::pumpFor(300);
    EXPECT_FALSE(m_controller->cancelled());
    EXPECT_NEAR(m_controller->scrollDistance(), 2, 1e-9);
    ASSERT_TRUE(kestest::xdotool({"click", "5"}));
    EXPECT_TRUE(dismissed());
}

} // namespace
