/*
 * Watches a store file's folder on a separate thread and calls back when the file or its "-wal"
 * companion is touched. The constructor opens an inotify descriptor and an eventfd, then starts
 * run(), which polls both with a timeout. The destructor writes to the eventfd, waits for the
 * thread and only then closes the descriptors. The callback runs on the watcher's thread, so it
 * must not destroy the watcher, which would make the thread join itself.
 */
#include "Platform/store/linux/StoreFileWatcher.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// Must hold at least one event with the longest file name, 16 + 256 = 272 bytes, or read() fails.
constexpr size_t kEventBufferBytes = 4096;

} // namespace

StoreFileWatcher::StoreFileWatcher(const QString &filePath, std::function<void()> callback,
                                   std::chrono::milliseconds fallbackInterval)
    : m_callback(std::move(callback)), m_fallbackInterval(fallbackInterval)
{
    const QFileInfo info(filePath);
    m_directory = QFile::encodeName(info.absolutePath());
    m_fileName = QFile::encodeName(info.fileName());
    m_walName = m_fileName + "-wal";
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotify >= 0)
        ::inotify_add_watch(m_inotify, m_directory.constData(),
                            IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO);
    m_wakeup = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, since run() uses the descriptors and names set above.
    m_thread = std::thread([this] { run(); });
}

StoreFileWatcher::~StoreFileWatcher()
{
    const uint64_t one = 1;
    if (m_wakeup >= 0) [[maybe_unused]]
        const ssize_t written = ::write(m_wakeup, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_wakeup >= 0)
        ::close(m_wakeup);
}

void StoreFileWatcher::run()
{
    alignas(inotify_event) char buffer[kEventBufferBytes];
    for (;;) {
        pollfd fds[2] = {{m_wakeup, POLLIN, 0}, {m_inotify, POLLIN, 0}};
        const int ready = ::poll(fds, m_inotify >= 0 ? 2 : 1, static_cast<int>(m_fallbackInterval.count()));
        if (ready < 0 && errno != EINTR)
            return;
        // Checked before the file events, so a stop request wins over a pending callback.
        if (fds[0].revents & POLLIN)
            return;
        bool relevant = ready == 0; // the periodic look
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            // Drain everything queued before looking, so that one look covers a burst of writes.
            for (;;) {
                const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
                if (length <= 0)
                    break;
                for (ssize_t offset = 0; offset < length;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                    if (event->len > 0) {
                        const char *name = event->name;
                        relevant = relevant || std::strcmp(name, m_fileName.constData()) == 0 ||
                                   std::strcmp(name, m_walName.constData()) == 0;
                    }
                    // len includes the padding after the name: an event with len 16 takes 32
                    // bytes.
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        }
        if (relevant)
            m_callback();
    }
}

} // namespace platform
