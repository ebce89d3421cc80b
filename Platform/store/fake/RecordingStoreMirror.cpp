/*
 * Stands in for a real mirror by keeping the handler and URL from start() and passing on events
 * that a caller hands to report(), with its mutable state behind one mutex.
 */
#include "Platform/store/fake/RecordingStoreMirror.h"

namespace platform {

bool RecordingStoreMirror::start(const StoreDescription &description, std::shared_ptr<const StoreModel>,
                                 EventHandler handler, KesErrorPtr *error)
{
    std::lock_guard lock(m_mutex);
    if (m_startError) {
        // The prepared error is used up here, so one call to failNextStart() fails one start;
        // handler, URL and running flag stay untouched.
        if (error)
            *error = m_startError;
        m_startError.reset();
        return false;
    }
    m_handler = std::move(handler);
    m_storeURL = description.url;
    m_running = true;
    return true;
}

void RecordingStoreMirror::stop()
{
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_handler = nullptr;
}

bool RecordingStoreMirror::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

QUrl RecordingStoreMirror::storeURL() const
{
    std::lock_guard lock(m_mutex);
    return m_storeURL;
}

bool RecordingStoreMirror::report(const StoreMirrorEvent &event)
{
    // The handler is copied under the lock and called outside it, so it may call stop() or
    // isRunning() without deadlock.
    EventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return false;
        handler = m_handler;
    }
    handler(event);
    return true;
}

void RecordingStoreMirror::failNextStart(KesErrorPtr error)
{
    std::lock_guard lock(m_mutex);
    m_startError = std::move(error);
}

} // namespace platform
