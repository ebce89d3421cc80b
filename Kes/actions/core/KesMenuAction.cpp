#include "Kes/actions/core/KesMenuAction.h"

namespace {

KesActionPerformerPtr performerForBlock(KesActionPerformer::Block block)
{
    return block ? std::make_shared<KesActionPerformer>(std::move(block)) : nullptr;
}

} // namespace

KesMenuAction::KesMenuAction(const QString &title, std::shared_ptr<const KesIcon> icon, FlagsPtr flags,
                             KesActionPerformer::Block performBlock)
    : KesMenuAction(title, std::move(icon), std::move(flags), performerForBlock(std::move(performBlock)))
{}

KesMenuAction::KesMenuAction(const QString &title, std::shared_ptr<const KesIcon> icon, FlagsPtr flags,
                             KesActionPerformerPtr performer)
    : KesMenuAction(title, std::move(icon), KesMenuNodeList(), std::move(flags), std::move(performer))
{}

KesMenuAction::KesMenuAction(const QString &title, std::shared_ptr<const KesIcon> icon,
                             const KesMenuNodeList &children, FlagsPtr flags, KesActionPerformerPtr performer)
    : KesMenuNode(title, std::move(icon), children, false), m_flags(std::move(flags)),
      m_performer(std::move(performer))
{}

KesMenuAction::KesMenuAction(const QString &title, std::shared_ptr<const KesIcon> icon,
                             LazyChildrenBlock lazyChildrenBlock, FlagsPtr flags,
                             KesActionPerformerPtr performer)
    : KesMenuNode(title, std::move(icon), KesMenuNodeList(), std::move(lazyChildrenBlock), false),
      m_flags(std::move(flags)), m_performer(std::move(performer))
{}

bool KesMenuAction::isPerformable() const
{
    return m_performer && m_performer->isPerformable();
}

void KesMenuAction::perform() const
{
    if (isPerformable())
        m_performer->perform();
}

QString KesMenuAction::kindName() const
{
    return QStringLiteral("action");
}
