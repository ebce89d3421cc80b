#pragma once

// One entry of the display's row stack: the root row, an initially displayed submenu, a transient row, or
// a submenu opened from a button of the row below. Rows are compared by identity, so a row stays the same
// object while it is on the stack; only the shown overflow page changes. Main thread.

#include "Kes/actions/KesResolvedMenuNode.h"

#include <QRectF>

#include <memory>

class KesDisplayMenuRow;
using KesDisplayMenuRowPtr = std::shared_ptr<KesDisplayMenuRow>;

class KesDisplayMenuRow {
public:
    KesDisplayMenuRow(const KesResolvedMenuNodeList &nodes, KesResolvedMenuNodePtr sourceNode,
                      const QRectF &sourceAnchor, bool showsInitialDisplayBackButton);

    static KesDisplayMenuRowPtr rowWithNodes(const KesResolvedMenuNodeList &nodes,
                                             const KesResolvedMenuNodePtr &sourceNode = nullptr,
                                             const QRectF &sourceAnchor = QRectF(),
                                             bool showsInitialDisplayBackButton = false)
    {
        return std::make_shared<KesDisplayMenuRow>(nodes, sourceNode, sourceAnchor,
                                                   showsInitialDisplayBackButton);
    }

    const KesResolvedMenuNodeList &nodes() const { return m_nodes; }
    /// The node whose button opened the row; null for the root, an initial or a transient row.
    const KesResolvedMenuNodePtr &sourceNode() const { return m_sourceNode; }
    /// Screen frame (popup coordinates) of the button that opened the row; zero for the bottom rows.
    const QRectF &sourceAnchor() const { return m_sourceAnchor; }
    bool showsInitialDisplayBackButton() const { return m_showsInitialDisplayBackButton; }
    /// The shown page; reduced modulo the page count whenever the visible page is taken.
    quint64 overflowPageIndex() const { return m_overflowPageIndex; }
    void setOverflowPageIndex(quint64 index) { m_overflowPageIndex = index; }

private:
    KesResolvedMenuNodeList m_nodes;
    KesResolvedMenuNodePtr m_sourceNode;
    QRectF m_sourceAnchor;
    bool m_showsInitialDisplayBackButton = false;
    quint64 m_overflowPageIndex = 0;
};
