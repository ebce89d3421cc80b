// The display's paging half: which nodes of a row are on screen at once. A row is split into sections
// (a segment each), measured against the width budget at the popup's location, and when it does not fit
// or asks for page breaks it is split greedily into pages that each end with a More button.

#include "Kes/popup/KesDisplay.h"

#include "Kes/actions/KesResolvedMenuNodeGroup.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "XVKit/XVDefaults.h"

#include <algorithm>

namespace {

const QString kPopupHorizontalSubmenusKey = QStringLiteral("PopupHorizontalSubmenus");

// Page 0 of 1 without a More button, the result wherever a row is not split.
KesDisplayMenuPage wholeRowPage(const KesDisplayMenuSectionList &sections)
{
    return KesDisplayMenuPage(sections, false, 0, 1);
}

} // namespace

KesDisplayMenuSectionList KesDisplay::displaySectionsForNodes(const KesResolvedMenuNodeList &nodes) const
{
    KesDisplayMenuSectionList sections;
    const QList<KesResolvedMenuNodeGroup> groups =
        KesResolvedMenuNodeGroup::groupsFromResolvedMenuNodes(nodes);
    // The group's position becomes the identifier. appendNode compares identifiers to tell
    // sections apart, so they must differ within a row.
    for (qsizetype i = 0; i < groups.size(); ++i)
        sections.append(
            displaySectionWithNodes(groups[i].nodes(), static_cast<quint64>(i), groups[i].beginsNewPage()));
    return sections;
}

KesDisplayMenuSection KesDisplay::displaySectionWithNodes(const KesResolvedMenuNodeList &nodes,
                                                          quint64 sectionIndex, bool beginsNewPage)
{
    return KesDisplayMenuSection(QStringLiteral("section-%1").arg(sectionIndex), nodes, beginsNewPage);
}

// One section asking for a page break is enough to send the row through the page split, even when
// its full width would fit.
bool KesDisplay::sectionsForcePagination(const KesDisplayMenuSectionList &sections)
{
    return std::any_of(sections.begin(), sections.end(),
                       [](const KesDisplayMenuSection &section) { return section.beginsNewPage(); });
}

bool KesDisplay::rowIsDropdown(const KesDisplayMenuRowPtr &row) const
{
    if (!row || XVDefaults::defaults().boolForKey(kPopupHorizontalSubmenusKey))
        return false;
    // The bottom row has index 0 and is never a dropdown; a higher row also needs a source node.
    // Dropdown rows skip the width budget and are shown whole.
    return indexOfRow(row) > 0 && row->sourceNode();
}

KesDisplayMenuPage KesDisplay::visiblePageForSections(const KesDisplayMenuSectionList &sections,
                                                      bool includeBack, QPointF location,
                                                      const KesDisplayMenuRowPtr &row) const
{
    // Resetting the stored index makes a row that is split again later start at its first page.
    const auto whole = [&] {
        if (row)
            row->setOverflowPageIndex(0);
        return wholeRowPage(sections);
    };
    if (rowIsDropdown(row))
        return whole();
    const double budget = availableMenuWidthAtLocation(location);
    // The width is taken without a More button, because a row that fits does not get one.
    if (!sectionsForcePagination(sections) && budget >= menuWidthForSections(sections, includeBack))
        return whole();
    const KesDisplayMenuPageList pages = overflowPagesForSections(sections, includeBack, budget);
    // Pages from the split carry a More button even when there is only one, so a single page is
    // replaced by the whole row.
    if (pages.size() <= 1)
        return whole();
    // The stored index may lie past the end, after a step beyond the last page or a split into
    // fewer pages. With 3 pages, 3 wraps to 0 and 4 to 1; the reduced value is written back to the
    // row.
    const quint64 index = (row ? row->overflowPageIndex() : 0) % static_cast<quint64>(pages.size());
    if (row)
        row->setOverflowPageIndex(index);
    return pages[index];
}

// Makes the same decisions as visiblePageForSections, so the stored index names the right page
// only if that method is then given the same sections, back button and location.
void KesDisplay::selectOverflowPageContainingNode(const KesResolvedMenuNodePtr &node,
                                                  const KesDisplayMenuSectionList &sections, bool includeBack,
                                                  QPointF location, const KesDisplayMenuRowPtr &row) const
{
    if (!row)
        return;
    const double budget = availableMenuWidthAtLocation(location);
    if (rowIsDropdown(row) ||
        (!sectionsForcePagination(sections) && budget >= menuWidthForSections(sections, includeBack))) {
        row->setOverflowPageIndex(0);
        return;
    }
    const KesDisplayMenuPageList pages = overflowPagesForSections(sections, includeBack, budget);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages[i].containsNode(node)) {
            row->setOverflowPageIndex(static_cast<quint64>(i));
            return;
        }
    }
    // A null node, or one on none of the pages, selects the first page.
    row->setOverflowPageIndex(0);
}

KesDisplayMenuPageList KesDisplay::overflowPagesForSections(const KesDisplayMenuSectionList &sections,
                                                            bool includeBack, double availableWidth) const
{
    const qsizetype count = displayItemCountForSections(sections);
    if (count <= 1)
        return {wholeRowPage(sections)};
    // The More button's width depends on the page count, which is known only after the split. Each
    // page holds at least one node, so the node count is an upper bound: 12 nodes are measured
    // with titles up to "12/12", even if 3 pages result.
    const double moreWidth = overflowContinuationSegmentWidthForPageCount(static_cast<quint64>(count));
    QList<KesDisplayMenuSectionList> pieces;
    KesDisplayMenuSectionList current;
    const auto closePage = [&] {
        pieces.append(current);
        current.clear();
    };
    for (const KesDisplayMenuSection &section : sections) {
        // The check for an empty page keeps a break on the first section from producing a blank
        // page.
        if (section.beginsNewPage() && !current.isEmpty())
            closePage();
        for (const KesResolvedMenuNodePtr &node : section.nodes()) {
            // A node that would overflow starts the next page. Say the budget is 300, More 60, the
            // gap 10, the end padding 5 and five nodes of one section are 80 each: two need 170 +
            // 10 + 60 = 240, three need 320, so the pages hold 2, 2 and 1. A node too wide by
            // itself still goes on an empty page, so the loop never drops a node.
            if (!current.isEmpty() && menuWidthForSections(sectionsByAppendingNode(node, section, current),
                                                           includeBack, moreWidth) > availableWidth)
                closePage();
            appendNode(node, section, current);
        }
    }
    if (!current.isEmpty())
        closePage();
    KesDisplayMenuPageList pages;
    // Pages are built only now because each needs the final count. The last one has a More button
    // too, from which the index wraps to the first page.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        pages.append(KesDisplayMenuPage(pieces[i], true, static_cast<quint64>(i),
                                        static_cast<quint64>(pieces.size())));
    return pages;
}

KesDisplayMenuSectionList KesDisplay::sectionsByAppendingNode(const KesResolvedMenuNodePtr &node,
                                                              const KesDisplayMenuSection &section,
                                                              const KesDisplayMenuSectionList &sections)
{
    KesDisplayMenuSectionList copy = sections;
    appendNode(node, section, copy);
    return copy;
}

// Nodes must arrive in section order, since only the last piece is compared. Joining it keeps
// neighbours in one segment, so end padding is counted once and no gap falls between them.
void KesDisplay::appendNode(const KesResolvedMenuNodePtr &node, const KesDisplayMenuSection &section,
                            KesDisplayMenuSectionList &sections)
{
    if (!sections.isEmpty() && sections.last().layoutIdentifier() == section.layoutIdentifier()) {
        KesResolvedMenuNodeList nodes = sections.last().nodes();
        nodes.append(node);
        sections.last() = fragmentOfSection(section, nodes);
        return;
    }
    sections.append(fragmentOfSection(section, {node}));
}

KesDisplayMenuSection KesDisplay::fragmentOfSection(const KesDisplayMenuSection &section,
                                                    const KesResolvedMenuNodeList &nodes)
{
    // The split has already acted on the section's page break, so pieces do not carry it on.
    return KesDisplayMenuSection(section.layoutIdentifier(), nodes, false);
}

double KesDisplay::menuWidthForSections(const KesDisplayMenuSectionList &sections, bool includeBack) const
{
    return menuWidthForSections(sections, includeBack, 0);
}

double KesDisplay::menuWidthForSections(const KesDisplayMenuSectionList &sections, bool includeBack,
                                        double overflowContinuationSegmentWidth) const
{
    QList<double> segments;
    if (includeBack)
        segments.append(navigationSegmentWidth());
    for (const KesDisplayMenuSection &section : sections) {
        const double width = widthForSection(section);
        // An empty section adds neither a segment nor a gap.
        if (width > 0)
            segments.append(width);
    }
    if (overflowContinuationSegmentWidth > 0)
        segments.append(overflowContinuationSegmentWidth);
    const double gap = KesPopupConfig::segmentGap();
    double total = 0;
    // A total of 0 marks the first segment, which has no gap before it. Widths 50, 80 and 40 with
    // a gap of 6 give 50 + 86 + 46 = 182.
    for (const double width : segments)
        total += (total == 0 ? 0 : gap) + width;
    return total;
}

double KesDisplay::widthForSection(const KesDisplayMenuSection &section) const
{
    // Without this, an empty section would measure as its end padding and count as a segment.
    if (section.nodes().isEmpty())
        return 0;
    QList<double> widths;
    for (const KesResolvedMenuNodePtr &node : section.nodes())
        widths.append(buttonWidthForNode(node));
    return segmentWidthForButtonWidths(widths);
}

qsizetype KesDisplay::displayItemCountForSections(const KesDisplayMenuSectionList &sections)
{
    qsizetype count = 0;
    for (const KesDisplayMenuSection &section : sections)
        count += section.nodes().size();
    return count;
}

double KesDisplay::buttonWidthForNode(const KesResolvedMenuNodePtr &node) const
{
    if (!node)
        return 0;
    // Whether the node is a submenu is part of the measurement, which the button class makes
    // without a button being created.
    const bool submenu = dynamic_cast<const KesMenuSubmenu *>(node->menuNode().get()) != nullptr;
    return KesPopupWindowButton::sizeForIcon(std::const_pointer_cast<KesIcon>(node->displayIcon()),
                                             node->displayTitle(), node->presentationMode(), submenu)
        .width();
}

double KesDisplay::segmentWidthForButtonWidths(const QList<double> &widths)
{
    // Padding is added once at each end, not per button: padding 4 with widths 30 and 40 gives 78.
    double total = 2 * KesPopupConfig::segmentEndPadding();
    for (const double width : widths)
        total += width;
    return total;
}

double KesDisplay::navigationSegmentWidth()
{
    // The back button's segment is as wide as the bar is high.
    return KesPopupConfig::barHeight();
}

QString KesDisplay::overflowPageIndicatorTitleForPageIndex(quint64 pageIndex, quint64 pageCount)
{
    return QStringLiteral("%1/%2").arg(pageIndex + 1).arg(pageCount);
}

// Takes the widest of all the page titles, so the reserved width holds whichever page is shown. A
// count of 0 is measured as one page, "1/1".
double KesDisplay::overflowContinuationSegmentWidthForPageCount(quint64 count) const
{
    const quint64 pages = std::max<quint64>(count, 1);
    double widest = 0;
    for (quint64 i = 0; i < pages; ++i) {
        const QString title = overflowPageIndicatorTitleForPageIndex(i, pages);
        widest = std::max(
            widest, KesPopupWindowButton::sizeForOverflowContinuationWithPageIndicatorTitle(title).width());
    }
    return widest;
}

double KesDisplay::availableMenuWidthAtLocation(QPointF location) const
{
    const double width = m_environment.visibleFrameForPoint(location).width() * KesPopupConfig::widthFactor();
    const double maxWidth = KesPopupConfig::maxWidth();
    // A maximum of 0 or less means no cap. A 1000 point wide area with factor 0.5 gives 500, or
    // 400 when the maximum is 400.
    return maxWidth > 0 ? std::min(width, maxWidth) : width;
}
