#pragma once

#include "Platform/store/StoreMirrorService.h"
#include "Platform/store/fake/RecordingStoreMirror.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

/// The mirror service of tests: hands out RecordingStoreMirrors, and keeps zone deletions waiting until
/// the test finishes them with the outcome it wants.
class RecordingStoreMirrorService : public StoreMirrorService {
public:
    struct ZoneDeletion {
        QString containerIdentifier;
        QString zoneName;
    };

    std::shared_ptr<StoreMirror> makeMirror(const StoreMirrorOptions &options) override;
    void deleteZone(const QString &containerIdentifier, const QString &zoneName,
                    std::function<void(KesErrorPtr error)> completion) override;

    QList<std::shared_ptr<RecordingStoreMirror>> mirrors() const;
    QList<ZoneDeletion> zoneDeletions() const;
    /// Completes every waiting zone deletion with the error (null: success); answers how many.
    int finishZoneDeletions(const KesErrorPtr &error);

private:
    mutable std::mutex m_mutex;
    QList<std::shared_ptr<RecordingStoreMirror>> m_mirrors;
    QList<ZoneDeletion> m_deletions;
    QList<std::function<void(KesErrorPtr)>> m_pending;
};

/// Installs a RecordingStoreMirrorService for the life of the object and restores the previous one.
class ScopedRecordingStoreMirrorService {
public:
    ScopedRecordingStoreMirrorService();
    ~ScopedRecordingStoreMirrorService();
    ScopedRecordingStoreMirrorService(const ScopedRecordingStoreMirrorService &) = delete;
    ScopedRecordingStoreMirrorService &operator=(const ScopedRecordingStoreMirrorService &) = delete;

    RecordingStoreMirrorService &service() { return *m_service; }

private:
    std::shared_ptr<StoreMirrorService> m_previous;
    std::shared_ptr<RecordingStoreMirrorService> m_service;
};

} // namespace platform
