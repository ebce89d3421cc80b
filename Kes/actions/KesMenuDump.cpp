/*
 * Renders resolved nodes as text by walking the tree depth first and building one line per node
 * from its kind, titles, flags and source. textForResolvedMenuNodes collects the lines through
 * appendTree, which adds the indentation; lineForResolvedMenuNode knows nothing of depth. Only
 * children that are already resolved are visited, so dumping a menu does not set off lazy loading.
 */
#include "Kes/actions/KesMenuDump.h"

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/actions/core/KesMenuSeparator.h"
#include "Kes/popup/KesIcon.h"

#include <QStringList>

namespace {

// Keeps a missing icon, an explicit "no icon" and an icon without a specifier ("?") apart.
QString iconText(const std::shared_ptr<const KesIcon> &icon)
{
    if (!icon)
        return QStringLiteral("none");
    if (icon->isNoIcon())
        return QStringLiteral("no-icon");
    return icon->specifier().value_or(QStringLiteral("?"));
}

// Escapes line breaks too, so a title cannot split its node's line.
QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes go first; done later, this step would double the ones added for quotes and line
    // breaks.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void appendTree(QStringList &lines, const KesResolvedMenuNodeList &nodes, int depth)
{
    for (const KesResolvedMenuNodePtr &node : nodes) {
        if (!node)
            continue;
        // Two spaces per level: a node at depth 2 starts after four.
        lines.append(QString(depth * 2, QLatin1Char(' ')) + KesMenuDump::lineForResolvedMenuNode(*node));
        if (node->hasResolvedChildren())
            appendTree(lines, node->children(), depth + 1);
    }
}

} // namespace

QString KesMenuDump::lineForResolvedMenuNode(const KesResolvedMenuNode &node)
{
    // Requires a node whose menuNode() is not null.
    const KesMenuNode &menuNode = *node.menuNode();
    QStringList parts{menuNode.kindName()};
    if (const auto *section = dynamic_cast<const KesMenuSection *>(&menuNode)) {
        if (section->beginsNewPage())
            parts.append(QStringLiteral("page"));
    } else if (const auto *separator = dynamic_cast<const KesMenuSeparator *>(&menuNode)) {
        // Every style other than the page break prints as "section".
        parts.append(separator->separatorStyle() == KesMenuSeparator::kPageBreak ? QStringLiteral("page")
                                                                                 : QStringLiteral("section"));
    } else {
        parts.append(quoted(node.displayTitle()));
        // The semantic title appears only when it differs from the one displayed.
        if (node.semanticTitle() != node.displayTitle())
            parts.append(QStringLiteral("own=") + quoted(node.semanticTitle()));
        parts.append(QStringLiteral("icon=") + iconText(node.displayIcon()));
        parts.append(QStringLiteral("mode=") + QString::number(node.presentationMode()));
    }
    if (node.sourceLayoutItem())
        parts.append(QStringLiteral("source=") + node.sourceLayoutItem()->layoutItemIdentifier());
    if (const auto *action = dynamic_cast<const KesMenuAction *>(&menuNode);
        action && action->isPerformable())
        parts.append(QStringLiteral("performable"));
    if (const auto *action = dynamic_cast<const KesMenuAction *>(&menuNode);
        action && !action->attentionTip().isEmpty())
        parts.append(QStringLiteral("attention=") + quoted(action->attentionTip()));
    if (menuNode.wantsInitialDisplay())
        parts.append(QStringLiteral("initial"));
    if (menuNode.wantsPrimaryDisplay())
        parts.append(QStringLiteral("primary"));
    if (node.hasLazyChildren())
        parts.append(node.hasResolvedChildren() ? QStringLiteral("lazy")
                                                : QStringLiteral("lazy (children not delivered)"));
    return parts.join(QLatin1Char(' '));
}

QString KesMenuDump::textForResolvedMenuNodes(const KesResolvedMenuNodeList &nodes)
{
    QStringList lines;
    appendTree(lines, nodes, 0);
    // Text ends with a line break, but an empty menu gives an empty string and not a blank line.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
