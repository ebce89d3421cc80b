/*
 * Grows and changes an in-memory tree of rows with a seeded generator. fill() builds the tree,
 * edit() and editSingleRow() change it in place, and snapshot() turns its present state into
 * layout items, so a caller takes one before and one after an edit to get a pair to compare. The
 * changing methods share one generator and one identifier counter, so the order of calls decides
 * the outcome as much as the seed does. They work through pointers into the nested vectors, which
 * have to be collected again once a vector has changed.
 */
#pragma once

// Random layouts and random edits of them for the outline's property tests. A layout is a plain tree of
// identifiers that turns into a snapshot; an edit deletes, inserts, moves, renames or hides rows, and on
// request does one of the two changes that take rows across a folder that appears or disappears at the
// same time: a child moved out of a folder deleted with it, a row moved into a folder inserted with it.

#include "Kes/actionspane/ActionsPaneTestSupport.h"

#include <QString>

#include <random>
#include <vector>

// Kind 2 is the folder and the only kind given children; kind 1 is the only one given a provider
// or hidden. Children are held by value, so moving or erasing a node takes its whole subtree
// along.
struct RandomLayoutNode {
    QString identifier;
    qint32 kind = 1; // KesLayoutItemKind
    QString name;
    bool hidden = false;
    std::vector<RandomLayoutNode> children;
};

class RandomLayout {
public:
    static inline const QString kProvider = QStringLiteral("app.kestrix.builtin.copy");

    explicit RandomLayout(unsigned seed) : m_random(seed) {}

    std::vector<RandomLayoutNode> roots;
    // The two counters only grow, and only when a crossing change really happened, since either
    // change can find nothing suitable and do nothing.
    int crossedOutOfDeletedFolder = 0;
    int crossedIntoInsertedFolder = 0;
    /// Whether new actions may be hidden (their extension not installed).
    bool allowHidden = true;

    // Rows go in one at a time, so a later one may land in a folder made earlier, and a folder may
    // stay empty.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            insertRandom();
    }

    KesLayoutSnapshot snapshot() const { return KesLayoutSnapshot(itemsFor(roots)); }

    /// One to three random edits, with the two crossing changes now and then.
    void edit()
    {
        const int steps = 1 + pick(3);
        for (int i = 0; i < steps; ++i)
            editOnce();
        // Each crossing change has its own one-in-four draw, so one edit can include both, one or
        // neither.
        if (pick(4) == 0)
            moveOutOfDeletedFolder();
        if (pick(4) == 0)
            moveIntoInsertedFolder();
    }

    /// One row deleted, inserted or moved.
    void editSingleRow()
    {
        const int choice = pick(3);
        std::vector<std::vector<RandomLayoutNode> *> lists;
        collectLists(roots, lists);
        // With 20 rows or fewer a drawn deletion falls through to the move below, which keeps the
        // tree from shrinking away. Children count as rows here.
        if (choice == 0 && count(roots) > 20) {
            auto *list = lists[size_t(pick(int(lists.size())))];
            if (!list->empty())
                list->erase(list->begin() + pick(int(list->size())));
            return;
        }
        if (choice == 1) {
            // One insertion in four is a folder, which arrives with one child already in it.
            RandomLayoutNode node = newNode(pick(4) == 0 ? 2 : 1);
            if (node.kind == 2)
                node.children.push_back(newNode(1));
            auto *list = lists[size_t(pick(int(lists.size())))];
            list->insert(list->begin() + pick(int(list->size()) + 1), std::move(node));
            return;
        }
        auto *list = lists[size_t(pick(int(lists.size())))];
        if (list->empty())
            return;
        const size_t index = size_t(pick(int(list->size())));
        RandomLayoutNode moving = std::move((*list)[index]);
        list->erase(list->begin() + qsizetype(index));
        // The lists are collected again after the erase because it shifts later siblings, leaving
        // the old pointers to their children stale. As the moving row is out of the tree by now, a
        // folder cannot be put into itself or its own descendants.
        lists.clear();
        collectLists(roots, lists);
        auto *target = lists[size_t(pick(int(lists.size())))];
        target->insert(target->begin() + pick(int(target->size()) + 1), std::move(moving));
    }

private:
    // Gives 0 to bound - 1. A bound of zero or less gives 0 without drawing, which is no valid
    // index into an empty list, so callers check for that first. Insertions pass size + 1 to allow
    // the end: three rows give positions 0 to 3.
    int pick(int bound)
    {
        return bound <= 0 ? 0 : int(std::uniform_int_distribution<int>(0, bound - 1)(m_random));
    }

    // The counter only goes up, so an identifier is never reused, even after its row is deleted;
    // the first row is "r1", named "Row 1".
    RandomLayoutNode newNode(qint32 kind)
    {
        RandomLayoutNode node;
        node.identifier = QStringLiteral("r%1").arg(++m_next);
        node.kind = kind;
        node.name = QStringLiteral("Row %1").arg(m_next);
        return node;
    }

    static int count(const std::vector<RandomLayoutNode> &nodes)
    {
        int total = 0;
        for (const RandomLayoutNode &node : nodes)
            total += 1 + count(node.children);
        return total;
    }

    // Every children list a row may go into: the top level and each folder's.
    static void collectLists(std::vector<RandomLayoutNode> &nodes,
                             std::vector<std::vector<RandomLayoutNode> *> &lists)
    {
        // The top level is added unconditionally, so the result is never empty and a random index
        // into it is valid.
        lists.push_back(&nodes);
        for (RandomLayoutNode &node : nodes)
            if (node.kind == 2)
                collectLists(node.children, lists);
    }

    static void collectNodes(std::vector<RandomLayoutNode> &nodes, std::vector<RandomLayoutNode *> &all)
    {
        for (RandomLayoutNode &node : nodes) {
            all.push_back(&node);
            collectNodes(node.children, all);
        }
    }

    void insertRandom()
    {
        std::vector<std::vector<RandomLayoutNode> *> lists;
        collectLists(roots, lists);
        // Rolls 0 to 5 make kind 1, 6 and 7 a folder, 8 and 9 kind 3.
        const int roll = pick(10);
        RandomLayoutNode node = newNode(roll < 6 ? 1 : roll < 8 ? 2 : 3);
        // The draw comes last, so pick(8) uses up a random number only for kind 1 with hiding
        // allowed; reordering the conditions would change the layouts a seed gives.
        node.hidden = allowHidden && node.kind == 1 && pick(8) == 0;
        auto *list = lists[size_t(pick(int(lists.size())))];
        list->insert(list->begin() + pick(int(list->size()) + 1), std::move(node));
    }

    void editOnce()
    {
        std::vector<std::vector<RandomLayoutNode> *> lists;
        collectLists(roots, lists);
        std::vector<RandomLayoutNode *> all;
        collectNodes(roots, all);
        // Rolls 0 to 2 insert, 3 and 4 delete, 5 to 7 move, 8 renames and 9 flips hidden on a kind
        // 1 row. An empty tree always inserts, so the last two have a row to pick from. A deletion
        // or move that draws an empty list does nothing.
        const int roll = pick(10);
        if (roll < 3 || all.empty()) {
            insertRandom();
        } else if (roll < 5) {
            auto *list = lists[size_t(pick(int(lists.size())))];
            if (!list->empty())
                list->erase(list->begin() + pick(int(list->size())));
        } else if (roll < 8) {
            auto *list = lists[size_t(pick(int(lists.size())))];
            if (list->empty())
                return;
            const size_t index = size_t(pick(int(list->size())));
            RandomLayoutNode moving = std::move((*list)[index]);
            list->erase(list->begin() + qsizetype(index));
            lists.clear();
            collectLists(roots, lists);
            auto *target = lists[size_t(pick(int(lists.size())))];
            target->insert(target->begin() + pick(int(target->size()) + 1), std::move(moving));
        } else if (roll < 9) {
            RandomLayoutNode *node = all[size_t(pick(int(all.size())))];
            node->name += QStringLiteral("'");
        } else {
            RandomLayoutNode *node = all[size_t(pick(int(all.size())))];
            if (node->kind == 1)
                node->hidden = !node->hidden;
        }
    }

    void moveOutOfDeletedFolder()
    {
        std::vector<std::vector<RandomLayoutNode> *> lists;
        collectLists(roots, lists);
        // Takes the first folder in collection order whose first child exists and is not hidden,
        // not a random one.
        for (auto *list : lists)
            for (size_t i = 0; i < list->size(); ++i) {
                RandomLayoutNode &folder = (*list)[i];
                if (folder.kind != 2 || folder.children.empty() || folder.children.front().hidden)
                    continue;
                // The child is moved out before the erase, which destroys the folder with its
                // remaining children. The return after it matters too, as the collected pointers
                // may be stale by then.
                RandomLayoutNode child = std::move(folder.children.front());
                list->erase(list->begin() + qsizetype(i));
                roots.insert(roots.begin() + pick(int(roots.size()) + 1), std::move(child));
                ++crossedOutOfDeletedFolder;
                return;
            }
    }

    void moveIntoInsertedFolder()
    {
        if (roots.empty() || roots.front().hidden)
            return;
        RandomLayoutNode moving = std::move(roots.front());
        // The row leaves the top level before the lists are collected, so the new folder cannot be
        // placed inside the very row it holds.
        roots.erase(roots.begin());
        RandomLayoutNode folder = newNode(2);
        folder.children.push_back(std::move(moving));
        if (pick(2) == 0)
            folder.children.push_back(newNode(1));
        std::vector<std::vector<RandomLayoutNode> *> lists;
        collectLists(roots, lists);
        auto *target = lists[size_t(pick(int(lists.size())))];
        target->insert(target->begin() + pick(int(target->size()) + 1), std::move(folder));
        ++crossedIntoInsertedFolder;
    }

    static QList<KesLayoutSnapshotItemPtr> itemsFor(const std::vector<RandomLayoutNode> &nodes)
    {
        QList<KesLayoutSnapshotItemPtr> items;
        for (const RandomLayoutNode &node : nodes) {
            SnapshotItemFields fields;
            // A hidden row stays in the snapshot, marked as having no template available.
            fields.templateAvailable = !node.hidden;
            items.append(snapshotItem(node.identifier, node.kind, node.kind == 1 ? kProvider : QString(),
                                      node.name, itemsFor(node.children), fields));
        }
        return items;
    }

    std::mt19937 m_random;
    int m_next = 0;
};
