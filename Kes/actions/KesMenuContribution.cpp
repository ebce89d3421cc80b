/*
 * Constructs the pairing of a layout item and its nodes, moving the item pointer in.
 */
#include "Kes/actions/KesMenuContribution.h"

KesMenuContribution::KesMenuContribution(KesResolvedLayoutItemPtr sourceLayoutItem,
                                         const KesResolvedMenuNodeList &resolvedMenuNodes)
    : m_sourceLayoutItem(std::move(sourceLayoutItem)), m_resolvedMenuNodes(resolvedMenuNodes)
{}
