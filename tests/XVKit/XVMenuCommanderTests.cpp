#include "XVKit/XVMenuCommander.h"

#include "Platform/accessibility/fake/FakeAccessibility.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using platform::FakeAccessibility;
using platform::FakeAXElementRef;

namespace {

class XVMenuCommanderTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Accessibility::setShared(ax); }
    void TearDown() override { platform::Accessibility::setShared(nullptr); }

    FakeAXElementRef item(const QString &title, bool enabled,
                          const QString &role = QStringLiteral("AXMenuItem"))
    {
        auto e = ax->makeElement(role);
        e->attributes.insert(QStringLiteral("AXTitle"), title);
        e->attributes.insert(QStringLiteral("AXEnabled"), enabled);
        e->actions = {QStringLiteral("AXPress")};
        return e;
    }

    std::shared_ptr<FakeAccessibility> ax = std::make_shared<FakeAccessibility>();
};

TEST_F(XVMenuCommanderTest, ActionsAreMadeOnlyForMenuItems)
{
    auto copy =
        XVMenuAction::initWithElement(XVUIElement::initWithElement(item(QStringLiteral("Copy"), false)));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title(), QStringLiteral("Copy"));
    EXPECT_FALSE(copy->enabled());
    EXPECT_EQ(copy->description(), QStringLiteral("'Copy' (0)"));
    // A placeholder in the title stays as written.
    EXPECT_EQ(
        XVMenuAction::initWithElement(XVUIElement::initWithElement(item(QStringLiteral("Copy %1 now"), true)))
            ->description(),
        QStringLiteral("'Copy %1 now' (1)"));

    EXPECT_EQ(XVMenuAction::initWithElement(
                  XVUIElement::initWithElement(item(QStringLiteral("Edit"), true, QStringLiteral("AXMenu")))),
              nullptr);
    EXPECT_EQ(XVMenuAction::initWithElement(XVUIElement::initWithElement(ax->makeElement(QString()))),
              nullptr);
    EXPECT_EQ(XVMenuAction::initWithElement(nullptr), nullptr);
}

TEST_F(XVMenuCommanderTest, StoresPressesAndDescribes)
{
    XVMenuCommander commander;
    EXPECT_EQ(commander.description(), QString());
    commander.performCommand(XVCommandPaste); // empty: nothing happens

    auto copyItem = item(QStringLiteral("Copy"), true);
    commander.setElement(XVUIElement::initWithElement(copyItem), XVCommandCopy);
    // Not a menu item: the earlier copy action stays.
    commander.setElement(
        XVUIElement::initWithElement(item(QStringLiteral("Edit"), true, QStringLiteral("AXMenu"))),
        XVCommandCopy);
    commander.setMenuAction(nullptr, XVCommandCopy);
    ASSERT_TRUE(commander.menuActionForCommand(XVCommandCopy));
    EXPECT_EQ(commander.menuActionForCommand(XVCommandCopy)->element()->elementRef(), copyItem);
    EXPECT_EQ(commander.description(), QStringLiteral("[copy:'Copy' (1)]"));

    commander.performCommand(XVCommandCopy);
    commander.performCommand(XVCommandCut);
    EXPECT_EQ(ax->callsOn(copyItem, QStringLiteral("perform:AXPress")), 1);

    // A disabled item is pressed like any other.
    auto cutItem = item(QStringLiteral("Cut"), false);
    commander.setElement(XVUIElement::initWithElement(cutItem), XVCommandCut);
    commander.performCommand(XVCommandCut);
    EXPECT_EQ(ax->callsOn(cutItem, QStringLiteral("perform:AXPress")), 1);
    EXPECT_EQ(commander.description(), QStringLiteral("[copy:'Copy' (1)][cut:'Cut' (0)]"));
}

} // namespace
