#include "Kes/actions/KesResolvedMenuNodeGroup.h"

#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/actions/core/KesMenuSeparator.h"

KesResolvedMenuNodeGroup::KesResolvedMenuNodeGroup(const KesResolvedMenuNodeList &nodes, bool beginsNewPage)
    : m_nodes(nodes), m_beginsNewPage(beginsNewPage)
{}

QList<KesResolvedMenuNodeGroup>
KesResolvedMenuNodeGroup::groupsFromResolvedMenuNodes(const KesResolvedMenuNodeList &nodes)
{
    QList<KesResolvedMenuNodeGroup> groups;
    KesResolvedMenuNodeList run;
    bool runBeginsNewPage = false;
    bool pendingPageBreak = false;
    const auto closeRun = [&] {
        groups.append(KesResolvedMenuNodeGroup(run, runBeginsNewPage));
        run.clear();
    };
    for (const KesResolvedMenuNodePtr &node : nodes) {
        if (!node)
            continue;
        const KesMenuNode *menuNode = node->menuNode().get();
        if (const auto *section = dynamic_cast<const KesMenuSection *>(menuNode)) {
            if (!run.isEmpty()) {
                closeRun();
                pendingPageBreak = section->beginsNewPage();
            } else if (!pendingPageBreak) {
                pendingPageBreak = section->beginsNewPage();
            }
            const KesResolvedMenuNodeList children = node->children();
            if (!children.isEmpty()) {
                groups.append(KesResolvedMenuNodeGroup(children, pendingPageBreak && !groups.isEmpty()));
                pendingPageBreak = false;
            }
        } else if (const auto *separator = dynamic_cast<const KesMenuSeparator *>(menuNode)) {
            if (!run.isEmpty()) {
                closeRun();
                pendingPageBreak = false;
            }
            if (separator->separatorStyle() == KesMenuSeparator::kPageBreak)
                pendingPageBreak = true;
        } else {
            if (run.isEmpty())
                runBeginsNewPage = pendingPageBreak && !groups.isEmpty();
            run.append(node);
        }
    }
    if (!run.isEmpty())
        closeRun();
    return groups;
}
