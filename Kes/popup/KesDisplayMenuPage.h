#pragma once

// What one row of the popup shows at a time: the sections (or pieces of sections) of one page, and
// whether the page ends with a More button. A plain value. Main thread.

#include "Kes/popup/KesDisplayMenuSection.h"

class KesDisplayMenuPage {
public:
    /// The count is at least 1 and the index at most count - 1.
    KesDisplayMenuPage(const KesDisplayMenuSectionList &sections = {}, bool hasOverflowContinuation = false,
                       quint64 pageIndex = 0, quint64 pageCount = 1);

    static KesDisplayMenuPage pageWithSections(const KesDisplayMenuSectionList &sections,
                                               bool hasOverflowContinuation, quint64 pageIndex = 0,
                                               quint64 pageCount = 1)
    {
        return KesDisplayMenuPage(sections, hasOverflowContinuation, pageIndex, pageCount);
    }

    const KesDisplayMenuSectionList &sections() const { return m_sections; }
    bool hasOverflowContinuation() const { return m_hasOverflowContinuation; }
    quint64 pageIndex() const { return m_pageIndex; }
    quint64 pageCount() const { return m_pageCount; }
    bool containsNode(const KesResolvedMenuNodePtr &node) const;

private:
    KesDisplayMenuSectionList m_sections;
    bool m_hasOverflowContinuation = false;
    quint64 m_pageIndex = 0;
    quint64 m_pageCount = 1;
};

using KesDisplayMenuPageList = QList<KesDisplayMenuPage>;
