#pragma once

// A run of resolved nodes shown together, and whether it starts a new popup page. Flat lists are split
// into groups at sections and separators; the separators and sections themselves never appear in one.

#include "Kes/actions/KesResolvedMenuNode.h"

#include <QList>

class KesResolvedMenuNodeGroup {
public:
    KesResolvedMenuNodeGroup(const KesResolvedMenuNodeList &nodes, bool beginsNewPage);

    /// A section closes the run before it and adds its children as a group of their own; a separator
    /// closes the run, and a page-break separator (or a section with its page flag) makes the next group
    /// begin a new page. The first group never does; a section without children makes no group.
    static QList<KesResolvedMenuNodeGroup> groupsFromResolvedMenuNodes(const KesResolvedMenuNodeList &nodes);

    const KesResolvedMenuNodeList &nodes() const { return m_nodes; }
    bool beginsNewPage() const { return m_beginsNewPage; }

private:
    KesResolvedMenuNodeList m_nodes;
    bool m_beginsNewPage;
};
