// Resolved menu nodes: the override rules of a layout item's name and icon, the grouping of flat lists
// at sections and separators, and the one-time delivery of lazy children.

#include "Kes/actions/KesResolvedMenuNode.h"
#include "Kes/actions/KesResolvedMenuNodeGroup.h"
#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/actions/core/KesMenuSeparator.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/extensions/KesResolvedFolderItem.h"
#include "Kes/extensions/KesResolvedSeparatorItem.h"
#include "../layout/KesFakeProviders.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

namespace {

using IconPtr = std::shared_ptr<const KesIcon>;

// Makes an action node with an empty performer block, since these tests look at titles and icons
// and never perform the action.
KesMenuNodePtr action(const QString &title, IconPtr icon = nullptr)
{
    return std::make_shared<KesMenuAction>(title, std::move(icon), nullptr, KesActionPerformer::Block());
}

// Keeps the user's raw overrides (nameOverride, iconOverride) apart from the values the item
// displays (displayName, displayIcon). Callers must pass pairs that agree, as with "symbol:bolt"
// and symbolIcon("bolt"), because the node is expected to show the display value when the override
// applies.
KesResolvedActionItemPtr actionItem(const KesActionProviderPtr &provider, const QString &nameOverride,
                                    const QString &displayName, const QString &iconOverride = QString(),
                                    IconPtr displayIcon = nullptr, qint32 mode = 1)
{
    return std::make_shared<KesResolvedActionItem>("A1", provider->identifier(), provider, nullptr,
                                                   displayName, std::move(displayIcon), nameOverride,
                                                   iconOverride, QString(), mode, true);
}

// The override wins when the node's title equals the provider's name, when the node has no title,
// or when the provider has no name to compare with. A title that differs from a known provider
// name says something more exact and stays: "Copy as HTML" under a provider "Copy" is not turned
// into "Duplicate".
TEST(KesResolvedMenuNode, TheUsersNameReplacesOnlyTheProvidersOwnTitle)
{
    const struct {
        const char *name;
        QString nodeTitle;
        QString providerName;
        QString nameOverride;
        QString expected;
    } cases[] = {
        {"titled with the provider's name", "Copy", "Copy", "Duplicate", "Duplicate"},
        {"a title of its own", "Copy as HTML", "Copy", "Duplicate", "Copy as HTML"},
        {"no title", "", "Copy", "Duplicate", "Duplicate"},
        {"a provider without a name", "Copy as HTML", "", "Duplicate", "Duplicate"},
        {"no name of the user's", "Copy as HTML", "Copy", "", "Copy as HTML"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto provider = std::make_shared<FakeProvider>("p", c.providerName);
        // Without an override the item still displays a name, "Copy". The last row shows that this
        // name does not replace the node's "Copy as HTML": what counts is whether an override was
        // given.
        const auto item =
            actionItem(provider, c.nameOverride, c.nameOverride.isEmpty() ? "Copy" : c.nameOverride);
        const KesResolvedMenuNode node(action(c.nodeTitle), item);
        EXPECT_EQ(node.displayTitle(), c.expected);
        // The semantic title remains the node's own in each row, even where the displayed one is
        // replaced or the node's title is empty.
        EXPECT_EQ(node.semanticTitle(), c.nodeTitle);
    }
}

// Same rule as for names, with one more distinction: a null icon means the node says nothing and
// yields to the override, while a no-icon object is a choice in itself. It yields only when the
// provider's icon is a no-icon too; facing a real provider icon it stays.
TEST(KesResolvedMenuNode, TheUsersIconReplacesOnlyTheProvidersIcon)
{
    const IconPtr providerIcon = symbolIcon("doc.on.doc");
    // Comes from a second call with the same name, so the row using it is about equal specifiers
    // and not about passing one pointer twice.
    const IconPtr sameSpecifier = symbolIcon("doc.on.doc");
    const IconPtr other = symbolIcon("star");
    const IconPtr none = KesIcon::noIcon();
    const IconPtr override = symbolIcon("bolt");
    const struct {
        const char *name;
        IconPtr nodeIcon;
        IconPtr providerIcon;
        QString iconOverride;
        IconPtr expected;
    } cases[] = {
        {"the provider's icon itself", providerIcon, providerIcon, "symbol:bolt", override},
        {"an equal specifier", sameSpecifier, providerIcon, "symbol:bolt", override},
        {"no icon of its own", nullptr, providerIcon, "symbol:bolt", override},
        {"neither has one", nullptr, nullptr, "symbol:bolt", override},
        {"both are no-icon icons", none, KesIcon::noIcon(), "symbol:bolt", override},
        {"an icon of its own", other, providerIcon, "symbol:bolt", other},
        {"a no-icon facing a real one", none, providerIcon, "symbol:bolt", none},
        {"a real one facing none", other, nullptr, "symbol:bolt", other},
        {"a real one facing a no-icon", other, KesIcon::noIcon(), "symbol:bolt", other},
        {"no icon of the user's", providerIcon, providerIcon, "", providerIcon},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto provider = std::make_shared<FakeProvider>("p", "Copy", c.providerIcon);
        const auto item = actionItem(provider, "", "Copy", c.iconOverride, override);
        const KesResolvedMenuNode node(action("Copy", c.nodeIcon), item);
        // Shared pointers compare by address, so the node must hand back the very object expected,
        // not just an icon that looks the same.
        EXPECT_EQ(node.displayIcon(), c.expected);
        EXPECT_EQ(node.semanticIcon(), c.nodeIcon);
    }
}

// Each source has its own title, icon or mode, so the result tells where a value came from. At the
// root, "Duplicate", bolt and 2 come from the action item; below it, "Copy", doc.on.doc and 3 come
// from the node itself.
TEST(KesResolvedMenuNode, OverridesApplyOnlyAtTheRootOfAnActionOrSubmenu)
{
    const auto provider = std::make_shared<FakeProvider>("p", "Copy", symbolIcon("doc.on.doc"));
    const auto item = actionItem(provider, "Duplicate", "Duplicate", "symbol:bolt", symbolIcon("bolt"), 2);
    const auto folder =
        std::make_shared<KesResolvedFolderItem>("F1", "Tools", symbolIcon("hammer"), "Tools", "symbol:hammer",
                                                QString(), 3, true, QList<KesResolvedLayoutItemPtr>{item});
    // With an empty name and no icon the folder has nothing to impose, so the submenu keeps its
    // own "Menu" and tray icon.
    const auto unnamedFolder = std::make_shared<KesResolvedFolderItem>(
        "F2", "", nullptr, "", "", QString(), 1, true, QList<KesResolvedLayoutItemPtr>{item});
    const auto separatorItem = std::make_shared<KesResolvedSeparatorItem>("S1", 1, 3);

    const KesMenuNodePtr own = action("Copy", provider->icon());
    // Differs from the item's mode 2, so the row below the root proves that the node's mode is
    // used there.
    own->setPresentationMode(3);
    const KesMenuNodePtr plain = action("Copy", provider->icon());
    const struct {
        const char *name;
        KesMenuNodePtr node;
        KesResolvedLayoutItemPtr item;
        bool root;
        QString title;
        QString icon;
        qint32 mode;
    } cases[] = {
        {"root of the action", plain, item, true, "Duplicate", "symbol:bolt", 2},
        {"below the root", own, item, false, "Copy", "symbol:doc.on.doc", 3},
        {"no layout item", plain, nullptr, true, "Copy", "symbol:doc.on.doc", 1},
        {"a submenu of a folder", KesMenuSubmenu::submenuWithTitle("Menu", nullptr, KesMenuNodeList(), false),
         folder, true, "Tools", "symbol:hammer", 3},
        {"a folder without name or icon",
         KesMenuSubmenu::submenuWithTitle("Menu", symbolIcon("tray"), KesMenuNodeList(), false),
         unnamedFolder, true, "Menu", "symbol:tray", 1},
        {"a section never", KesMenuSection::sectionWithChildren({}), folder, true, "", "", 1},
        {"a separator item's commands are off", action("Sep"), separatorItem, true, "Sep", "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KesResolvedMenuNode node(c.node, c.item, c.root, std::nullopt);
        EXPECT_EQ(node.displayTitle(), c.title);
        // A missing icon, or an icon without a specifier, reads as an empty string, which lets the
        // table state icons as plain text.
        EXPECT_EQ(node.displayIcon() ? node.displayIcon()->specifier().value_or("") : QString(), c.icon);
        EXPECT_EQ(node.presentationMode(), c.mode);
    }
}

// The spoken title follows the displayed one, and the fixed text steps in only when that is empty.
TEST(KesResolvedMenuNode, AccessibilityTitleFallsBackToPopupItem)
{
    const auto provider = std::make_shared<FakeProvider>("p", "Copy");
    EXPECT_EQ(KesResolvedMenuNode(action(""), nullptr).accessibilityTitle(), "Popup Item");
    EXPECT_EQ(KesResolvedMenuNode(action("Copy"), nullptr).accessibilityTitle(), "Copy");
    // The user's name is what is spoken when it is what is shown.
    EXPECT_EQ(
        KesResolvedMenuNode(action(""), actionItem(provider, "Duplicate", "Duplicate")).accessibilityTitle(),
        "Duplicate");
}

TEST(KesResolvedMenuNode, FixedChildrenResolveBelowTheRootAtConstruction)
{
    const auto provider = std::make_shared<FakeProvider>("p", "Copy");
    const auto item = actionItem(provider, "Duplicate", "Duplicate");
    // The first child bears the provider's name on purpose: at the root that title would be
    // replaced by "Duplicate", so only its depth protects it.
    const auto submenu =
        KesMenuSubmenu::submenuWithTitle("Copy", nullptr, {action("Copy"), action("Copy Link")}, false);
    const KesResolvedMenuNode node(submenu, item);
    ASSERT_TRUE(node.hasResolvedChildren());
    ASSERT_EQ(node.children().size(), 2);
    EXPECT_EQ(node.displayTitle(), "Duplicate");
    EXPECT_EQ(node.children().at(0)->displayTitle(), "Copy") << "no override below the root";
    // A child still refers to the root's layout item although the item's overrides do not reach
    // it.
    EXPECT_EQ(node.children().at(0)->sourceLayoutItem(), item);

    int calls = 0;
    const auto leaf = std::make_shared<KesResolvedMenuNode>(action("Leaf"), nullptr);
    // The completion runs before the call returns, so calls can be checked straight away without
    // pumping the main queue.
    leaf->resolveChildrenWithCompletion([&](const KesResolvedMenuNodeList &children) {
        ++calls;
        EXPECT_TRUE(children.isEmpty());
    });
    EXPECT_EQ(calls, 1) << "a node without children or block answers an empty list at once";
}

// The path under test: a request runs the block, the block delivers from another thread, the node
// stores the list on the main thread and then answers the waiting completions. Later requests are
// served from the stored list.
TEST(KesResolvedMenuNode, LazyChildrenAreStoredOnceOnTheMainQueue)
{
    std::atomic<int> blockRuns{0};
    // Delivers from a worker thread, twice: the second delivery must change nothing.
    const auto submenu = KesMenuSubmenu::submenuWithTitle(
        "Lazy", nullptr,
        [&blockRuns](const KesMenuNode::ChildrenDelivery &deliver) {
            ++blockRuns;
            // The thread owns a copy of deliver, since the reference passed to the block may not
            // outlive the block's return. It touches none of the test's locals, so detaching it is
            // possible.
            std::thread([deliver] {
                deliver({action("First")});
                // Two titles instead of one: if this list replaced the first or were added to it,
                // the recorded titles would differ from "First".
                deliver({action("Second"), action("Third")});
            }).detach();
        },
        false);
    const auto node = std::make_shared<KesResolvedMenuNode>(submenu, nullptr);
    EXPECT_FALSE(node->hasResolvedChildren());
    EXPECT_TRUE(node->children().isEmpty());

    std::vector<QStringList> delivered;
    const auto record = [&](const KesResolvedMenuNodeList &children) {
        EXPECT_TRUE(platform::isMainThread());
        QStringList titles;
        for (const auto &child : children)
            titles.append(child->displayTitle());
        delivered.push_back(titles);
    };
    node->resolveChildrenWithCompletion(record);
    node->resolveChildrenWithCompletion(record); // asked again before the delivery: the same one answers
    // Even if the worker has already delivered, nothing may arrive here, because the main queue
    // has not been pumped since the requests.
    EXPECT_TRUE(delivered.empty()) << "never inside the call";
    ASSERT_TRUE(kestest::pumpUntil([&] { return delivered.size() == 2; }));
    // Gives the second delivery time to arrive, so an extra completion caused by it would be
    // counted below.
    kestest::pumpFor(20);
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered.at(0), QStringList{"First"});
    EXPECT_EQ(delivered.at(1), QStringList{"First"});
    EXPECT_EQ(blockRuns.load(), 1);

    node->resolveChildrenWithCompletion(record);
    EXPECT_EQ(delivered.size(), 3u) << "answered from what was stored, at once";
    EXPECT_EQ(blockRuns.load(), 1);
}

// A completion is called only if the node still exists and its children come; otherwise it is
// dropped without an empty list as a substitute.
TEST(KesResolvedMenuNode, LazyChildrenOfAGoneNodeOrThatNeverComeCompleteNothing)
{
    KesMenuNode::ChildrenDelivery kept;
    const auto held = KesMenuSubmenu::submenuWithTitle(
        "Held", nullptr, [&kept](const KesMenuNode::ChildrenDelivery &deliver) { kept = deliver; }, false);
    int completions = 0;
    {
        // The test's only reference to the node, released at the end of this scope while the
        // delivery function lives on in kept.
        const auto node = std::make_shared<KesResolvedMenuNode>(held, nullptr);
        node->resolveChildrenWithCompletion([&](const KesResolvedMenuNodeList &) { ++completions; });
        // No pumping has happened yet, so the block must already have run during the call.
        ASSERT_TRUE(kept);
    } // the block does not keep the node alive while it runs
    // Delivering to a destroyed node must neither crash nor complete the request.
    kept({action("Late")});
    kestest::pumpFor(20);
    EXPECT_EQ(completions, 0);

    const auto never = KesMenuSubmenu::submenuWithTitle(
        "Never", nullptr, [](const KesMenuNode::ChildrenDelivery &) {}, false);
    const auto node = std::make_shared<KesResolvedMenuNode>(never, nullptr);
    node->resolveChildrenWithCompletion([&](const KesResolvedMenuNodeList &) { ++completions; });
    kestest::pumpFor(20);
    EXPECT_EQ(completions, 0);
}

// Nodes of a grouping case: "a" an action, "|0" and "|1" separators, "S[x,y]" a section, "P[x,y]" a
// section that begins a new page.
KesResolvedMenuNodeList parseNodes(const QStringList &specs)
{
    KesMenuNodeList nodes;
    for (const QString &spec : specs) {
        // The first character decides the kind, so an action's title must not begin with a bar, S
        // or P; "|1" gives a separator of style 1.
        if (spec.startsWith('|')) {
            nodes.append(KesMenuSeparator::separatorWithStyle(spec.mid(1).toInt()));
        } else if (spec.startsWith('S') || spec.startsWith('P')) {
            KesMenuNodeList children;
            // Strips the letter and both brackets: "P[x,y]" has six characters, so three are taken
            // from position 2, "x,y". For "P[]" nothing is left, and skipping empty parts gives a
            // section without children instead of one with an untitled action.
            const QString inner = spec.mid(2, spec.size() - 3);
            for (const QString &title : inner.split(',', Qt::SkipEmptyParts))
                children.append(action(title));
            nodes.append(KesMenuSection::sectionWithChildren(children, spec.startsWith('P')));
        } else {
            nodes.append(action(spec));
        }
    }
    // No layout item is passed, so the displayed titles are the letters of the specs.
    return KesResolvedMenuNode::resolvedMenuNodesWithMenuNodes(nodes, nullptr);
}

// Joins titles with commas and groups with slashes, and puts a plus before a group that begins a
// new page: group a followed by a new-page group x, y becomes "a / +x,y".
QString describeGroups(const QList<KesResolvedMenuNodeGroup> &groups)
{
    QStringList parts;
    for (const KesResolvedMenuNodeGroup &group : groups) {
        QStringList titles;
        for (const auto &node : group.nodes())
            titles.append(node->displayTitle());
        parts.append((group.beginsNewPage() ? "+" : "") + titles.join(','));
    }
    return parts.join(" / ");
}

// Sections and separators end the current group, and empty groups are dropped. A wish for a new
// page waits for the next group that has nodes: it survives an empty section (P[] before b) and a
// plain separator after it (|1 |0 b). It is dropped when no group precedes it, as in "|1 a" or the
// first of two P sections, and when none follows.
TEST(KesResolvedMenuNodeGroup, SplitsAtSectionsAndSeparators)
{
    const struct {
        QStringList nodes;
        const char *groups;
    } cases[] = {
        {{"a", "|0", "b"}, "a / b"},
        {{"a", "|1", "b"}, "a / +b"},
        {{"|1", "a"}, "a"},
        {{"a", "P[x,y]"}, "a / +x,y"},
        {{"a", "P[]", "b"}, "a / +b"},
        {{"S[x]", "a"}, "x / a"},
        {{"a", "|1", "|0", "b"}, "a / +b"},
        {{"P[x]", "P[y]"}, "x / +y"},
        {{"a", "|1"}, "a"},
        {{"a", "b", "S[]", "|0"}, "a,b"},
        {{}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nodes.join(' ').toStdString());
        EXPECT_EQ(describeGroups(KesResolvedMenuNodeGroup::groupsFromResolvedMenuNodes(parseNodes(c.nodes))),
                  QString::fromLatin1(c.groups));
    }
}

} // namespace
