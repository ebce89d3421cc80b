/*
 * Holds one page of a row, clamping its position on construction and searching its sections by
 * node.
 */
#include "Kes/popup/KesDisplayMenuPage.h"

#include <algorithm>

KesDisplayMenuPage::KesDisplayMenuPage(const KesDisplayMenuSectionList &sections,
                                       bool hasOverflowContinuation, quint64 pageIndex, quint64 pageCount)
    : m_sections(sections), m_hasOverflowContinuation(hasOverflowContinuation),
      m_pageCount(std::max<quint64>(pageCount, 1))
{
    // The count is already at least 1, so the subtraction cannot wrap: index 5 of 3 pages becomes
    // 2.
    m_pageIndex = std::min(pageIndex, m_pageCount - 1);
}

bool KesDisplayMenuPage::containsNode(const KesResolvedMenuNodePtr &node) const
{
    return std::any_of(m_sections.begin(), m_sections.end(),
                       [&node](const KesDisplayMenuSection &section) { return section.containsNode(node); });
}
