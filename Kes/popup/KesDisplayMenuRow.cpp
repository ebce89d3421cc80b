/*
 * Stores what a row is opened with; the nodes stay fixed afterwards and the shown page starts at
 * 0.
 */
#include "Kes/popup/KesDisplayMenuRow.h"

KesDisplayMenuRow::KesDisplayMenuRow(const KesResolvedMenuNodeList &nodes, KesResolvedMenuNodePtr sourceNode,
                                     const QRectF &sourceAnchor, bool showsInitialDisplayBackButton)
    : m_nodes(nodes), m_sourceNode(std::move(sourceNode)), m_sourceAnchor(sourceAnchor),
      m_showsInitialDisplayBackButton(showsInitialDisplayBackButton)
{}
