// Posted shortcuts under other keyboard layouts, as the user's own keyboard would send them: a declared
// "Key Combo" action's "cmd a" selects all in the GTK test application under a lone Cyrillic layout, under
// US and Cyrillic with the Cyrillic group locked, under German (Y and Z swapped) and French (A and Q
// swapped), where a "z" then types z. The layout changes while the program runs, and nobody refreshes the
// key converter by hand: it follows the change itself. The layout is set back to US after every test.

#include "Kes/actions/services/KesKeyComboService.h"
#include "Kes/actions/services/ServiceKindFixture.h"

#include "Platform/keyboard/Keyboard.h"
#include "XVKit/XVKeyConverter.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <xcb/xcb.h>
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Sets a keymap for as long as it lives (with the group given locked), and US again after.
class ScopedLayout {
public:
    explicit ScopedLayout(const QStringList &setxkbmapArguments, int lockedGroup = 0)
    {
        int status = -1;
        kestest::runTool(s("setxkbmap"), QStringList{s("-option"), QString()} + setxkbmapArguments, &status);
        m_ok = status == 0;
        if (m_ok && lockedGroup > 0)
            m_ok = lockGroup(lockedGroup);
    }
    ~ScopedLayout() { kestest::runTool(s("setxkbmap"), {s("-option"), QString(), s("us")}); }
    bool ok() const { return m_ok; }

    /// The group the server has locked now (0 the first).
    static int lockedGroupNow()
    {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        int group = -1;
        if (setUp(connection)) {
            if (xcb_xkb_get_state_reply_t *state = xcb_xkb_get_state_reply(
                    connection, xcb_xkb_get_state(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr)) {
                group = state->lockedGroup;
                free(state);
            }
        }
        xcb_disconnect(connection);
        return group;
    }

private:
    static bool setUp(xcb_connection_t *connection)
    {
        if (xcb_connection_has_error(connection))
            return false;
        xcb_xkb_use_extension_reply_t *reply =
            xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
        const bool supported = reply && reply->supported;
        free(reply);
        return supported;
    }

    // What a group switch key does: XkbLockGroup.
    static bool lockGroup(int group)
    {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        bool ok = setUp(connection);
        if (ok) {
            xcb_generic_error_t *error = xcb_request_check(
                connection, xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                                                             uint8_t(group), 0, 0, 0));
            ok = !error;
            free(error);
        }
        xcb_disconnect(connection);
        return ok && lockedGroupNow() == group;
    }

    bool m_ok = false;
};

struct LayoutCase {
    const char *name;
    QStringList setxkbmap;
    int lockedGroup;
    QString combos;   // the action's key combos, JSON
    QString expected; // the text afterwards
    int keysTypingA;  // keys of the keymap whose first symbols are a and A
};

void PrintTo(const LayoutCase &layoutCase, std::ostream *os)
{
    *os << layoutCase.name;
}

class KesKeyPresserLayoutDesktop : public servicetest::ServiceKindFixture,
                                   public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override
    {
        ServiceKindFixture::SetUp();
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        kestest::runTool(s("setxkbmap"), {s("-option"), QString(), s("us")});
        platform::Keyboard::setShared(nullptr);
        XVKeyConverter::resetForTesting();
        // As the program does at start-up: from here on, the converter follows the keyboard alone.
        XVKeyConverter::followLayoutChanges();
    }
    void TearDown() override
    {
        platform::Keyboard::shared()->setLayoutChangeHandler(nullptr);
        ServiceKindFixture::TearDown();
    }
};

TEST_P(KesKeyPresserLayoutDesktop, ACmdAKeyComboSelectsAllUnderTheLayout)
{
    const LayoutCase &layoutCase = GetParam();
    kestest::TestApp::Options options;
    options.toolkit = s("gtk");
    options.text = s("alpha beta gamma");
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());

    ScopedLayout layout(layoutCase.setxkbmap, layoutCase.lockedGroup);
    ASSERT_TRUE(layout.ok());
    const QString before = XVKeyConverter::currentKeyConverter()->inputSourceId();
    // The change reaches the converter through the event loop, without a refresh.
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return XVKeyConverter::currentKeyConverter()->inputSourceId() != s("xkb:us"); }, 3000))
        << "still " << before.toStdString();

    KesErrorPtr error;
    const auto made = declared(QStringLiteral(R"({"Name": "Keys", "Identifier": "com.example.keys",
                                   "Actions": [{"Title": "All", "Key Combos": %1}]})")
                                   .arg(layoutCase.combos)
                                   .toUtf8(),
                               {}, &error);
    ASSERT_TRUE(made) << text(error);
    const KesExecutionResultPtr result =
        perform(firstService(made), KesEvent::mockEventWithSelectedText("x", "com.example.app"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status(), KesExecutionStatusSuccess) << describe(result).toStdString();
    const QString line = s("text ") + layoutCase.expected;
    EXPECT_TRUE(kestest::pumpUntil([&] { return app.lines().contains(line); }, 5000))
        << "last " << app.lastText().toStdString();
    EXPECT_EQ(app.lastText(), layoutCase.expected);
    EXPECT_EQ(ScopedLayout::lockedGroupNow(), layoutCase.lockedGroup) << "the active layout stays";
    // Nothing of a spare key is left bound: the keymap is the layout's own again.
    EXPECT_EQ(QString::fromUtf8(kestest::runTool(s("xmodmap"), {s("-pke")})).count(s(" = a A")),
              layoutCase.keysTypingA);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KesKeyPresserLayoutDesktop,
    ::testing::Values(
        // Select all, then delete what is selected: the text is empty only if all of it was selected.
        LayoutCase{"ru", {s("ru")}, 0, s(R"(["cmd a", "delete"])"), QString(), 0},
        LayoutCase{
            "us_ru_second_group", {s("-layout"), s("us,ru")}, 1, s(R"(["cmd a", "delete"])"), QString(), 1},
        // A selection replaced by a typed z: the key labelled Z on German (the US Y position) and on
        // French (the US W position).
        LayoutCase{"de", {s("de")}, 0, s(R"(["cmd a", "z"])"), s("z"), 1},
        LayoutCase{"fr", {s("fr")}, 0, s(R"(["cmd a", "z"])"), s("z"), 1}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

} // namespace
