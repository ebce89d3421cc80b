#include "Kes/actions/core/KesActionPerformer.h"

KesActionPerformer::KesActionPerformer(Block block) : m_block(std::move(block)) {}

KesActionPerformer::~KesActionPerformer() = default;

bool KesActionPerformer::isPerformable() const
{
    return static_cast<bool>(m_block);
}

void KesActionPerformer::perform()
{
    if (m_block)
        m_block();
}
