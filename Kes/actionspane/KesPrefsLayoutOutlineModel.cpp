/*
 * Mirrors the layout tree as nodes the model owns, with a hash from identifier to node for
 * lookups. A reset rebuilds the mirror from the tree or its filtered projection, while a batch of
 * deltas edits it step by step and is then compared with the tree; when a step or the comparison
 * fails, the model falls back to a reset. Model indexes carry raw node pointers, so a node keeps
 * its address for as long as its row is shown, even when it moves.
 */
#include "Kes/actionspane/KesPrefsLayoutOutlineModel.h"

#include "Kes/actionspane/KesListCellPresentation.h"
#include "Kes/actionspane/KesPrefsLayoutProjection.h"
#include "Kes/actionspane/KesPrefsLayoutTree.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(logOutlineModel, "kestrix.actionspane.outline", QtWarningMsg)

KesPrefsLayoutOutlineModel::KesPrefsLayoutOutlineModel(QObject *parent) : QAbstractItemModel(parent) {}

KesPrefsLayoutOutlineModel::~KesPrefsLayoutOutlineModel() = default;

void KesPrefsLayoutOutlineModel::reload(const KesPrefsLayoutTree &tree)
{
    beginResetModel();
    rebuild(tree);
    endResetModel();
}

void KesPrefsLayoutOutlineModel::setFilterQuery(const QString &query, const KesPrefsLayoutTree &tree)
{
    m_filterQuery = query.isNull() ? QStringLiteral("") : query;
    reload(tree);
}

// Frees every node, so it may run only between the begin and end of a model reset; indexes handed
// out earlier point at freed nodes afterwards.
void KesPrefsLayoutOutlineModel::rebuild(const KesPrefsLayoutTree &tree)
{
    m_root.children.clear();
    // The hash holds plain pointers to the nodes just freed and has to be emptied with them.
    m_nodes.clear();
    QList<KesPrefsItemInfoPtr> roots;
    ChildrenOf childrenOf;
    if (m_filterQuery.isEmpty()) {
        roots = tree.rootItems();
        childrenOf = [&tree](const KesPrefsItemInfoPtr &item) {
            return tree.childrenForItem(item);
        };
    } else {
        auto projection = std::make_shared<KesPrefsLayoutProjection>(tree, m_filterQuery);
        roots = projection->rootItems();
        // Captures the shared pointer by value, so the projection lives as long as the function
        // that reads it.
        childrenOf = [projection](const KesPrefsItemInfoPtr &item) {
            return projection->childrenForItem(item);
        };
    }
    for (const KesPrefsItemInfoPtr &item : roots)
        m_root.children.push_back(makeNode(item, &m_root, childrenOf));
}

// Builds the node and its whole subtree, depth first. An identifier may occur only once among the
// rows, since a second insert would replace the first node in the hash.
std::unique_ptr<KesPrefsLayoutOutlineModel::Node>
KesPrefsLayoutOutlineModel::makeNode(const KesPrefsItemInfoPtr &item, Node *parent,
                                     const ChildrenOf &childrenOf)
{
    auto node = std::make_unique<Node>();
    node->item = item;
    node->identifier = item->layoutItemIdentifier();
    node->parent = parent;
    m_nodes.insert(node->identifier, node.get());
    // Children can keep a plain pointer to this node, because handing over the unique pointer does
    // not move the node itself.
    for (const KesPrefsItemInfoPtr &child : childrenOf(item))
        node->children.push_back(makeNode(child, node.get(), childrenOf));
    return node;
}

// Has to run before the node is erased, as it reads the identifiers of the whole subtree to drop
// them from the hash.
void KesPrefsLayoutOutlineModel::forget(Node *node)
{
    m_nodes.remove(node->identifier);
    for (const auto &child : node->children)
        forget(child.get());
}

// An invalid index stands for the root, as Qt's models have it. Any other index must come from
// this model, because its pointer is cast unchecked.
KesPrefsLayoutOutlineModel::Node *KesPrefsLayoutOutlineModel::nodeFor(const QModelIndex &index) const
{
    if (!index.isValid())
        return const_cast<Node *>(&m_root);
    return static_cast<Node *>(index.internalPointer());
}

KesPrefsLayoutOutlineModel::Node *
KesPrefsLayoutOutlineModel::parentNodeFor(const KesPrefsItemInfoPtr &row) const
{
    if (!row)
        return const_cast<Node *>(&m_root);
    // Looked up by identifier and not by object, so a newer row object for the same item still
    // finds its node.
    return m_nodes.value(row->layoutItemIdentifier());
}

// The row number is searched among the siblings, not stored, so inserts and removals leave nothing
// to renumber; the cost grows with the number of siblings.
QModelIndex KesPrefsLayoutOutlineModel::indexOfNode(const Node *node) const
{
    if (!node || node == &m_root || !node->parent)
        return QModelIndex();
    const auto &siblings = node->parent->children;
    for (size_t row = 0; row < siblings.size(); ++row)
        if (siblings[row].get() == node)
            return createIndex(int(row), 0, const_cast<Node *>(node));
    return QModelIndex();
}

bool KesPrefsLayoutOutlineModel::applyDeltas(const QList<KesPrefsLayoutTreeDelta> &deltas,
                                             const KesPrefsLayoutTree &tree)
{
    // Delta positions count the tree's full rows, which the filtered rows need not match.
    if (!m_filterQuery.isEmpty()) {
        reload(tree);
        return false;
    }
    // Each delta is checked against the rows as the earlier ones left them. A failure midway
    // leaves a half-changed but consistent mirror, which the reload replaces.
    for (const KesPrefsLayoutTreeDelta &delta : deltas)
        if (!applyDelta(delta, tree)) {
            qCWarning(logOutlineModel) << "A delta does not fit the outline's rows; reloading";
            reload(tree);
            return false;
        }
    if (!matchesTree(&m_root, tree.rootItems(), tree)) {
        qCWarning(logOutlineModel) << "The outline's rows differ from the layout after the deltas; reloading";
        reload(tree);
        return false;
    }
    return true;
}

// Checks everything before it changes anything, so a false answer leaves the mirror and the view
// as they were.
bool KesPrefsLayoutOutlineModel::applyDelta(const KesPrefsLayoutTreeDelta &delta,
                                            const KesPrefsLayoutTree &tree)
{
    using Kind = KesPrefsLayoutTreeDelta::Kind;
    if (!delta.item())
        return false;
    const QString identifier = delta.item()->layoutItemIdentifier();

    if (delta.kind() == Kind::Insert) {
        Node *parent = parentNodeFor(delta.targetParent());
        // The new index may equal the number of children, which appends.
        if (!parent || m_nodes.contains(identifier) || delta.newIndex() < 0 ||
            delta.newIndex() > qint64(parent->children.size()))
            return false;
        const int row = int(delta.newIndex());
        beginInsertRows(indexOfNode(parent), row, row);
        const ChildrenOf childrenOf = [&tree](const KesPrefsItemInfoPtr &item) {
            return tree.childrenForItem(item);
        };
        // The subtree comes from the tree's present state, so a later insert of one of its
        // descendants finds the identifier already there and is refused.
        parent->children.insert(parent->children.begin() + row, makeNode(delta.item(), parent, childrenOf));
        endInsertRows();
        return true;
    }

    // The old position must hold the very item the delta names; otherwise the mirror and the
    // deltas have drifted apart.
    Node *source = parentNodeFor(delta.oldParent());
    if (!source || delta.oldIndex() < 0 || delta.oldIndex() >= qint64(source->children.size()) ||
        source->children[size_t(delta.oldIndex())]->identifier != identifier)
        return false;
    const int from = int(delta.oldIndex());
    Node *moving = source->children[size_t(from)].get();

    if (delta.kind() == Kind::Delete) {
        beginRemoveRows(indexOfNode(source), from, from);
        forget(moving);
        source->children.erase(source->children.begin() + from);
        endRemoveRows();
        return true;
    }

    Node *target = parentNodeFor(delta.targetParent());
    if (!target)
        return false;
    // Walks from the target up to the root. Moving a node into itself or its own subtree would cut
    // that branch off in a cycle.
    for (const Node *ancestor = target; ancestor; ancestor = ancestor->parent)
        if (ancestor == moving)
            return false;
    const bool sameParent = target == source;
    // The new index counts after the item is taken out: among four children a move within the
    // parent allows 0 to 3, a move from another parent 0 to 4.
    const qint64 limit = qint64(target->children.size()) - (sameParent ? 1 : 0);
    if (delta.newIndex() < 0 || delta.newIndex() > limit)
        return false;
    const int to = int(delta.newIndex());
    // Qt refuses a move onto the same place, which would otherwise be taken for a misfit and cause
    // a reload.
    if (sameParent && to == from)
        return true;
    // The destination counts before the move: moving down within one parent lands one further.
    const int destination = sameParent && to > from ? to + 1 : to;
    // In A B C D, moving B from 1 to 3 passes 4 and ends as A C D B; moving D from 3 to 1 passes 1
    // and ends as A D B C.
    if (!beginMoveRows(indexOfNode(source), from, from, indexOfNode(target), destination))
        return false;
    std::unique_ptr<Node> taken = std::move(source->children[size_t(from)]);
    source->children.erase(source->children.begin() + from);
    taken->parent = target;
    // The item is already out of its old list, so this uses the plain index and not Qt's
    // destination. The parent pointer is set before the move ends, because views may ask for
    // parents then.
    target->children.insert(target->children.begin() + to, std::move(taken));
    endMoveRows();
    return true;
}

// Compares identifiers and order depth first, and swaps in the tree's row objects on the way. On
// false some are already swapped, which does no harm as the caller reloads.
bool KesPrefsLayoutOutlineModel::matchesTree(const Node *node, const QList<KesPrefsItemInfoPtr> &rows,
                                             const KesPrefsLayoutTree &tree)
{
    if (node->children.size() != size_t(rows.size()))
        return false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Node *child = node->children[size_t(i)].get();
        if (child->identifier != rows[i]->layoutItemIdentifier())
            return false;
        // Content follows the newest row object; the node stays what the view's indexes point at.
        child->item = rows[i];
        if (!matchesTree(child, tree.childrenForItem(rows[i]), tree))
            return false;
    }
    return true;
}

// Announces changed content only; identifiers without a shown row, such as filtered ones, are
// skipped.
void KesPrefsLayoutOutlineModel::itemsChanged(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        const QModelIndex index = indexForIdentifier(identifier);
        if (index.isValid())
            emit dataChanged(index, index);
    }
}

KesPrefsItemInfoPtr KesPrefsLayoutOutlineModel::itemForIndex(const QModelIndex &index) const
{
    // The model check keeps a foreign index from having its pointer cast to a node.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return nodeFor(index)->item;
}

QModelIndex KesPrefsLayoutOutlineModel::indexForIdentifier(const QString &identifier) const
{
    // An unknown identifier gives a null node and so an invalid index.
    return indexOfNode(m_nodes.value(identifier));
}

QModelIndex KesPrefsLayoutOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    const Node *node = nodeFor(parent);
    // The cast to an unsigned type relies on negative rows having been refused above.
    if (size_t(row) >= node->children.size())
        return QModelIndex();
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex KesPrefsLayoutOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    // A top-level row's parent is the root node, which turns into the invalid index Qt expects.
    return indexOfNode(nodeFor(child)->parent);
}

int KesPrefsLayoutOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeFor(parent)->children.size());
}

int KesPrefsLayoutOutlineModel::columnCount(const QModelIndex &parent) const
{
    (void)parent;
    return 1;
}

QVariant KesPrefsLayoutOutlineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Node *node = nodeFor(index);
    switch (role) {
    case Qt::DisplayRole:
        return node->item->displayName();
    case Qt::AccessibleTextRole:
        return KesListCellPresentation::accessibilityLabelForItem(*node->item);
    case kIdentifierRole:
        return node->identifier;
    default:
        return QVariant();
    }
}

Qt::ItemFlags KesPrefsLayoutOutlineModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The pane makes the drag itself; the flag only lets the view start one from the row.
    const KesPrefsItemInfoPtr item = itemForIndex(index);
    const Qt::ItemFlags dragging = item && item->isDraggable() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    // No row carries a drop flag.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | dragging;
}
