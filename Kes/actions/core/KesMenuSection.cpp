#include "Kes/actions/core/KesMenuSection.h"

KesMenuSection::KesMenuSection(const KesMenuNodeList &children, bool beginsNewPage)
    : KesMenuNode(QString(), nullptr, children, false), m_beginsNewPage(beginsNewPage)
{}

std::shared_ptr<KesMenuSection> KesMenuSection::sectionWithChildren(const KesMenuNodeList &children,
                                                                    bool beginsNewPage)
{
    return std::make_shared<KesMenuSection>(children, beginsNewPage);
}

QString KesMenuSection::kindName() const
{
    return QStringLiteral("section");
}
