#pragma once

// Where a row of the Actions pane lands when it is moved by a paste or a drop: the move rule (a position
// the user sees among the visible rows turned into a position among all the layout's children, hidden
// unavailable actions included), the folder nesting limit, the drop position resolved from the outline's
// proposal and the pointer, and the placement line that shows it. Pure: the pane's tree, snapshot and
// outline rows come in as blocks and values, so each rule can be checked on its own. Main thread.

#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>

class KesLayoutPlacementResolver {
public:
    /// Folders nest at most five deep: a subtree fits under a parent while both depths stay below this.
    static constexpr int kFolderDepthLimit = 6;
    /// What a drop position or a move needs of the pane's tree and snapshot.
    struct Seams {
        /// The visible children of a row (null: the top level).
        std::function<QList<KesPrefsItemInfoPtr>(const KesPrefsItemInfoPtr &parent)> visibleChildren;
        /// A row's parent row, null at the top level.
        std::function<KesPrefsItemInfoPtr(const KesPrefsItemInfoPtr &item)> parentOf;
        /// The identifiers of all the parent's children in the layout, hidden ones too.
        std::function<QStringList(const KesPrefsItemInfoPtr &parent)> snapshotChildIdentifiers;
        /// Whether the outline shows the folder open.
        std::function<bool(const KesPrefsItemInfoPtr &folder)> isExpanded;
    };
    /// One row as the outline shows it, top to bottom, in viewport coordinates.
    struct ShownRow {
        KesPrefsItemInfoPtr item;
        /// 0 for the top level.
        int level = 0;
        QRectF rect;
        /// The left edge of the row's icon; none for a row without one (a separator).
        std::optional<qreal> iconLeadingX;
    };
    struct Geometry {
        QList<ShownRow> rows;
        qreal indentation = 0;
        /// The right end of the placement line.
        qreal trailingX = 0;
    };
    /// A resolved position: the parent (null: the top level), the visible index the line shows, and the
    /// index among all the parent's layout children that the move edit takes.
    struct Target {
        KesPrefsItemInfoPtr parent;
        qsizetype visibleChildIndex = 0;
        qsizetype layoutChildIndex = 0;
    };

    /// Without rows: enough for moves; drops and the line need the outline's rows.
    explicit KesLayoutPlacementResolver(Seams seams);
    KesLayoutPlacementResolver(Seams seams, Geometry geometry);

    /// The number of folders among the parent and its ancestors; 0 for the top level.
    int folderDepthForParentItem(const KesPrefsItemInfoPtr &parent) const;
    /// 0 for an action or separator; for a folder 1 plus the deepest of its visible children.
    int folderSubtreeDepthForItem(const KesPrefsItemInfoPtr &item) const;
    bool folderSubtreeDepthFitsInParentItem(int subtreeDepth, const KesPrefsItemInfoPtr &parent) const;
    /// Whether the row is the folder or lies inside it.
    bool isItemWithinFolder(const KesPrefsItemInfoPtr &item, const KesPrefsItemInfoPtr &folder) const;

    /// The visible index under the parent for the moved row, as an index among the parent's layout
    /// children without that row: just after the last visible sibling at the end, before hidden actions
    /// that follow it. -1 when there is no such position.
    qsizetype layoutChildIndexForMovingItem(const KesPrefsItemInfoPtr &item,
                                            const KesPrefsItemInfoPtr &parent,
                                            qsizetype visibleChildIndex) const;
    /// The target (parent, index) moved up to the nearest level under which a subtree of that depth fits:
    /// after the row on the way there, or before it when the pointer's y is nearer that line. None when
    /// no level takes it.
    std::optional<std::pair<KesPrefsItemInfoPtr, qsizetype>>
    remapFolderTarget(int subtreeDepth, const KesPrefsItemInfoPtr &parent, qsizetype visibleChildIndex,
                      std::optional<qreal> pointerY) const;

    /// The drop of the moved row at the point (viewport coordinates) for the outline's proposal: on the
    /// proposed folder (child index -1) or between rows under the proposed parent (null: the top level).
    /// The pointer's x picks the level where two lines meet, a folder goes up to a level it fits in, and
    /// a folder never goes into itself. None when the drop is refused.
    std::optional<Target> resolveDrop(const KesPrefsItemInfoPtr &moved, const QPointF &point,
                                      const KesPrefsItemInfoPtr &proposedItem,
                                      qsizetype proposedChildIndex) const;

    /// Where the placement line of the position lies: none for an index beyond the parent's children.
    std::optional<qreal> insertionLineY(const KesPrefsItemInfoPtr &parent, qsizetype visibleChildIndex) const;
    /// Its left end, at the icons of the rows at that level.
    qreal insertionLineMinX(const KesPrefsItemInfoPtr &parent, qsizetype visibleChildIndex) const;
    /// Its right end: the trailing x, and at least a short stroke past the left end.
    qreal insertionLineMaxX(const KesPrefsItemInfoPtr &parent, qsizetype visibleChildIndex) const;

private:
    const ShownRow *shownRowForItem(const KesPrefsItemInfoPtr &item) const;
    int levelOfItem(const KesPrefsItemInfoPtr &item) const;
    /// Just after the row in its parent: (parent, index + 1); none when the parent does not list it.
    std::optional<std::pair<KesPrefsItemInfoPtr, qsizetype>>
    positionAfter(const KesPrefsItemInfoPtr &item) const;

    Seams m_seams;
    Geometry m_geometry;
};
