#include "Kes/actions/core/KesMenuSeparator.h"

KesMenuSeparator::KesMenuSeparator(qint32 separatorStyle)
    : KesMenuNode(QString(), nullptr, KesMenuNodeList(), false), m_separatorStyle(separatorStyle)
{}

std::shared_ptr<KesMenuSeparator> KesMenuSeparator::separator()
{
    return std::make_shared<KesMenuSeparator>(kSectionBreak);
}

std::shared_ptr<KesMenuSeparator> KesMenuSeparator::separatorWithStyle(qint32 separatorStyle)
{
    return std::make_shared<KesMenuSeparator>(separatorStyle);
}

QString KesMenuSeparator::kindName() const
{
    return QStringLiteral("separator");
}
