// The General pane in the running program: the built Kestrix with a fresh home, its settings opened on
// the session bus, the shortcut recorder found and clicked through AT-SPI and keys pressed through XTest.
// A shortcut recorded there summons the bar over the test application at once, also when another
// program (here this test) or Kestrix itself holds the combination while it is recorded.

#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString nameOf(const XVUIElementRef &element)
{
    const QString title = element->title();
    return title.isEmpty() ? element->stringAttributeWithName(s("AXDescription")) : title;
}

// Another program's grab of a combination on the root window, for as long as it lives.
class RootGrab {
public:
    RootGrab(xcb_keycode_t keycode, uint16_t modifiers) : m_keycode(keycode), m_modifiers(modifiers)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, m_modifiers, m_keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        m_grabbed = !error;
        free(error);
    }
    ~RootGrab()
    {
        xcb_ungrab_key(m_connection, m_keycode, m_root, m_modifiers);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }
    bool isGrabbed() const { return m_grabbed; }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode;
    uint16_t m_modifiers;
    bool m_grabbed = false;
};

class KesPrefsGeneralPaneDesktop : public ::testing::Test {
protected:
    std::unique_ptr<kestest::KestrixProcess> m_kestrix;

    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable());
        kestest::KestrixProcess::Options options;
        options.home = kestest::makeTempDir();
        m_kestrix = std::make_unique<kestest::KestrixProcess>(options);
        ASSERT_TRUE(m_kestrix->start());
        ASSERT_TRUE(m_kestrix->waitUntilReady()) << m_kestrix->output().toStdString();
    }
    void TearDown() override
    {
        if (m_kestrix)
            m_kestrix->stop();
    }
    qint32 pid() const { return qint32(m_kestrix->pid()); }

    void openGeneral()
    {
        ASSERT_TRUE(kestest::showSettings(s("General")));
        ASSERT_TRUE(kestest::pumpUntil([] { return !kestest::settingsWindowFrame().isEmpty(); }, 5000));
        kestest::pumpFor(300);
    }
    void closeSettings()
    {
        kestest::pressKey(s("ctrl+w"));
        ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().isEmpty(); }, 5000));
    }
    XVUIElementRef recorder()
    {
        return kestest::findInApp(
            pid(),
            [](const XVUIElementRef &e) {
                return e->role() == s("AXButton") && e->title() == s("Keyboard shortcut");
            },
            5000);
    }
    /// Clicks the recorder and plays the combination; returns what the recorder then shows.
    QString record(const QString &combination)
    {
        const XVUIElementRef element = recorder();
        if (!element)
            return s("(no recorder)");
        kestest::clickElement(element);
        kestest::pumpUntil(
            [&] { return element->stringAttributeWithName(s("AXDescription")).startsWith(s("Type")); }, 3000);
        kestest::pressKey(combination);
        QString shown;
        kestest::pumpUntil(
            [&] {
                shown = element->stringAttributeWithName(s("AXDescription"));
                return !shown.startsWith(s("Type"));
            },
            3000);
        return shown;
    }
    bool hasText(const QString &prefix)
    {
        return bool(kestest::findInApp(
            pid(),
            [&](const XVUIElementRef &e) {
                return e->role() == s("AXStaticText") && nameOf(e).startsWith(prefix);
            },
            3000));
    }
    /// Presses the combination over the selected text of the test application; true when the bar shows.
    bool summons(const QString &combination, int waitMs = 4000, QRectF *barFrame = nullptr)
    {
        kestest::TestApp app(kestest::TestApp::Options::selectedText(s("summoned words")));
        if (!app.isReady())
            return false;
        kestest::pumpFor(300);
        kestest::pressKey(combination);
        const bool shown = kestest::pumpUntil([] { return !kestest::popupWindowFrame().isEmpty(); }, waitMs);
        if (shown && barFrame)
            *barFrame = kestest::popupWindowFrame();
        if (shown) {
            std::cerr << "screenshot: " << kestest::saveScreenshot(s("general-summoned")).toStdString()
                      << std::endl;
            kestest::pressKey(s("Escape"));
            kestest::pumpUntil([] { return kestest::popupWindowFrame().isEmpty(); }, 3000);
        }
        return shown;
    }
};

TEST_F(KesPrefsGeneralPaneDesktop, AShortcutRecordedInTheGeneralPaneSummonsAtOnce)
{
    openGeneral();
    // The keyboard walks every control of the pane.
    QStringList reached;
    for (int press = 0; press < 8; ++press) {
        kestest::pressKey(s("Tab"));
        kestest::pumpFor(150);
        const XVUIElementRef focused = kestest::findInApp(
            pid(),
            [](const XVUIElementRef &e) {
                return e->focused() && e->role() != s("AXApplication") && e->role() != s("AXWindow") &&
                       e->role() != s("AXGroup");
            },
            1000);
        if (focused)
            reached.append(nameOf(focused));
    }
    for (const char *name : {"Appear automatically", "Keyboard shortcut"})
        EXPECT_TRUE(reached.contains(s(name))) << name << " not in " << reached.join(s(", ")).toStdString();

    // A combination this test holds reaches the recorder all the same, and the pane says it cannot work.
    {
        // G on a pc105 keymap, with Ctrl and Alt (Mod1).
        RootGrab other(42, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        ASSERT_TRUE(other.isGrabbed());
        EXPECT_EQ(record(s("ctrl+alt+g")), s("Ctrl+Alt+G"));
        EXPECT_TRUE(hasText(s("Another program uses this shortcut")));
        std::cerr << "screenshot: " << kestest::saveScreenshot(s("general-refused-shortcut")).toStdString()
                  << std::endl;
    }

    EXPECT_EQ(record(s("ctrl+alt+k")), s("Ctrl+Alt+K"));
    EXPECT_TRUE(hasText(s("Use the keyboard shortcut")));
    closeSettings();
    EXPECT_TRUE(summons(s("ctrl+alt+k"))) << m_kestrix->output().toStdString();

    // While Kestrix holds Ctrl+Alt+K, the recorder gets it too (and no bar shows), then a bare F6 replaces
    // it at once.
    openGeneral();
    EXPECT_EQ(record(s("ctrl+alt+k")), s("Ctrl+Alt+K"));
    EXPECT_TRUE(kestest::popupWindowFrame().isEmpty());
    EXPECT_EQ(record(s("F6")), s("F6"));
    closeSettings();
    EXPECT_FALSE(summons(s("ctrl+alt+k"), 1500));
    EXPECT_TRUE(summons(s("F6")));
}

TEST_F(KesPrefsGeneralPaneDesktop, ThePositionChosenInTheAppearanceBoxMovesTheNextBar)
{
    openGeneral();
    EXPECT_EQ(record(s("F7")), s("F7"));
    closeSettings();
    QRectF above;
    ASSERT_TRUE(summons(s("F7"), 4000, &above));

    openGeneral();
    const XVUIElementRef position = kestest::findInApp(
        pid(),
        [](const XVUIElementRef &e) {
            // A combo box is named by its current entry.
            return e->role() == s("AXComboBox") && nameOf(e) == s("Above Text");
        },
        5000);
    ASSERT_TRUE(position);
    // A click opens the list; Down and Return choose the next entry.
    kestest::clickElement(position);
    kestest::pumpFor(400);
    kestest::pressKey(s("Down"));
    kestest::pumpFor(150);
    kestest::pressKey(s("Return"));
    kestest::pumpFor(400);
    std::cerr << "screenshot: " << kestest::saveScreenshot(s("general-below-text")).toStdString()
              << std::endl;
    closeSettings();
    QRectF below;
    ASSERT_TRUE(summons(s("F7"), 4000, &below));
    // The same selection, the bar now under it.
    EXPECT_GT(below.top(), above.bottom()) << "above " << above.top() << ", below " << below.top();
}

} // namespace
