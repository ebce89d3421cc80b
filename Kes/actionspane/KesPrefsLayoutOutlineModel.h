#pragma once

// The outline's item model over a layout tree. It keeps a mirror of the rows it shows and changes it one
// step at a time as it plays a batch of deltas, so that the view's own rows agree with the model at every
// end of an insert, remove or move; an index's internal pointer is a node of that mirror, never a row
// model, which the tree may drop while a persistent index still names it. With a filter query it shows
// the tree's projection and reloads on every change. Main thread.

#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "Kes/actionspane/KesPrefsLayoutTreeDelta.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

class KesPrefsLayoutTree;

class KesPrefsLayoutOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    /// The row's layout item identifier, a string.
    static constexpr int kIdentifierRole = Qt::UserRole + 1;

    explicit KesPrefsLayoutOutlineModel(QObject *parent = nullptr);
    ~KesPrefsLayoutOutlineModel() override;

    /// Shows the tree's rows afresh (a model reset). The tree is read, not kept: after a change of it
    /// call applyDeltas or reload.
    void reload(const KesPrefsLayoutTree &tree);
    const QString &filterQuery() const { return m_filterQuery; }
    /// Reloads with only the rows that pass the query.
    void setFilterQuery(const QString &query, const KesPrefsLayoutTree &tree);

    /// Plays the deltas the tree's reconcile answered, row by row, and ends on the tree's rows. Whether it
    /// could: with a filter, or when a delta does not fit the rows shown, it reloads instead.
    bool applyDeltas(const QList<KesPrefsLayoutTreeDelta> &deltas, const KesPrefsLayoutTree &tree);
    /// Redraws the rows whose content changed in place.
    void itemsChanged(const QStringList &identifiers);

    KesPrefsItemInfoPtr itemForIndex(const QModelIndex &index) const;
    /// Invalid for a row not shown.
    QModelIndex indexForIdentifier(const QString &identifier) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node {
        KesPrefsItemInfoPtr item;
        QString identifier;
        Node *parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };
    using ChildrenOf = std::function<QList<KesPrefsItemInfoPtr>(const KesPrefsItemInfoPtr &)>;

    void rebuild(const KesPrefsLayoutTree &tree);
    std::unique_ptr<Node> makeNode(const KesPrefsItemInfoPtr &item, Node *parent,
                                   const ChildrenOf &childrenOf);
    void forget(Node *node);
    Node *nodeFor(const QModelIndex &index) const;
    /// The root for a null row; null when the row is not shown.
    Node *parentNodeFor(const KesPrefsItemInfoPtr &row) const;
    QModelIndex indexOfNode(const Node *node) const;
    bool applyDelta(const KesPrefsLayoutTreeDelta &delta, const KesPrefsLayoutTree &tree);
    bool matchesTree(const Node *node, const QList<KesPrefsItemInfoPtr> &rows,
                     const KesPrefsLayoutTree &tree);

    Node m_root;
    QHash<QString, Node *> m_nodes;
    QString m_filterQuery;
};
