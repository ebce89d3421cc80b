#pragma once

// Calls back, on a thread of its own, when a store file or its write-ahead log may have changed: inotify
// on the file's folder, plus a slow periodic call in case an event was lost (a network file system).
// The callback decides what changed; it may be called when nothing did.

#include <QString>

#include <chrono>
#include <functional>
#include <thread>

namespace platform {

class StoreFileWatcher {
public:
    StoreFileWatcher(const QString &filePath, std::function<void()> callback,
                     std::chrono::milliseconds fallbackInterval);
    /// Stops the thread; once it returns the callback is never called again.
    ~StoreFileWatcher();
    StoreFileWatcher(const StoreFileWatcher &) = delete;
    StoreFileWatcher &operator=(const StoreFileWatcher &) = delete;

private:
    void run();

    QByteArray m_directory;
    QByteArray m_fileName;
    QByteArray m_walName;
    std::function<void()> m_callback;
    std::chrono::milliseconds m_fallbackInterval;
    int m_inotify = -1;
    int m_wakeup = -1;
    std::thread m_thread;
};

} // namespace platform
