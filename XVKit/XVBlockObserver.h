#pragma once

#include "XVKit/XVKeyValueObserver.h"

#include <functional>
#include <mutex>

/// An observer that calls its block for every change it receives, whatever the key path or change.
/// The block may be replaced from any thread; a change arriving meanwhile calls the old or the new one.
class XVBlockObserver : public XVKeyValueObserver {
public:
    using Block = std::function<void()>;

    XVBlockObserver() = default;
    explicit XVBlockObserver(Block block);

    Block block() const;
    void setBlock(Block block);

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    mutable std::mutex m_mutex;
    Block m_block;
};
