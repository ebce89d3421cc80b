#pragma once

// A run of nodes the bar draws as one segment: a section of a row, or the piece of one that lands on an
// overflow page (pieces keep their section's identifier). A plain value. Main thread.

#include "Kes/actions/KesResolvedMenuNode.h"

#include <QString>

class KesDisplayMenuSection {
public:
    KesDisplayMenuSection() = default;
    KesDisplayMenuSection(const QString &layoutIdentifier, const KesResolvedMenuNodeList &nodes,
                          bool beginsNewPage = false);

    static KesDisplayMenuSection sectionWithLayoutIdentifier(const QString &layoutIdentifier,
                                                             const KesResolvedMenuNodeList &nodes,
                                                             bool beginsNewPage = false)
    {
        return KesDisplayMenuSection(layoutIdentifier, nodes, beginsNewPage);
    }

    /// "section-<index in the row>".
    const QString &layoutIdentifier() const { return m_layoutIdentifier; }
    const KesResolvedMenuNodeList &nodes() const { return m_nodes; }
    /// Always false for pieces.
    bool beginsNewPage() const { return m_beginsNewPage; }
    bool containsNode(const KesResolvedMenuNodePtr &node) const;

private:
    QString m_layoutIdentifier;
    KesResolvedMenuNodeList m_nodes;
    bool m_beginsNewPage = false;
};

using KesDisplayMenuSectionList = QList<KesDisplayMenuSection>;
