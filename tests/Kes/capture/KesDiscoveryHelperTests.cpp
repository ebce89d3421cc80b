/*
 * Checks how KesDiscoveryHelper finds a menu item by its shortcut, what it remembers for a
 * process, and what makes it forget. Each test looks items up in a small fake accessibility tree,
 * edits that tree to imitate an application changing its menus, and looks again. Results are
 * judged by the element returned, by the cached location paths, and by the fake's call counters,
 * which show what was not read. The accessibility and workspace objects are shared by the whole
 * process, so the fixture clears both after each test.
 */
#include "Kes/capture/KesDiscoveryHelper.h"

#include "Kes/shell/core/KesConfig.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "Platform/workspace/fake/FakeWorkspace.h"
#include "XVKit/XVCommander.h"
#include "XVKit/XVDefaults.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using platform::FakeAccessibility;
using platform::FakeAXElementRef;

namespace {

constexpr qint32 kPid = 77;
constexpr quint64 kCommand = 1048576;

class KesDiscoveryHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Accessibility::setShared(ax);
        app = ax->makeElement(QStringLiteral("AXApplication"), kPid);
        bar = ax->makeElement(QStringLiteral("AXMenuBar"), kPid);
        // The menu bar hangs off an attribute of the application, not its children, so removing
        // this one attribute hides all the menus.
        app->attributes.insert(QStringLiteral("AXMenuBar"), platform::axVariantFromElement(bar));
        ax->setApplication(kPid, app);
        for (const char *title : {"File", "Edit", "Tools"})
            menus << addMenu(QString::fromLatin1(title));
        // Edit: Undo, Cut, Copy (index 2), Paste.
        addItem(menus[1], QStringLiteral("Undo"), QStringLiteral("Z"));
        addItem(menus[1], QStringLiteral("Cut"), QStringLiteral("X"));
        // Only this item is kept: tests change its shortcut to "K" or empty its title to make the
        // usual match fail.
        copy = addItem(menus[1], QStringLiteral("Copy"), QStringLiteral("C"));
        addItem(menus[1], QStringLiteral("Paste"), QStringLiteral("V"));
        // Matches none of the shortcuts looked up here. It takes index 0 in Tools, so the first
        // item a test adds there gets index 1.
        addItem(menus[2], QStringLiteral("Options"), QStringLiteral(","));
    }
    void TearDown() override
    {
        platform::Accessibility::setShared(nullptr);
        platform::Workspace::setShared(nullptr);
    }

    // Observation is off by default, so that the cache changes only through the calls a test makes
    // itself.
    static KesDiscoveryHelper::Seams seams(bool observe = false)
    {
        KesDiscoveryHelper::Seams s;
        // Any command other than cut and copy gets "V", an unknown one included.
        s.keyComboForCommand = [](const QString &command) -> XVKeyComboPtr {
            const QString key = command == XVCommandCut    ? QStringLiteral("X")
                                : command == XVCommandCopy ? QStringLiteral("C")
                                                           : QStringLiteral("V");
            return std::make_shared<XVKeyCombo>(key, std::nullopt, kCommand);
        };
        s.isExcludedByAppPolicy = [](const QString &bundle) {
            return bundle == QStringLiteral("excluded.app");
        };
        s.observe = observe;
        return s;
    }

    // Returns the inner AXMenu, which is where items are added, not the bar item. This extra level
    // is the middle 0 in paths such as "path-1-0-2".
    FakeAXElementRef addMenu(const QString &title)
    {
        auto barItem = ax->makeElement(QStringLiteral("AXMenuBarItem"), kPid);
        barItem->attributes.insert(QStringLiteral("AXTitle"), title);
        auto menu = ax->makeElement(QStringLiteral("AXMenu"), kPid);
        ax->appendChild(bar, barItem);
        ax->appendChild(barItem, menu);
        return menu;
    }

    FakeAXElementRef addItem(const FakeAXElementRef &menu, const QString &title, const QString &key,
                             int menuModifiers = 0)
    {
        auto item = ax->makeElement(QStringLiteral("AXMenuItem"), kPid);
        item->attributes.insert(QStringLiteral("AXTitle"), title);
        item->attributes.insert(QStringLiteral("AXMenuItemCmdChar"), key);
        item->attributes.insert(QStringLiteral("AXMenuItemCmdModifiers"), menuModifiers);
        ax->appendChild(menu, item);
        return item;
    }

    // Sums the "names" calls recorded on the menu's direct children; 0 means that the search did
    // not look at these items. The casts are needed because the variant yields a pointer to a
    // const base element, while callsOn is given the fake type.
    int readsOfMenuItems(const FakeAXElementRef &menu)
    {
        int reads = 0;
        for (const QVariant &child : menu->attributes.value(QStringLiteral("AXChildren")).toList())
            reads += ax->callsOn(
                std::static_pointer_cast<platform::FakeAXElement>(
                    std::const_pointer_cast<platform::AXElement>(platform::axElementFromVariant(child))),
                QStringLiteral("names"));
        return reads;
    }

    // Gives the cached paths in the helper's order, front first. A missing list and an empty one
    // both come back empty, so a test that must tell them apart calls retrieveLocationsForPid
    // itself.
    QStringList locations(KesDiscoveryHelper &helper, const QString &command)
    {
        QStringList out;
        for (const auto &location :
             helper.retrieveLocationsForPid(kPid, command).value_or(QList<KesMenuItemLocation>()))
            out << location.description();
        return out;
    }

    // GoogleTest builds a new fixture for each test, so edits to the tree and call counts do not
    // carry over.
    std::shared_ptr<FakeAccessibility> ax = std::make_shared<FakeAccessibility>();
    FakeAXElementRef app, bar, copy;
    // In menu bar order: 0 File, 1 Edit, 2 Tools. The index is also the first number of a location
    // path.
    QList<FakeAXElementRef> menus;
};

TEST_F(KesDiscoveryHelperTest, FindsByShortcutAndGoesStraightBackNextTime)
{
    auto helper = KesDiscoveryHelper::create(seams());
    EXPECT_EQ(KesDiscoveryHelper::kExpectedEditMenuIndex, 1u);
    // The item sits in the Tools menu, outside the expected Edit menu: only the general search finds it.
    auto toolsCopy = addItem(menus[2], QStringLiteral("Kopieren"), QStringLiteral("C"));
    // Takes the Edit item out of the running. It is still titled "Copy", so finding "Kopieren"
    // shows that the shortcut decides and not the title.
    copy->attributes.insert(QStringLiteral("AXMenuItemCmdChar"), QStringLiteral("K"));

    XVUIElementRef found = helper->menuItemForPid(kPid, XVCommandCopy);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->elementRef(), toolsCopy);
    EXPECT_EQ(locations(*helper, XVCommandCopy), QStringList{QStringLiteral("path-2-0-1")});

    // The cached location resolves: the expected menu is not searched again.
    ax->resetCalls();
    found = helper->menuItemForPid(kPid, XVCommandCopy);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->elementRef(), toolsCopy);
    EXPECT_EQ(readsOfMenuItems(menus[1]), 0);
    EXPECT_EQ(ax->calls(QStringLiteral("app")), 0); // the application element is cached too
}

TEST_F(KesDiscoveryHelperTest, TheItemFoundLastTimeIsAskedFirstWhileItStillMatches)
{
    auto helper = KesDiscoveryHelper::create(seams());
    // Fills the cache; the counters are reset afterwards so that they cover the second look-up
    // alone.
    ASSERT_TRUE(helper->menuItemForPid(kPid, XVCommandCopy));

    // Next time neither the menu bar nor the path to the item is read: only the item itself.
    ax->resetCalls();
    XVUIElementRef again = helper->menuItemForPid(kPid, XVCommandCopy);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->elementRef(), copy);
    EXPECT_EQ(ax->callsOn(app, QStringLiteral("read:AXMenuBar")), 0);
    EXPECT_EQ(ax->callsOn(bar, QStringLiteral("read")), 0);

    // A rebuilt menu: the old element lost its shortcut, so the menu bar is searched again.
    copy->attributes.insert(QStringLiteral("AXMenuItemCmdChar"), QStringLiteral("K"));
    // The old element still exists and answers, but with "K"; the helper has to compare the
    // shortcut again rather than trust that the element is there.
    auto moved = addItem(menus[2], QStringLiteral("Copy"), QStringLiteral("C"));
    again = helper->menuItemForPid(kPid, XVCommandCopy);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->elementRef(), moved);

    // An item that now has no title is no longer handed out, and nothing else matches.
    moved->attributes.insert(QStringLiteral("AXTitle"), QString());
    EXPECT_EQ(helper->menuItemForPid(kPid, XVCommandCopy), nullptr);
    // value() gives an empty entry for a pid that is not cached, so this holds whether the item or
    // the whole process entry was dropped.
    EXPECT_FALSE(helper->elements().value(kPid).items.contains(XVCommandCopy));
}

TEST_F(KesDiscoveryHelperTest, AStaleLocationSearchesAgainAndStaysBehindTheNewOne)
{
    auto helper = KesDiscoveryHelper::create(seams());
    ASSERT_TRUE(helper->menuItemForPid(kPid, XVCommandCopy));
    EXPECT_EQ(locations(*helper, XVCommandCopy), QStringList{QStringLiteral("path-1-0-2")});

    // The menu changed: Copy moved to the Tools menu.
    copy->attributes.insert(QStringLiteral("AXMenuItemCmdChar"), QStringLiteral("K"));
    auto moved = addItem(menus[2], QStringLiteral("Copy"), QStringLiteral("C"));
    XVUIElementRef found = helper->menuItemForPid(kPid, XVCommandCopy);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->elementRef(), moved);
    EXPECT_EQ(locations(*helper, XVCommandCopy),
              (QStringList{QStringLiteral("path-2-0-1"), QStringLiteral("path-1-0-2")}));

    // Back where it was: the older location resolves again and moves to the front, without duplicates.
    copy->attributes.insert(QStringLiteral("AXMenuItemCmdChar"), QStringLiteral("C"));
    // The moved item must lose "C" as well, or the front location, path-2-0-1, would still resolve
    // and the older one would not be tried.
    moved->attributes.insert(QStringLiteral("AXMenuItemCmdChar"), QStringLiteral("K"));
    found = helper->menuItemForPid(kPid, XVCommandCopy);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->elementRef(), copy);
    EXPECT_EQ(locations(*helper, XVCommandCopy),
              (QStringList{QStringLiteral("path-1-0-2"), QStringLiteral("path-2-0-1")}));
}

TEST_F(KesDiscoveryHelperTest, NoMenuBarEmptyTitlesAndUnknownCommands)
{
    auto helper = KesDiscoveryHelper::create(seams());
    // The key seam answers "V" for this command, which would match Paste, so the null does not
    // come from a shortcut that no item has.
    EXPECT_EQ(helper->menuItemForPid(kPid, QStringLiteral("undo")), nullptr);

    copy->attributes.insert(QStringLiteral("AXTitle"), QString());
    EXPECT_EQ(helper->menuItemForPid(kPid, XVCommandCopy), nullptr); // shortcut matches, title empty
    // A match that is turned down must not leave a location behind.
    EXPECT_TRUE(locations(*helper, XVCommandCopy).isEmpty());

    // Makes sure the process has a cache entry, so that its absence below means it was dropped.
    ASSERT_TRUE(helper->appElementForPid(kPid));
    app->attributes.remove(QStringLiteral("AXMenuBar"));
    // The Cut item itself is unchanged; it just cannot be reached without the menu bar.
    EXPECT_EQ(helper->menuItemForPid(kPid, XVCommandCut), nullptr);
    EXPECT_FALSE(helper->elements().contains(kPid)); // the process's cache is dropped

    EXPECT_EQ(helper->menuItemForPid(4242, XVCommandCut), nullptr); // no application element at all
    EXPECT_FALSE(helper->elements().contains(4242));
}

TEST_F(KesDiscoveryHelperTest, WarmingSkipsExcludedAndCachedApplications)
{
    auto helper = KesDiscoveryHelper::create(seams());
    platform::RunningApplication excluded{kPid, QStringLiteral("excluded.app"), {}, {}, true};
    helper->prepareForApp(excluded);
    EXPECT_TRUE(helper->elements().isEmpty());
    // Discovery may still look up its items.
    EXPECT_TRUE(helper->menuItemForPid(kPid, XVCommandPaste));

    // The look-up above cached this process, and warming skips cached ones; without this call the
    // next step would do nothing.
    helper->forgetPid(kPid);
    platform::RunningApplication editor{kPid, QStringLiteral("some.editor"), {}, {}, true};
    helper->prepareForApp(editor);
    // One warming call records all three commands. Edit holds Undo, Cut, Copy and Paste at 0 to 3,
    // hence the last numbers 1, 2 and 3.
    EXPECT_EQ(locations(*helper, XVCommandCut), QStringList{QStringLiteral("path-1-0-1")});
    EXPECT_EQ(locations(*helper, XVCommandCopy), QStringList{QStringLiteral("path-1-0-2")});
    EXPECT_EQ(locations(*helper, XVCommandPaste), QStringList{QStringLiteral("path-1-0-3")});

    ax->resetCalls();
    helper->prepareForApp(editor); // already cached: nothing is asked
    EXPECT_EQ(ax->calls(QStringLiteral("read")), 0);
}

// Without seams the shared policy decides: the shipped rules leave the program's own windows alone.
TEST_F(KesDiscoveryHelperTest, TheDefaultHelperAsksTheSharedAppPolicy)
{
    XVDefaults::setDefaultsForTesting(
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>()));
    // Comes after the defaults are swapped, so that configuration held from earlier does not
    // decide the outcome.
    KesConfig::resetForTesting();
    platform::Workspace::setShared(std::make_shared<platform::FakeWorkspace>());
    auto helper = KesDiscoveryHelper::create();
    helper->prepareForApp({kPid, QStringLiteral("com.harrowind.kestrix"), {}, {}, true});
    EXPECT_TRUE(helper->elements().isEmpty());
    // Same pid and same tree as the call before; only the bundle identifier differs, so the policy
    // makes the difference.
    helper->prepareForApp({kPid, QStringLiteral("org.gnome.TextEditor"), {}, {}, true});
    EXPECT_FALSE(helper->elements().isEmpty());
    // The helper goes first, while the defaults its policy was read from are still in place.
    helper.reset();
    XVDefaults::setDefaultsForTesting(nullptr);
}

TEST_F(KesDiscoveryHelperTest, ObservesActivationQuitAndTrust)
{
    auto workspace = std::make_shared<platform::FakeWorkspace>();
    platform::Workspace::setShared(workspace);
    auto helper = KesDiscoveryHelper::create(seams(true));
    // Launched inactive, so that the activate call is what triggers the warming.
    platform::RunningApplication editor{kPid, QStringLiteral("some.editor"), {}, {}, false};
    workspace->launch(editor);
    workspace->activate(kPid);
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return helper->retrieveLocationsForPid(kPid, XVCommandCopy).has_value(); }));

    // An application already active when a helper starts is warmed too.
    helper.reset();
    helper = KesDiscoveryHelper::create(seams(true));
    // Creation alone warms nothing yet: the active application is handled once the event loop
    // runs, which the polling below allows.
    EXPECT_FALSE(helper->elements().contains(kPid));
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return helper->retrieveLocationsForPid(kPid, XVCommandCopy).has_value(); }));

    // Trust: only a change to "axEnabled" NO empties the caches.
    platform::NotificationCenter::defaultCenter().post(
        QStringLiteral("XVUniversalAccessStateChangedNotification"), nullptr,
        {{QStringLiteral("axEnabled"), true}});
    // A post without "axEnabled" must count as no news. Reading the absent value as a boolean
    // would give false and wrongly empty the caches.
    platform::NotificationCenter::defaultCenter().post(
        QStringLiteral("XVUniversalAccessStateChangedNotification"));
    EXPECT_TRUE(helper->elements().contains(kPid));
    platform::NotificationCenter::defaultCenter().post(
        QStringLiteral("XVUniversalAccessStateChangedNotification"), nullptr,
        {{QStringLiteral("axEnabled"), false}});
    // Checked without running the event loop: the caches are already empty when post returns.
    EXPECT_TRUE(helper->elements().isEmpty());

    // Quitting drops the process's cache a little later.
    ASSERT_TRUE(helper->menuItemForPid(kPid, XVCommandCopy));
    workspace->terminate(kPid);
    // The entry outlives the quit itself, so code that reads the cache must expect entries of
    // processes that have just ended.
    EXPECT_TRUE(helper->elements().contains(kPid));
    EXPECT_TRUE(kestest::pumpUntil([&] { return !helper->elements().contains(kPid); }, 15000));
}

// The program's own windows are answered by its own main thread, the one that would wait: neither an
// activation of one of them nor a menu-item look-up for its process reaches the accessibility bus.
TEST_F(KesDiscoveryHelperTest, TheProgramsOwnProcessIsNeverAsked)
{
    const auto own = static_cast<qint32>(QCoreApplication::applicationPid());
    // Puts the full tree under the program's own pid. A look-up that did ask would find Copy, so
    // the null below cannot be blamed on a missing application.
    ax->setApplication(own, app);
    auto helper = KesDiscoveryHelper::create(seams());
    ax->resetCalls();
    // This bundle is not the one the policy seam excludes, so the pid alone has to stop the
    // warming.
    const platform::RunningApplication self{own, QStringLiteral("kestrix"), {}, {}, true};
    helper->prepareForApp(self); // what an activation warms
    EXPECT_FALSE(helper->menuItemForPid(own, XVCommandCopy));
    EXPECT_TRUE(helper->elements().isEmpty());
    EXPECT_EQ(ax->calls(QStringLiteral("app")), 0);
    EXPECT_EQ(ax->calls(QStringLiteral("read")), 0);

    // Another process with the same tree is asked as before.
    EXPECT_TRUE(helper->menuItemForPid(kPid, XVCommandCopy));
    // Also shows that the counter does record such look-ups, which gives the zeros above their
    // meaning.
    EXPECT_GT(ax->calls(QStringLiteral("app")), 0);
}

} // namespace
