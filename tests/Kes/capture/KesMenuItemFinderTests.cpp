#include "Kes/capture/KesMenuItemFinder.h"

#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QHash>

using platform::FakeAccessibility;
using platform::FakeAXElementRef;

namespace {

KesMenuItemLocation location(std::initializer_list<unsigned> path)
{
    std::vector<unsigned> v(path);
    return KesMenuItemLocation::initWithPath(v.data(), static_cast<unsigned>(v.size()));
}

TEST(KesMenuItemLocation, PathsDescriptionsEqualityAndHash)
{
    const unsigned twelve[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(KesMenuItemLocation::initWithPath(twelve, 12).description(),
              QStringLiteral("path-1-2-3-4-5-6-7-8-9-10"));
    EXPECT_EQ(KesMenuItemLocation::initWithPath(twelve, 12, 0, 99).description(),
              QStringLiteral("path-0-1-2-3-4-5-6-7-8-9-10-99"));
    const unsigned zero[] = {0};
    EXPECT_EQ(KesMenuItemLocation::initWithPath(zero, 1, 3, 5).description(), QStringLiteral("path-3-0-5"));
    EXPECT_EQ(KesMenuItemLocation::notFound().description(), QStringLiteral("NOTFOUND"));

    const KesMenuItemLocation empty = KesMenuItemLocation::initWithPath(nullptr, 0);
    EXPECT_TRUE(KesMenuItemLocation::notFound() == KesMenuItemLocation::notFound());
    EXPECT_EQ(KesMenuItemLocation::notFound().hash(), 0u);
    EXPECT_FALSE(KesMenuItemLocation::notFound() == empty);
    EXPECT_FALSE(empty == KesMenuItemLocation::notFound());
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.hash(), 0u);
    EXPECT_TRUE(location({3, 0, 4}) == KesMenuItemLocation::initWithPath(zero, 1, 3, 4));
    EXPECT_FALSE(location({3, 0, 4}) == location({3, 0}));
    EXPECT_FALSE(location({3, 0, 4}) == location({3, 4, 0}));
    EXPECT_EQ(location({1, 2}).hash(), ((1ull << 8) + 2) << 8);
    // Only the last eight indices reach the 64-bit value.
    EXPECT_EQ(location({9, 1, 2, 3, 4, 5, 6, 7, 8}).hash(), location({7, 1, 2, 3, 4, 5, 6, 7, 8}).hash());
}

class KesMenuItemFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Accessibility::setShared(ax);
        bar = ax->makeElement(QStringLiteral("AXMenuBar"));
        // Four menus of five items each: "m<menu>i<item>".
        for (int m = 0; m < 4; ++m) {
            auto barItem = ax->makeElement(QStringLiteral("AXMenuBarItem"));
            auto menu = ax->makeElement(QStringLiteral("AXMenu"));
            ax->appendChild(bar, barItem);
            ax->appendChild(barItem, menu);
            for (int i = 0; i < 5; ++i)
                addItem(menu, QStringLiteral("m%1i%2").arg(m).arg(i));
        }
        menuBar = XVUIElement::initWithElement(bar);
    }
    void TearDown() override { platform::Accessibility::setShared(nullptr); }

    FakeAXElementRef addItem(const FakeAXElementRef &menu, const QString &title)
    {
        auto item = ax->makeElement(QStringLiteral("AXMenuItem"));
        item->attributes.insert(QStringLiteral("AXTitle"), title);
        ax->appendChild(menu, item);
        items.insert(title, item);
        return item;
    }

    static KesMenuItemFinder::TestBlock titled(const QString &title)
    {
        return [title](const XVUIElementRef &e) {
            return e->title() == title;
        };
    }

    std::shared_ptr<FakeAccessibility> ax = std::make_shared<FakeAccessibility>();
    FakeAXElementRef bar;
    XVUIElementRef menuBar;
    QHash<QString, FakeAXElementRef> items;
};

TEST_F(KesMenuItemFinderTest, StoresDepthsInElementLevels)
{
    KesMenuItemFinder finder(3, 1, 2, titled(QString()));
    EXPECT_EQ(finder.expectedMenu(), 3u);
    EXPECT_EQ(finder.expectedDepth(), 2u);
    EXPECT_EQ(finder.generalSearchDepth(), 6u);
    EXPECT_EQ(finder.lastIndex(), 0u);
    EXPECT_EQ(KesMenuItemFinder(3, 1, 0, titled(QString())).generalSearchDepth(), 0u);
}

TEST_F(KesMenuItemFinderTest, FindsInTheExpectedMenuAndRemembersTheIndex)
{
    KesMenuItemFinder finder(3, 1, 2, titled(QStringLiteral("m3i4")));
    const KesMenuItemLocation found = finder.findItemInMenuBar(menuBar);
    EXPECT_EQ(found.description(), QStringLiteral("path-3-0-4"));
    EXPECT_EQ(finder.lastIndex(), 4u);
    ASSERT_TRUE(found.resolveWithMenuBar(menuBar));
    EXPECT_EQ(found.resolveWithMenuBar(menuBar)->elementRef(), items.value(QStringLiteral("m3i4")));

    // Next time the remembered index is tried first: no other item of the menu is looked at.
    ax->resetCalls();
    EXPECT_EQ(finder.findItemInMenuBar(menuBar).description(), QStringLiteral("path-3-0-4"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ax->callsOn(items.value(QStringLiteral("m3i%1").arg(i)), QStringLiteral("names")), 0) << i;
}

TEST_F(KesMenuItemFinderTest, ItemsInOtherMenusNeedTheGeneralSearch)
{
    KesMenuItemFinder finder(3, 1, 2, titled(QStringLiteral("m1i2")));
    const KesMenuItemLocation found = finder.findItemInMenuBar(menuBar);
    EXPECT_EQ(found.description(), QStringLiteral("path-1-0-2"));
    EXPECT_EQ(finder.lastIndex(), 0u); // the general search leaves it alone

    // A submenu item two menu levels down is still within the general search.
    auto submenuItem = items.value(QStringLiteral("m0i3"));
    auto submenu = ax->makeElement(QStringLiteral("AXMenu"));
    ax->appendChild(submenuItem, submenu);
    addItem(submenu, QStringLiteral("deep"));
    KesMenuItemFinder deep(3, 1, 2, titled(QStringLiteral("deep")));
    EXPECT_EQ(deep.findItemInMenuBar(menuBar).description(), QStringLiteral("path-0-0-3-0-0"));

    KesMenuItemFinder noFallback(3, 1, 0, titled(QStringLiteral("m1i2")));
    EXPECT_TRUE(noFallback.findItemInMenuBar(menuBar).isNotFound());
    KesMenuItemFinder nowhere(3, 1, 2, titled(QStringLiteral("missing")));
    EXPECT_TRUE(nowhere.findItemInMenuBar(menuBar).isNotFound());
    // An expected menu past the end of the bar goes straight to the general search.
    KesMenuItemFinder pastEnd(9, 1, 2, titled(QStringLiteral("m2i1")));
    EXPECT_EQ(pastEnd.findItemInMenuBar(menuBar).description(), QStringLiteral("path-2-0-1"));
}

TEST_F(KesMenuItemFinderTest, ResolvingLocations)
{
    EXPECT_EQ(location({}).resolveWithMenuBar(menuBar), menuBar);
    EXPECT_EQ(location({2, 0, 1}).resolveWithMenuBar(menuBar)->elementRef(),
              items.value(QStringLiteral("m2i1")));
    EXPECT_EQ(location({2, 0, 5}).resolveWithMenuBar(menuBar), nullptr);
    EXPECT_EQ(location({4}).resolveWithMenuBar(menuBar), nullptr);
    EXPECT_EQ(KesMenuItemLocation::notFound().resolveWithMenuBar(menuBar), nullptr);
}

} // namespace
