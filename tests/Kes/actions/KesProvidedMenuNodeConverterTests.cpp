// Provided menu nodes become the menu model's: kinds, titles, icons, wishes, fixed and lazy children, and
// what an action runs when it is performed.

#include "Kes/actions/KesMenuDump.h"
#include "Kes/actions/KesProvidedMenuNodeConverter.h"
#include "Kes/actions/KesResolvedMenuNode.h"
#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/capture/KesEvent.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "../layout/KesFakeProviders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Provided = KesProvidedMenuNode;

// Builds provided nodes by hand, converts them and checks the outcome, either as dump text or by
// performing the resulting action. The helper takes the icon from the title, so "Copy" comes with
// symbol:copy and an untitled separator has no icon. Execution, event, wishes and lazy children
// are set on the node afterwards, before the conversion reads them. The second test also passes a
// factory that supplies the performer in place of the converter.
std::shared_ptr<Provided> provided(Provided::Kind kind, const QString &title,
                                   QList<KesProvidedMenuNodePtr> children = {})
{
    auto node = std::make_shared<Provided>();
    node->kind = kind;
    node->title = title;
    node->icon = title.isEmpty() ? nullptr : symbolIcon(title.toLower());
    node->children = std::move(children);
    return node;
}

QString dump(const KesMenuNodeList &nodes)
{
    // The nodes are wrapped with null in place of a layout item, so the dump lines carry no
    // "source".
    return KesMenuDump::textForResolvedMenuNodes(
        KesResolvedMenuNode::resolvedMenuNodesWithMenuNodes(nodes, nullptr));
}

TEST(KesProvidedMenuNodeConverter, KeepsKindsTitlesIconsWishesAndChildren)
{
    auto copy = provided(Provided::Kind::Action, "Copy");
    // Having an execution at all is what makes "Copy" performable; "Inner" has none, and its line
    // lacks the word.
    copy->execute = [](const KesEventPtr &, Provided::Completion) {
    };
    copy->wantsPrimaryDisplay = true;
    auto more =
        provided(Provided::Kind::Submenu, "More",
                 {provided(Provided::Kind::Action, "Inner"), provided(Provided::Kind::Separator, "")});
    more->wantsInitialDisplay = true;
    auto lazy = provided(Provided::Kind::Action, "Lazy");
    // The block is only stored during the conversion. The dump does not call it either, and so
    // reports the children as not delivered.
    lazy->lazyChildren = [](Provided::Delivery delivery) {
        delivery({provided(Provided::Kind::Action, "Later")});
    };

    // Four entries go in and three nodes come out, as the null one is skipped. "Lazy" therefore
    // ends up at index 2.
    const KesMenuNodeList nodes =
        KesProvidedMenuNodeConverter::menuNodesWithProvidedMenuNodes({copy, nullptr, more, lazy});
    EXPECT_EQ(dump(nodes), "action \"Copy\" icon=symbol:copy mode=1 performable primary\n"
                           "submenu \"More\" icon=symbol:more mode=1 initial\n"
                           "  action \"Inner\" icon=symbol:inner mode=1\n"
                           "  separator section\n"
                           "action \"Lazy\" icon=symbol:lazy mode=1 lazy (children not delivered)\n");

    // Lazy children are converted as they arrive.
    ASSERT_EQ(nodes.size(), 3);
    KesMenuNodeList later;
    // The provided block delivers during the call, so the list is filled by the time this line
    // returns. "Later" arrives as a menu node, which shows that the delivery passes through the
    // converter too.
    nodes.at(2)->lazyChildrenBlock()([&](const KesMenuNodeList &children) { later = children; });
    EXPECT_EQ(dump(later), "action \"Later\" icon=symbol:later mode=1\n");
}

TEST(KesProvidedMenuNodeConverter, AnActionRunsItsExecutionForItsEvent)
{
    platform::ScopedRecordingSystemLog log;
    auto action = provided(Provided::Kind::Action, "Run");
    // perform() takes no argument, so the event the execution receives has to come from the node.
    action->event = KesEvent::mockEvent();
    KesEventPtr ranFor;
    action->execute = [&](const KesEventPtr &event, Provided::Completion completion) {
        ranFor = event;
        // Nothing returns this result to the caller of perform(); the reason shows up in the log,
        // after the action's title.
        completion(KesExecutionResult::generalFailureWithReason("no luck"));
    };
    const auto node = std::dynamic_pointer_cast<KesMenuAction>(
        KesProvidedMenuNodeConverter::menuNodeWithProvidedMenuNode(action));
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->isPerformable());
    node->perform();
    EXPECT_EQ(ranFor, action->event);
    EXPECT_TRUE(log.lines().join('\n').contains("Action 'Run' ended: error: no luck"))
        << log.lines().join('\n').toStdString();

    // Without an execution there is nothing to perform; a factory decides when it is given.
    const auto inert =
        std::dynamic_pointer_cast<KesMenuAction>(KesProvidedMenuNodeConverter::menuNodeWithProvidedMenuNode(
            provided(Provided::Kind::Action, "Inert")));
    ASSERT_TRUE(inert);
    EXPECT_FALSE(inert->isPerformable());
    int made = 0;
    const auto fromFactory =
        std::dynamic_pointer_cast<KesMenuAction>(KesProvidedMenuNodeConverter::menuNodeWithProvidedMenuNode(
            action, [&](const KesProvidedMenuNodePtr &node) {
                // Counts the calls, since one conversion of one action must ask the factory
                // exactly once and with the original provided node.
                ++made;
                EXPECT_EQ(node, action);
                // An empty performer has nothing to run. The action does have an execution, so if
                // the node comes out as not performable, the factory's answer has replaced it.
                return std::make_shared<KesActionPerformer>();
            }));
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(fromFactory);
    EXPECT_FALSE(fromFactory->isPerformable());
}

} // namespace
