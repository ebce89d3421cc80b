#pragma once

#include "Platform/store/StoreMirror.h"

#include <QUrl>

#include <mutex>

namespace platform {

/// A mirror that mirrors nothing: records how it was started and stopped, and lets a test report runs
/// through the handler the store side gave it.
class RecordingStoreMirror : public StoreMirror {
public:
    explicit RecordingStoreMirror(StoreMirrorOptions options) : m_options(std::move(options)) {}

    bool start(const StoreDescription &description, std::shared_ptr<const StoreModel> model,
               EventHandler handler, KesErrorPtr *error) override;
    void stop() override;

    const StoreMirrorOptions &options() const { return m_options; }
    bool isRunning() const;
    QUrl storeURL() const;
    /// Reports a run as the mirror would; false when the mirror is not running.
    bool report(const StoreMirrorEvent &event);
    /// Makes the next start() fail with this error.
    void failNextStart(KesErrorPtr error);

private:
    StoreMirrorOptions m_options;
    mutable std::mutex m_mutex;
    EventHandler m_handler;
    QUrl m_storeURL;
    bool m_running = false;
    KesErrorPtr m_startError;
};

} // namespace platform
