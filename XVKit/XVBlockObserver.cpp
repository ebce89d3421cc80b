#include "XVKit/XVBlockObserver.h"

XVBlockObserver::XVBlockObserver(Block block) : m_block(std::move(block)) {}

XVBlockObserver::Block XVBlockObserver::block() const
{
    std::lock_guard lock(m_mutex);
    return m_block;
}

void XVBlockObserver::setBlock(Block block)
{
    std::lock_guard lock(m_mutex);
    m_block = std::move(block);
}

void XVBlockObserver::observeValueForKeyPath(const QString &, const void *, const QVariantMap &, void *)
{
    // Called outside the lock, so that the block may set a new block or call back into this object.
    const Block current = block();
    if (current)
        current();
}
