/*
 * Covers the nodes a menu is built from: actions, submenus, sections and separators, all with the
 * common title, icon and children interface. The first test checks what each factory sets and what
 * it leaves at its default. The second follows an action from its block through the performer to
 * perform(), which runs the block only if the performer reports itself performable.
 */
#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/actions/core/KesMenuSeparator.h"
#include "Kes/actions/core/KesMenuSubmenu.h"

#include <gtest/gtest.h>

namespace {

TEST(KesMenuNode, FactoriesGiveTheDocumentedShapes)
{
    // The empty block is spelled with its type because a bare nullptr would not say whether a
    // block or a performer is meant.
    const auto leaf = std::make_shared<KesMenuAction>("Leaf", nullptr, nullptr, KesActionPerformer::Block());
    EXPECT_EQ(leaf->presentationMode(), 0);
    EXPECT_FALSE(leaf->wantsPrimaryDisplay());
    EXPECT_FALSE(leaf->hasLazyChildren());
    EXPECT_TRUE(leaf->children().isEmpty());
    leaf->setPresentationMode(2);
    leaf->setWantsPrimaryDisplay(true);
    EXPECT_EQ(leaf->presentationMode(), 2);
    EXPECT_TRUE(leaf->wantsPrimaryDisplay());

    const auto fixed = KesMenuSubmenu::submenuWithTitle("Fixed", nullptr, {leaf, nullptr}, true);
    EXPECT_EQ(fixed->children(), KesMenuNodeList{leaf}) << "holes in a handed-over list are dropped";
    EXPECT_TRUE(fixed->wantsInitialDisplay());
    EXPECT_FALSE(fixed->hasLazyChildren());

    // Passing a function instead of a list makes the submenu lazy: children() is empty, and
    // hasLazyChildren() tells this apart from a submenu that has none.
    const auto lazy = KesMenuSubmenu::submenuWithTitle(
        "Lazy", nullptr, [](const KesMenuNode::ChildrenDelivery &deliver) { deliver({}); }, false);
    EXPECT_TRUE(lazy->hasLazyChildren());
    EXPECT_TRUE(lazy->children().isEmpty());

    const auto section = KesMenuSection::sectionWithChildren({leaf});
    // Sections and separators have no title at all, which is a null string and not an empty one.
    EXPECT_TRUE(section->title().isNull());
    EXPECT_EQ(section->icon(), nullptr);
    EXPECT_FALSE(section->beginsNewPage());
    EXPECT_FALSE(section->wantsInitialDisplay());
    EXPECT_TRUE(KesMenuSection::sectionWithChildren({}, true)->beginsNewPage());

    EXPECT_EQ(KesMenuSeparator::separator()->separatorStyle(), 0);
    const auto pageBreak = KesMenuSeparator::separatorWithStyle(1);
    EXPECT_EQ(pageBreak->separatorStyle(), 1);
    EXPECT_TRUE(pageBreak->title().isNull());
    EXPECT_TRUE(pageBreak->children().isEmpty());

    EXPECT_EQ(QStringList({leaf->kindName(), fixed->kindName(), section->kindName(), pageBreak->kindName()}),
              QStringList({"action", "submenu", "section", "separator"}));
}

TEST(KesMenuAction, PerformsOnlyThroughAPerformerWithABlock)
{
    // Shared by "A" and the refusing performer "D", so the count must still be 1 at the end.
    int runs = 0;
    const auto counted = std::make_shared<KesMenuAction>("A", nullptr, nullptr, [&runs] { ++runs; });
    ASSERT_NE(counted->performer(), nullptr);
    EXPECT_TRUE(counted->isPerformable());
    counted->perform();
    EXPECT_EQ(runs, 1);

    const auto noBlock = std::make_shared<KesMenuAction>("B", nullptr, nullptr, KesActionPerformer::Block());
    EXPECT_EQ(noBlock->performer(), nullptr) << "an empty block makes no performer";
    EXPECT_FALSE(noBlock->isPerformable());
    // With no performer there is nothing to call, and perform() has to return quietly.
    noBlock->perform();

    // Here a performer exists but has no block, so the refusal comes from the performer and not
    // from a null pointer.
    const auto emptyPerformer =
        std::make_shared<KesMenuAction>("C", nullptr, nullptr, std::make_shared<KesActionPerformer>());
    EXPECT_FALSE(emptyPerformer->isPerformable());
    emptyPerformer->perform();

    // A performer that says it cannot perform is never asked to, whatever its block.
    class Refusing : public KesActionPerformer {
    public:
        using KesActionPerformer::KesActionPerformer;
        bool isPerformable() const override { return false; }
    };
    // The block is a real one that would raise runs to 2, so only the override can hold it back.
    const auto refusing = std::make_shared<KesMenuAction>("D", nullptr, nullptr,
                                                          std::make_shared<Refusing>([&runs] { ++runs; }));
    refusing->perform();
    EXPECT_EQ(runs, 1);

    // An action may carry children as well, by the constructor that takes a node list before the
    // performer.
    const auto withChildren =
        std::make_shared<KesMenuAction>("E", nullptr, KesMenuNodeList{counted}, nullptr, nullptr);
    EXPECT_EQ(withChildren->children().size(), 1);
    EXPECT_FALSE(withChildren->wantsInitialDisplay());
}

} // namespace
