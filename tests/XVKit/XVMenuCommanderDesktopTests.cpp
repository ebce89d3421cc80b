#include "XVKit/XVMenuCommander.h"

#include "XVKit/XVKeyCombo.h"
#include "TestDesktop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr double kLookupTimeout = 10; // guards against a hang only
constexpr quint64 kCommandFlag = 1048576;

TEST(XVMenuCommanderDesktop, PressingCopyPutsTheSelectionOnTheClipboard)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    ASSERT_TRUE(kestest::xclipWrite("before"));
    kestest::TestApp::Options options;
    options.line = QStringLiteral("copied through the menu");
    options.focus = QStringLiteral("line");
    options.selectAll = true;
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());

    XVUIElementRef focused;
    ASSERT_TRUE(kestest::pumpUntil(
        [&] {
            focused = XVUIElement::focusedElementForProcessIdentifier(static_cast<qint32>(app.pid()),
                                                                      kLookupTimeout);
            return focused != nullptr;
        },
        10000));
    EXPECT_EQ(focused->role(), QStringLiteral("AXTextField"));

    // Found by its shortcut, as the configuration names copy, never by its title.
    const XVKeyCombo copyCombo(QStringLiteral("C"), std::nullopt, kCommandFlag);
    XVUIElementRef copyItem;
    focused->menuBar()->enumerateDescendentsToDepth(
        4, [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *stop) {
            if (e->role() != QStringLiteral("AXMenuItem") || !e->menuCmdModifiers().isValid())
                return;
            auto combo = XVKeyCombo::withMenuModifiers(
                e->menuCmdCharacter().isNull() ? std::nullopt : std::optional<QString>(e->menuCmdCharacter()),
                std::nullopt, e->menuCmdModifiers().toInt());
            if (combo->isEqual(copyCombo)) {
                copyItem = e;
                *stop = true;
            }
        });
    ASSERT_TRUE(copyItem);

    XVMenuCommander commander;
    commander.setElement(copyItem, XVCommandCopy);
    ASSERT_TRUE(commander.menuActionForCommand(XVCommandCopy));
    EXPECT_TRUE(commander.menuActionForCommand(XVCommandCopy)->enabled());
    commander.performCommand(XVCommandCopy);
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == "copied through the menu"; }, 10000))
        << kestest::xclipRead().constData();
}

} // namespace
