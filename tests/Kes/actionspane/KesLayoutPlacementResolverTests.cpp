// Where a moved row of the Actions pane lands: drops resolved from the outline's proposal and the
// pointer, the folder nesting limit with its move to the nearer line, the move rule before hidden actions,
// and the placement line, each over a small tree and rows 24 points high, indented 24 points per level.

#include "Kes/actionspane/KesLayoutPlacementResolver.h"
#include "Kes/actionspane/KesPrefsLayoutTree.h"

#include "Kes/actionspane/ActionsPaneTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");
constexpr qreal kRow = 24;
constexpr qreal kIndent = 24;

/// A tree with the folders in `expanded` open, and its rows as an outline would show them: row i at
/// y = 24 i, its icon at x = 24 (level + 1).
class Outline {
public:
    Outline(QList<KesLayoutSnapshotItemPtr> roots, QSet<QString> expanded)
        : m_snapshot(std::move(roots)), m_expanded(std::move(expanded))
    {
        m_providers->add(kCopy, QStringLiteral("Copy"));
        m_tree = std::make_unique<KesPrefsLayoutTree>(m_snapshot, m_providers);
        m_geometry.indentation = kIndent;
        m_geometry.trailingX = 300;
        addRows(m_tree->rootItems(), 0);
    }

    KesLayoutPlacementResolver resolver(bool withRows = true) const
    {
        KesLayoutPlacementResolver::Seams seams;
        const KesPrefsLayoutTree *tree = m_tree.get();
        seams.visibleChildren = [tree](const KesPrefsItemInfoPtr &parent) {
            return parent ? tree->childrenForItem(parent) : tree->rootItems();
        };
        seams.parentOf = [tree](const KesPrefsItemInfoPtr &item) {
            return tree->parentItemForParentIdentifier(
                tree->parentIdentifierForItemIdentifier(item->layoutItemIdentifier()));
        };
        seams.snapshotChildIdentifiers = [this](const KesPrefsItemInfoPtr &parent) {
            QStringList identifiers;
            const auto children =
                parent ? m_snapshot.itemWithIdentifier(parent->layoutItemIdentifier())->children()
                       : m_snapshot.rootItems();
            for (const KesLayoutSnapshotItemPtr &child : children)
                identifiers.append(child->identifier());
            return identifiers;
        };
        seams.isExpanded = [this](const KesPrefsItemInfoPtr &folder) {
            return m_expanded.contains(folder->layoutItemIdentifier());
        };
        return withRows ? KesLayoutPlacementResolver(seams, m_geometry)
                        : KesLayoutPlacementResolver(seams, KesLayoutPlacementResolver::Geometry());
    }
    /// Null for "" (the top level).
    KesPrefsItemInfoPtr row(const char *identifier) const
    {
        return *identifier ? m_tree->itemWithLayoutItemIdentifier(QString::fromLatin1(identifier)) : nullptr;
    }

private:
    void addRows(const QList<KesPrefsItemInfoPtr> &items, int level)
    {
        for (const KesPrefsItemInfoPtr &item : items) {
            KesLayoutPlacementResolver::ShownRow row;
            row.item = item;
            row.level = level;
            row.rect = QRectF(kIndent * (level + 1), kRow * m_geometry.rows.size(),
                              300 - kIndent * (level + 1), kRow);
            if (item->kind() != 3)
                row.iconLeadingX = row.rect.left();
            m_geometry.rows.append(row);
            if (m_expanded.contains(item->layoutItemIdentifier()))
                addRows(m_tree->childrenForItem(item), level + 1);
        }
    }

    KesLayoutSnapshot m_snapshot;
    QSet<QString> m_expanded;
    std::shared_ptr<FakeProviderSource> m_providers = std::make_shared<FakeProviderSource>();
    std::unique_ptr<KesPrefsLayoutTree> m_tree;
    KesLayoutPlacementResolver::Geometry m_geometry;
};

KesLayoutSnapshotItemPtr hidden(const QString &identifier)
{
    SnapshotItemFields fields;
    fields.templateAvailable = false;
    return action(identifier, QStringLiteral("com.example.not-installed"), identifier, fields);
}

/// Rows (y): A1 0, F1 24 { A2 48, F2 72 { A3 96 }, H1 hidden }, F3 120 (closed) { A4 }, A5 144, S1 168.
Outline sample()
{
    return Outline(
        {action("A1", kCopy, "A1"),
         folder("F1", "F1",
                {action("A2", kCopy, "A2"), folder("F2", "F2", {action("A3", kCopy, "A3")}), hidden("H1")}),
         folder("F3", "F3", {action("A4", kCopy, "A4")}), action("A5", kCopy, "A5"), separator("S1")},
        {"F1", "F2"});
}

/// "parent:visible index:layout index", the parent "top" for the top level; "refused" for none.
QString resolved(const Outline &outline, const char *moved, QPointF point, const char *proposed,
                 qsizetype index)
{
    const auto target =
        outline.resolver().resolveDrop(outline.row(moved), point, outline.row(proposed), index);
    if (!target)
        return QStringLiteral("refused");
    return QStringLiteral("%1:%2:%3")
        .arg(target->parent ? target->parent->layoutItemIdentifier() : QStringLiteral("top"))
        .arg(target->visibleChildIndex)
        .arg(target->layoutChildIndex);
}

TEST(KesLayoutPlacementResolverTest, ADropResolvesByTheProposalAndThePointer)
{
    const Outline outline = sample();
    const struct {
        const char *name;
        const char *moved;
        QPointF point;
        const char *proposed; // "" for the top level
        qsizetype index;
        const char *expected;
    } cases[] = {
        {"on a folder, in as far as its children: its end", "A5", {60, 130}, "F3", -1, "F3:1:1"},
        {"on a folder, further left: right after it", "A1", {30, 130}, "F3", -1, "top:3:2"},
        {"on an action", "A1", {60, 150}, "A5", -1, "refused"},
        {"below an open folder's last row, pointer in: the folder's end, before its hidden action",
         "A5",
         {80, 120},
         "",
         2,
         "F1:2:2"},
        {"below an open folder's last row, pointer out: the top level", "A5", {30, 120}, "", 2, "top:2:2"},
        {"a folder's top, pointer left of its children's icons: after the folder",
         "A5",
         {30, 48},
         "F1",
         0,
         "top:2:2"},
        {"a folder's top, pointer at its children's icons", "A5", {60, 48}, "F1", 0, "F1:0:0"},
        {"a folder's end, pointer left of its children: after it, one level up",
         "A5",
         {50, 120},
         "F2",
         1,
         "F1:2:2"},
        {"a folder's end, pointer in", "A1", {80, 120}, "F2", 1, "F2:1:1"},
        {"where the row is", "A5", {30, 144}, "", 3, "top:3:3"},
        {"just below itself", "A5", {30, 168}, "", 4, "top:4:3"},
        {"a folder into itself", "F1", {100, 110}, "F2", 1, "refused"},
        {"a folder onto itself", "F2", {100, 84}, "F2", -1, "refused"},
        {"between the children of an action", "A1", {30, 10}, "A1", 0, "refused"},
        {"beyond the last row", "A1", {30, 300}, "", 7, "refused"},
        {"a child index below -1", "A1", {30, 10}, "", -2, "refused"},
        {"no row dragged", "", {30, 10}, "", 0, "refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolved(outline, c.moved, c.point, c.proposed, c.index), QString::fromLatin1(c.expected));
    }
}

TEST(KesLayoutPlacementResolverTest, AFolderGoesUpToTheNearerLineWhereItsFoldersStayFiveDeep)
{
    // Rows: D1 0 { D2 24 { D3 48 { D4 72 { A9 96 } } } }, E1 120 { E2 144 }: E1 holds folders two deep.
    const Outline outline(
        {folder(
             "D1", "D1",
             {folder("D2", "D2", {folder("D3", "D3", {folder("D4", "D4", {action("A9", kCopy, "A9")})})})}),
         folder("E1", "E1", {folder("E2", "E2")})},
        {"D1", "D2", "D3", "D4", "E1"});
    const KesLayoutPlacementResolver resolver = outline.resolver();
    EXPECT_EQ(resolver.folderSubtreeDepthForItem(outline.row("E1")), 2);
    EXPECT_EQ(resolver.folderSubtreeDepthForItem(outline.row("A9")), 0);
    EXPECT_EQ(resolver.folderDepthForParentItem(outline.row("D4")), 4);
    EXPECT_EQ(resolver.folderDepthForParentItem(nullptr), 0);
    const struct {
        const char *name;
        QPointF point;
        const char *proposed;
        qsizetype index;
        const char *expected;
    } cases[] = {
        {"into the folder three deep", {200, 72}, "D3", 0, "D3:0:0"},
        // Four deep it would be six: before D4 (line at 72.5) or after it and A9 (line at 120.5).
        {"into the folder four deep, nearer the line after it", {200, 97}, "D4", 0, "D3:1:1"},
        {"into the folder four deep, nearer the line before it", {200, 90}, "D4", 0, "D3:0:0"},
        {"on the folder four deep, nearer the line before it", {200, 84}, "D4", -1, "D3:0:0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolved(outline, "E1", c.point, c.proposed, c.index), QString::fromLatin1(c.expected));
    }
    // Without the pointer (a new folder) it goes after the row on the way up.
    const auto remapped = resolver.remapFolderTarget(1, outline.row("D4"), 0, std::nullopt);
    ASSERT_TRUE(remapped);
    EXPECT_EQ(remapped->first, outline.row("D4"));
    EXPECT_FALSE(resolver.remapFolderTarget(6, outline.row("D1"), 0, std::nullopt));
    EXPECT_FALSE(resolver.remapFolderTarget(6, nullptr, 0, std::nullopt));
}

TEST(KesLayoutPlacementResolverTest, TheMoveRuleCountsHiddenActionsAndLeavesOutTheMovedRow)
{
    const Outline outline = sample();
    const KesLayoutPlacementResolver resolver = outline.resolver(false);
    const struct {
        const char *moved;
        const char *parent;
        qsizetype visibleIndex;
        qsizetype expected;
    } cases[] = {
        {"A5", "F1", 2, 2},  // after F2, before the hidden H1
        {"A2", "F1", 2, 1},  // A2 leaves its place above: one less
        {"A2", "F1", 0, 0},  // where it is
        {"A3", "F2", 0, 0},  // no sibling left: the top
        {"A3", "F2", 2, -1}, // beyond the children left
        {"A1", "", 5, 4},    // the top level's end
        {"A1", "F3", 1, 1},  // a closed folder's end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.moved) + " to " + c.parent + " " + std::to_string(c.visibleIndex));
        EXPECT_EQ(resolver.layoutChildIndexForMovingItem(outline.row(c.moved), outline.row(c.parent),
                                                         c.visibleIndex),
                  c.expected);
    }
}

TEST(KesLayoutPlacementResolverTest, ThePlacementLineLiesOnTheRowsAndStartsAtTheirIcons)
{
    const Outline outline = sample();
    const KesLayoutPlacementResolver resolver = outline.resolver();
    const struct {
        const char *parent;
        qsizetype index;
        qreal y;
        qreal minX;
    } cases[] = {
        {"", 0, 0.5, 24},                           // above the first row
        {"F1", 0, 48.5, 48},                        // above A2
        {"F1", 2, 120.5, 48},                       // below F2 and the row shown under it
        {"F2", 1, 120.5, 72}, {"F3", 0, 144.5, 48}, // a closed folder: below its row, at its children's level
        {"", 5, 192.5, 24}, // below the separator, which has no icon: at the level's first icon
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.parent) + " " + std::to_string(c.index));
        EXPECT_EQ(resolver.insertionLineY(outline.row(c.parent), c.index), std::optional<qreal>(c.y));
        EXPECT_EQ(resolver.insertionLineMinX(outline.row(c.parent), c.index), c.minX);
        EXPECT_EQ(resolver.insertionLineMaxX(outline.row(c.parent), c.index), 300);
    }
    EXPECT_FALSE(resolver.insertionLineY(nullptr, 6)) << "beyond the top level's rows";
    // With no rows at all the line lies at the top.
    const Outline empty({}, {});
    EXPECT_EQ(empty.resolver().insertionLineY(nullptr, 0), std::optional<qreal>(0.5));
    EXPECT_EQ(empty.resolver().insertionLineMaxX(nullptr, 0), 300);
}

} // namespace
