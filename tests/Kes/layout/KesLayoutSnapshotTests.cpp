/*
 * Builds small trees of snapshot items by hand and checks the lookups a snapshot derives from
 * them: item by identifier, and parent by identifier. The index comes from a depth-first walk of
 * the root list, in which items without an identifier, and what lies below them, are left out and
 * a later duplicate replaces an earlier one. Other tests pin down the answers of an empty
 * snapshot, its independence from the caller's list, and that an item returns its constructor
 * arguments unchanged.
 */
#include "Kes/layout/KesLayoutSnapshot.h"

#include <gtest/gtest.h>

namespace {

// The kind follows from the children, 1 without and 2 with. The name serves as both raw and shown
// name, which lets a test tell two items of one identifier apart.
KesLayoutSnapshotItemPtr item(const QString &identifier, QList<KesLayoutSnapshotItemPtr> children = {},
                              const QString &name = QString())
{
    // Reading children.isEmpty() next to std::move(children) is fine in either order: the move is
    // only a cast here, and the list is emptied later, when the item is constructed.
    return std::make_shared<KesLayoutSnapshotItem>(identifier, children.isEmpty() ? 1 : 2, QString(),
                                                   QString(), QString(), name, QString(), QString(), name,
                                                   nullptr, 0, 0, 0, true, true, true, std::move(children));
}

TEST(KesLayoutSnapshot, IndexesItemsAndParents)
{
    const auto deep = item("deep");
    const auto inner = item("inner", {deep});
    const auto folder = item("folder", {item("leaf"), inner});
    // An item without identifier gets no entry, and its child is not indexed either, although the
    // child has an identifier of its own.
    const auto hidden = item("", {item("below-nameless")});
    const auto root = item("root");
    const KesLayoutSnapshot snapshot({folder, hidden, root});

    const struct {
        const char *identifier;
        bool indexed;
        const char *parent; // null: none
    } cases[] = {
        {"folder", true, nullptr},
        {"leaf", true, "folder"},
        {"inner", true, "folder"},
        {"deep", true, "inner"},
        {"root", true, nullptr},
        {"", false, nullptr},
        {"below-nameless", false, nullptr},
        {"unknown", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        const QString id = QString::fromLatin1(c.identifier);
        EXPECT_EQ(snapshot.itemWithIdentifier(id) != nullptr, c.indexed);
        // An item at the root, one left out of the index and an unknown one all give the same
        // empty parent, so only the lookup of the item itself tells them apart.
        EXPECT_EQ(snapshot.parentIdentifierForItemIdentifier(id),
                  c.parent ? QString::fromLatin1(c.parent) : QString());
        const KesLayoutSnapshotItemPtr parent = snapshot.parentItemForIdentifier(id);
        EXPECT_EQ(parent ? parent->identifier() : QString(),
                  c.parent ? QString::fromLatin1(c.parent) : QString());
    }
    // The five are folder, leaf, inner, deep and root; of these leaf, inner and deep have a
    // parent, which makes the three entries of the other map.
    EXPECT_EQ(snapshot.itemsByIdentifier().size(), 5);
    EXPECT_EQ(snapshot.parentIdentifiersByIdentifier().size(), 3) << "no entries for root items";
    // These compare pointers: the snapshot hands back the very objects it was given.
    EXPECT_EQ(snapshot.itemWithIdentifier("deep"), deep);
    EXPECT_EQ(snapshot.parentItemForIdentifier("deep"), inner);
}

TEST(KesLayoutSnapshot, AnEmptySnapshotAnswersNothing)
{
    const KesLayoutSnapshot snapshot({});
    EXPECT_TRUE(snapshot.rootItems().isEmpty());
    EXPECT_TRUE(snapshot.itemsByIdentifier().isEmpty());
    EXPECT_FALSE(snapshot.itemWithIdentifier("x"));
    // Null, not just empty, is the answer for "no parent".
    EXPECT_TRUE(snapshot.parentIdentifierForItemIdentifier("x").isNull());
    EXPECT_FALSE(snapshot.parentItemForIdentifier("x"));
}

TEST(KesLayoutSnapshot, TheLaterVisitOfADuplicateWins)
{
    const auto first = item("dup", {}, "first");
    const auto second = item("dup", {}, "second");
    const auto holder = item("holder", {second});
    // The walk meets first at the root, then holder, then second below it. The last visit sets
    // both the item and its parent.
    const KesLayoutSnapshot snapshot({first, holder});
    EXPECT_EQ(snapshot.itemWithIdentifier("dup"), second);
    EXPECT_EQ(snapshot.parentIdentifierForItemIdentifier("dup"), "holder");

    // Depth first: a duplicate below an earlier root item loses to a later root item.
    const KesLayoutSnapshot reversed({holder, first});
    // Now second is met below holder before first at the root. The visit at the root must also
    // drop the parent entry left by the earlier one, or the item would still claim to be in
    // holder.
    EXPECT_EQ(reversed.itemWithIdentifier("dup"), first);
    EXPECT_TRUE(reversed.parentIdentifierForItemIdentifier("dup").isNull()) << "a root item has no parent";
}

TEST(KesLayoutSnapshot, KeepsItsOwnCopyOfTheRootList)
{
    QList<KesLayoutSnapshotItemPtr> roots{item("a")};
    const KesLayoutSnapshot snapshot(roots);
    // Both kinds of change are tried, growing the list and replacing an element; neither may show
    // in the snapshot.
    roots.append(item("b"));
    roots[0] = item("c");
    ASSERT_EQ(snapshot.rootItems().size(), 1);
    EXPECT_EQ(snapshot.rootItems().first()->identifier(), "a");
    EXPECT_FALSE(snapshot.itemWithIdentifier("b"));
}

TEST(KesLayoutSnapshot, ItemsKeepWhatTheyWereGiven)
{
    const auto child = item("child");
    // Neighbouring arguments of the same type mostly get different values, so that a mix-up in the
    // constructor shows, and the flags are false where the helper above passes true.
    const KesLayoutSnapshotItem folder("id", 2, "provider", "content", "options", "raw name", "raw icon",
                                       "blue", "Shown", nullptr, 3, 1, 2, false, false, false, {child});
    EXPECT_EQ(folder.identifier(), "id");
    EXPECT_EQ(folder.kind(), 2);
    EXPECT_EQ(folder.providerIdentifier(), "provider");
    EXPECT_EQ(folder.providerContentDigest(), "content");
    EXPECT_EQ(folder.optionDigest(), "options");
    EXPECT_EQ(folder.rawName(), "raw name");
    EXPECT_EQ(folder.rawIcon(), "raw icon");
    EXPECT_EQ(folder.colorKey(), "blue");
    EXPECT_EQ(folder.displayName(), "Shown");
    EXPECT_FALSE(folder.displayIcon());
    EXPECT_EQ(folder.presentationMode(), 3);
    EXPECT_EQ(folder.separatorStyle(), 1);
    EXPECT_EQ(folder.insertionPoint(), 2);
    EXPECT_FALSE(folder.arePresentationCommandsEnabled());
    EXPECT_FALSE(folder.isTemplateAvailable());
    EXPECT_FALSE(folder.isEnabled());
    EXPECT_EQ(folder.children(), (QList<KesLayoutSnapshotItemPtr>{child}));
}

} // namespace
