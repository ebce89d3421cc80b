/*
 * Turns a proposed drop or move position into a parent, a visible index and a layout index, and
 * works out where the line for it is drawn. resolveDrop first picks the level from the pointer's
 * x, then lifts a folder to a level it fits in, refuses a folder inside itself, and last converts
 * the index with layoutChildIndexForMovingItem. The pointer is compared with the same line
 * coordinates that the insertionLine methods give for drawing. Tree answers come through m_seams
 * and shown rows from m_geometry, so both must describe the same state of the outline.
 */
#include "Kes/actionspane/KesLayoutPlacementResolver.h"

#include <cmath>

namespace {

constexpr qint32 kFolder = 2;
// The line reaches at least this far right of its circle, however narrow the list.
constexpr qreal kMinimumLineLength = 12.5;

// A null item counts as no folder, so callers can pass the top level without a check of their own.
bool isFolder(const KesPrefsItemInfoPtr &item)
{
    return item && item->kind() == kFolder;
}

// On the pixel grid, so the 2-point line is drawn sharp.
qreal onPixel(qreal y)
{
    // Both 40.0 and 40.8 give 40.5.
    return std::floor(y) + 0.5;
}

} // namespace

KesLayoutPlacementResolver::KesLayoutPlacementResolver(Seams seams) : m_seams(std::move(seams)) {}

KesLayoutPlacementResolver::KesLayoutPlacementResolver(Seams seams, Geometry geometry)
    : m_seams(std::move(seams)), m_geometry(std::move(geometry))
{}

int KesLayoutPlacementResolver::folderDepthForParentItem(const KesPrefsItemInfoPtr &parent) const
{
    int depth = 0;
    // Bounded by the rows there are, so a cycle in a broken tree cannot hang the drag.
    int guard = 0;
    // The walk starts at the parent itself, so a folder directly at the top level gives 1. Rows
    // that are not folders are passed through without being counted, and the walk ends after 1000
    // rows at the latest.
    for (KesPrefsItemInfoPtr row = parent; row && guard < 1000; row = m_seams.parentOf(row), ++guard)
        depth += isFolder(row) ? 1 : 0;
    return depth;
}

int KesLayoutPlacementResolver::folderSubtreeDepthForItem(const KesPrefsItemInfoPtr &item) const
{
    if (!isFolder(item))
        return 0;
    int deepest = 0;
    // Only visible children are seen here, so a folder nested among hidden ones adds nothing. A
    // folder holding one folder of plain actions gives 1 + (1 + 0) = 2.
    for (const KesPrefsItemInfoPtr &child : m_seams.visibleChildren(item))
        deepest = std::max(deepest, folderSubtreeDepthForItem(child));
    return 1 + deepest;
}

bool KesLayoutPlacementResolver::folderSubtreeDepthFitsInParentItem(int subtreeDepth,
                                                                    const KesPrefsItemInfoPtr &parent) const
{
    // A subtree of depth 2 fits under a parent at folder depth 3 (5 < 6) but not at depth 4 (6 < 6
    // fails). A plain action has depth 0.
    return subtreeDepth + folderDepthForParentItem(parent) < kFolderDepthLimit;
}

bool KesLayoutPlacementResolver::isItemWithinFolder(const KesPrefsItemInfoPtr &item,
                                                    const KesPrefsItemInfoPtr &folder) const
{
    // Without this, a folder with an empty identifier would match any row whose identifier is
    // empty too.
    if (!folder || folder->layoutItemIdentifier().isEmpty())
        return false;
    int guard = 0;
    // Rows are matched by identifier, not by handle, and the walk starts at the item itself, so
    // the folder counts as being within itself.
    for (KesPrefsItemInfoPtr row = item; row && guard < 1000; row = m_seams.parentOf(row), ++guard)
        if (row->layoutItemIdentifier() == folder->layoutItemIdentifier())
            return true;
    return false;
}

// The index is reduced in two steps: first the moved row is taken out of the visible rows, then a
// visible neighbour is looked up among the layout children. With A, B, C visible and A, H, B, C in
// the layout, moving A to visible index 2 leaves B, C and index 1. The anchor is C, found at 2 in
// H, B, C, so the result is 2.
qsizetype KesLayoutPlacementResolver::layoutChildIndexForMovingItem(const KesPrefsItemInfoPtr &item,
                                                                    const KesPrefsItemInfoPtr &parent,
                                                                    qsizetype visibleChildIndex) const
{
    if (!item || visibleChildIndex < 0)
        return -1;
    const QString identifier = item->layoutItemIdentifier();
    QList<KesPrefsItemInfoPtr> remaining;
    qsizetype index = visibleChildIndex;
    const QList<KesPrefsItemInfoPtr> visible = m_seams.visibleChildren(parent);
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (visible[i]->layoutItemIdentifier() == identifier) {
            // Taking out a row above the target shifts the target up by one. A row at or below it
            // leaves the index as it is.
            if (i < visibleChildIndex)
                --index;
            continue;
        }
        remaining.append(visible[i]);
    }
    // This has to come before the lookup of the anchor, which would otherwise read past the end of
    // the list.
    if (index > remaining.size())
        return -1;
    // With no visible sibling left there is nothing to anchor to, so the row goes first, ahead of
    // any hidden children.
    if (remaining.isEmpty())
        return 0;
    QStringList children = m_seams.snapshotChildIdentifiers(parent);
    children.removeAll(identifier);
    const bool atEnd = index == remaining.size();
    // At the end no row follows the target, so the last sibling serves as anchor and the result is
    // one past it. Elsewhere the anchor is the row that the moved one pushes down.
    const KesPrefsItemInfoPtr &anchor = atEnd ? remaining.constLast() : remaining[index];
    const qsizetype position = children.indexOf(anchor->layoutItemIdentifier());
    // The snapshot does not list the anchor, so it does not match the visible rows and no index
    // can be given.
    if (position < 0)
        return -1;
    return atEnd ? position + 1 : position;
}

// A target that fits is handed back unchanged. Otherwise the given index is dropped, and the new
// one is counted from the row through which the climb reached the level that fits. With subtree
// depth 2 and a parent at depth 4, the sum 6 is refused. One folder up, at depth 3, the sum 5
// fits, and the result lies just before or after the old parent there.
std::optional<std::pair<KesPrefsItemInfoPtr, qsizetype>>
KesLayoutPlacementResolver::remapFolderTarget(int subtreeDepth, const KesPrefsItemInfoPtr &parent,
                                              qsizetype visibleChildIndex,
                                              std::optional<qreal> pointerY) const
{
    if (folderSubtreeDepthFitsInParentItem(subtreeDepth, parent))
        return std::make_pair(parent, visibleChildIndex);
    if (!parent)
        return std::nullopt;
    KesPrefsItemInfoPtr child = parent;
    KesPrefsItemInfoPtr level = m_seams.parentOf(parent);
    // The child trails one step behind the level, so at the end it is the direct child of the
    // level that was found. The loop also ends at the top level, which the next check still has to
    // accept.
    while (level && !folderSubtreeDepthFitsInParentItem(subtreeDepth, level)) {
        child = level;
        level = m_seams.parentOf(level);
    }
    if (!folderSubtreeDepthFitsInParentItem(subtreeDepth, level))
        return std::nullopt;
    const qsizetype at = m_seams.visibleChildren(level).indexOf(child);
    if (at < 0)
        return std::nullopt;
    if (!pointerY)
        return std::make_pair(level, at + 1);
    const std::optional<qreal> before = insertionLineY(level, at);
    const std::optional<qreal> after = insertionLineY(level, at + 1);
    if (!before || !after)
        return std::nullopt;
    // The comparison is strict, so a pointer exactly midway between both lines gives the position
    // before the row.
    const bool nearerAfter = std::abs(*pointerY - *after) < std::abs(*pointerY - *before);
    return std::make_pair(level, nearerAfter ? at + 1 : at);
}

std::optional<std::pair<KesPrefsItemInfoPtr, qsizetype>>
KesLayoutPlacementResolver::positionAfter(const KesPrefsItemInfoPtr &item) const
{
    const KesPrefsItemInfoPtr parent = m_seams.parentOf(item);
    // The row is found by comparing handles, so parentOf and visibleChildren must give equal
    // handles for the same row.
    const qsizetype at = m_seams.visibleChildren(parent).indexOf(item);
    if (at < 0)
        return std::nullopt;
    return std::make_pair(parent, at + 1);
}

std::optional<KesLayoutPlacementResolver::Target>
KesLayoutPlacementResolver::resolveDrop(const KesPrefsItemInfoPtr &moved, const QPointF &point,
                                        const KesPrefsItemInfoPtr &proposedItem,
                                        qsizetype proposedChildIndex) const
{
    if (!moved || !moved->isDraggable() || proposedChildIndex < -1)
        return std::nullopt;
    KesPrefsItemInfoPtr parent;
    qsizetype index = 0;
    if (proposedChildIndex == -1) {
        // On a folder: its end when the pointer is in as far as its children, else right after it.
        if (!isFolder(proposedItem))
            return std::nullopt;
        const qsizetype count = m_seams.visibleChildren(proposedItem).size();
        // The proposed position is the end of the folder, so its x is taken from the last child's
        // icon, or from the folder's own icon plus one indentation when it is empty.
        if (point.x() >= insertionLineMinX(proposedItem, count)) {
            parent = proposedItem;
            index = count;
        } else {
            const auto after = positionAfter(proposedItem);
            if (!after)
                return std::nullopt;
            std::tie(parent, index) = *after;
        }
    } else {
        if (proposedItem && !isFolder(proposedItem))
            return std::nullopt;
        parent = proposedItem;
        index = proposedChildIndex;
        // Where two levels meet, the pointer's x says which one.
        if (!parent) {
            const QList<KesPrefsItemInfoPtr> roots = m_seams.visibleChildren(nullptr);
            // Index 0 has no row above it, and an index beyond the roots is left for the range
            // check further down.
            if (index > 0 && index <= roots.size()) {
                const KesPrefsItemInfoPtr above = roots[index - 1];
                // Below an open folder, the end of its children and the next top-level position
                // meet. A pointer at or right of the children's icons means the folder.
                if (isFolder(above) && m_seams.isExpanded(above)) {
                    const qsizetype count = m_seams.visibleChildren(above).size();
                    if (point.x() >= insertionLineMinX(above, count)) {
                        parent = above;
                        index = count;
                    }
                }
            }
        } else {
            const qsizetype count = m_seams.visibleChildren(parent).size();
            // Only the first and last positions under a parent can change level. A pointer left of
            // the line's start there gives the position after the parent, while positions between
            // two children stay as proposed.
            if ((index == count && index > 0) || index == 0) {
                if (point.x() < insertionLineMinX(parent, index)) {
                    const auto after = positionAfter(parent);
                    if (!after)
                        return std::nullopt;
                    std::tie(parent, index) = *after;
                }
            }
        }
    }
    // This has to follow the choice of level by x, because the depth check needs the final parent.
    // Actions and separators skip it, as the nesting limit counts folders only.
    if (isFolder(moved)) {
        const auto remapped = remapFolderTarget(folderSubtreeDepthForItem(moved), parent, index, point.y());
        if (!remapped)
            return std::nullopt;
        std::tie(parent, index) = *remapped;
        // The layout refuses a folder inside itself: no line is shown there.
        if (isItemWithinFolder(parent, moved))
            return std::nullopt;
    }
    if (index > m_seams.visibleChildren(parent).size())
        return std::nullopt;
    // The visible index still counts the moved row, while the layout index is taken without it, so
    // the two can differ even when nothing is hidden.
    const qsizetype layoutIndex = layoutChildIndexForMovingItem(moved, parent, index);
    if (layoutIndex < 0)
        return std::nullopt;
    return Target{parent, index, layoutIndex};
}

// The result points into m_geometry.rows, so it must not be kept longer than this resolver.
const KesLayoutPlacementResolver::ShownRow *
KesLayoutPlacementResolver::shownRowForItem(const KesPrefsItemInfoPtr &item) const
{
    if (!item)
        return nullptr;
    for (const ShownRow &row : m_geometry.rows)
        if (row.item == item)
            return &row;
    return nullptr;
}

int KesLayoutPlacementResolver::levelOfItem(const KesPrefsItemInfoPtr &item) const
{
    int level = 0;
    int guard = 0;
    // Every ancestor counts here, whether folder or not, unlike in folderDepthForParentItem. A
    // top-level row gives 0.
    for (KesPrefsItemInfoPtr row = m_seams.parentOf(item); row && guard < 1000;
         row = m_seams.parentOf(row), ++guard)
        ++level;
    return level;
}

std::optional<qreal> KesLayoutPlacementResolver::insertionLineY(const KesPrefsItemInfoPtr &parent,
                                                                qsizetype visibleChildIndex) const
{
    const QList<KesPrefsItemInfoPtr> children = m_seams.visibleChildren(parent);
    if (visibleChildIndex < 0 || visibleChildIndex > children.size())
        return std::nullopt;
    const QList<ShownRow> &rows = m_geometry.rows;
    if (rows.isEmpty())
        return 0.5;
    if (visibleChildIndex < children.size()) {
        // A child that is not among the shown rows, as in a closed folder, falls through to the
        // lower edge of the parent's row.
        if (const ShownRow *row = shownRowForItem(children[visibleChildIndex]))
            return onPixel(row->rect.top());
    } else if (!children.isEmpty()) {
        // Below the last child and every row shown under it.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].item != children.constLast())
                continue;
            qsizetype last = i;
            // Deeper rows directly after the last child belong to it. With levels 1, 2, 2, 1 and
            // the last child first, the line goes below the third row.
            while (last + 1 < rows.size() && rows[last + 1].level > rows[i].level)
                ++last;
            return onPixel(rows[last].rect.top() + rows[last].rect.height());
        }
    }
    if (const ShownRow *row = shownRowForItem(parent))
        return onPixel(row->rect.top() + row->rect.height());
    return onPixel(rows.constFirst().rect.top());
}

qreal KesLayoutPlacementResolver::insertionLineMinX(const KesPrefsItemInfoPtr &parent,
                                                    qsizetype visibleChildIndex) const
{
    const QList<KesPrefsItemInfoPtr> children = m_seams.visibleChildren(parent);
    // The row at the index is tried first, then the one before it. That covers the end of the list
    // and a row without an icon.
    for (const qsizetype i : {visibleChildIndex, visibleChildIndex - 1}) {
        if (i < 0 || i >= children.size())
            continue;
        if (const ShownRow *row = shownRowForItem(children[i]); row && row->iconLeadingX)
            return *row->iconLeadingX;
    }
    if (const ShownRow *row = shownRowForItem(parent); row && row->iconLeadingX)
        return *row->iconLeadingX + m_geometry.indentation;
    const int level = parent ? levelOfItem(parent) + 1 : 0;
    // Any row with an icon can serve as reference once the level difference is added. An icon at x
    // 20 on level 0 with indentation 16 puts level 2 at 20 + 2 * 16 = 52.
    for (const ShownRow &row : m_geometry.rows)
        if (row.iconLeadingX)
            return *row.iconLeadingX + (level - row.level) * m_geometry.indentation;
    return level * m_geometry.indentation;
}

qreal KesLayoutPlacementResolver::insertionLineMaxX(const KesPrefsItemInfoPtr &parent,
                                                    qsizetype visibleChildIndex) const
{
    return std::max(insertionLineMinX(parent, visibleChildIndex) + kMinimumLineLength, m_geometry.trailingX);
}
