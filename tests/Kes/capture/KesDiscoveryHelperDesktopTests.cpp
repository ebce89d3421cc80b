/*
 * Drives KesDiscoveryHelper and XVMenuCommander against a running test application instead of a
 * fake tree. The helper finds Copy and Paste by shortcut, and the commander then presses the Copy
 * element it was given. The clipboard ties the two halves together: it starts with one text and
 * must end with the one selected in the application.
 */
#include "Kes/capture/KesDiscoveryHelper.h"

#include "XVKit/XVCommander.h"
#include "XVKit/XVMenuCommander.h"
#include "TestDesktop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr quint64 kCommandFlag = 1048576;

// The test application's Edit menu is the second one, as the helper expects on Linux; its items are
// found by the shortcuts the configuration names, then pressed through the menu commander.
TEST(KesDiscoveryHelperDesktop, FindsAndPressesTheTestApplicationsCopyItem)
{
    ASSERT_TRUE(kestest::inTestDesktop());
    // Seeds a different text, so the last check cannot pass on what the clipboard already held.
    ASSERT_TRUE(kestest::xclipWrite("before"));
    kestest::TestApp::Options options;
    options.text = QStringLiteral("found by its shortcut");
    options.selectAll = true;
    kestest::TestApp app(options);
    ASSERT_TRUE(app.isReady());

    KesDiscoveryHelper::Seams seams;
    seams.observe = false;
    seams.keyComboForCommand = [](const QString &command) -> XVKeyComboPtr {
        const QString key = command == XVCommandCut    ? QStringLiteral("X")
                            : command == XVCommandCopy ? QStringLiteral("C")
                                                       : QStringLiteral("V");
        return std::make_shared<XVKeyCombo>(key, std::nullopt, kCommandFlag);
    };
    auto helper = KesDiscoveryHelper::create(seams);
    const auto pid = static_cast<qint32>(app.pid());

    XVUIElementRef copy;
    // Polled, as the menus may not be reachable at once; the assignment keeps the found element
    // for the steps below.
    ASSERT_TRUE(kestest::pumpUntil(
        [&] { return (copy = helper->menuItemForPid(pid, XVCommandCopy)) != nullptr; }, 10000));
    EXPECT_EQ(copy->title(), QStringLiteral("Copy"));
    const auto locations = helper->retrieveLocationsForPid(pid, XVCommandCopy);
    ASSERT_TRUE(locations && !locations->isEmpty());
    // Zero-based steps down from the menu bar: second menu (1), its list of items (0), second item
    // (1).
    EXPECT_EQ(locations->first().description(), QStringLiteral("path-1-0-1"));
    XVUIElementRef paste = helper->menuItemForPid(pid, XVCommandPaste);
    ASSERT_TRUE(paste);
    EXPECT_EQ(paste->title(), QStringLiteral("Paste"));

    XVMenuCommander commander;
    commander.setElement(copy, XVCommandCopy);
    commander.performCommand(XVCommandCopy);
    EXPECT_TRUE(kestest::pumpUntil([] { return kestest::xclipRead() == "found by its shortcut"; }, 10000))
        << kestest::xclipRead().constData();
}

} // namespace
