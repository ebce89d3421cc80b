/*
 * Pairs a layout item with the nodes resolved for it, set at construction and read through const
 * accessors. The shared pointer type points to const, so holders of one contribution can read it
 * but not alter it.
 */
#pragma once

// What one layout item adds to a menu: its resolved nodes (possibly none).

#include "Kes/actions/KesResolvedMenuNode.h"
#include "Kes/extensions/KesResolvedLayoutItem.h"

#include <memory>

class KesMenuContribution {
public:
    KesMenuContribution(KesResolvedLayoutItemPtr sourceLayoutItem,
                        const KesResolvedMenuNodeList &resolvedMenuNodes);

    const KesResolvedLayoutItemPtr &sourceLayoutItem() const { return m_sourceLayoutItem; }
    const KesResolvedMenuNodeList &resolvedMenuNodes() const { return m_resolvedMenuNodes; }

private:
    KesResolvedLayoutItemPtr m_sourceLayoutItem;
    KesResolvedMenuNodeList m_resolvedMenuNodes;
};

using KesMenuContributionPtr = std::shared_ptr<const KesMenuContribution>;
