/*
 * Stores a run of nodes under its identifier and answers whether a node is in it; a null node
 * never is.
 */
#include "Kes/popup/KesDisplayMenuSection.h"

KesDisplayMenuSection::KesDisplayMenuSection(const QString &layoutIdentifier,
                                             const KesResolvedMenuNodeList &nodes, bool beginsNewPage)
    : m_layoutIdentifier(layoutIdentifier), m_nodes(nodes), m_beginsNewPage(beginsNewPage)
{}

bool KesDisplayMenuSection::containsNode(const KesResolvedMenuNodePtr &node) const
{
    return node && m_nodes.contains(node);
}
