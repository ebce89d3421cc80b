#pragma once

// A run of children shown as one section of the popup; with beginsNewPage the section starts a new page.
// No title, no icon.

#include "Kes/actions/core/KesMenuNode.h"

class KesMenuSection : public KesMenuNode {
public:
    explicit KesMenuSection(const KesMenuNodeList &children, bool beginsNewPage = false);

    static std::shared_ptr<KesMenuSection> sectionWithChildren(const KesMenuNodeList &children,
                                                               bool beginsNewPage = false);

    bool beginsNewPage() const { return m_beginsNewPage; }
    QString kindName() const override;

private:
    bool m_beginsNewPage;
};
