/*
 * Hands out recording mirrors and remembers them, and queues zone deletions with their completions
 * until finishZoneDeletions() runs them. The scoped class swaps such a service in as the installed
 * one and puts the former one back at its end, so nested scopes must end in reverse order.
 */
#include "Platform/store/fake/RecordingStoreMirrorService.h"

namespace platform {

std::shared_ptr<StoreMirror> RecordingStoreMirrorService::makeMirror(const StoreMirrorOptions &options)
{
    auto mirror = std::make_shared<RecordingStoreMirror>(options);
    std::lock_guard lock(m_mutex);
    m_mirrors.append(mirror);
    return mirror;
}

void RecordingStoreMirrorService::deleteZone(const QString &containerIdentifier, const QString &zoneName,
                                             std::function<void(KesErrorPtr error)> completion)
{
    std::lock_guard lock(m_mutex);
    m_deletions.append({containerIdentifier, zoneName});
    m_pending.append(std::move(completion));
}

QList<std::shared_ptr<RecordingStoreMirror>> RecordingStoreMirrorService::mirrors() const
{
    std::lock_guard lock(m_mutex);
    return m_mirrors;
}

QList<RecordingStoreMirrorService::ZoneDeletion> RecordingStoreMirrorService::zoneDeletions() const
{
    std::lock_guard lock(m_mutex);
    return m_deletions;
}

int RecordingStoreMirrorService::finishZoneDeletions(const KesErrorPtr &error)
{
    QList<std::function<void(KesErrorPtr)>> pending;
    {
        // The queue is emptied under the lock and the completions run outside it. One that calls
        // deleteZone() again therefore does not deadlock, and its new request waits for the next
        // call.
        std::lock_guard lock(m_mutex);
        pending.swap(m_pending);
    }
    for (const auto &completion : std::as_const(pending))
        completion(error);
    return static_cast<int>(pending.size());
}

ScopedRecordingStoreMirrorService::ScopedRecordingStoreMirrorService()
    : m_previous(StoreMirrorService::installed()), m_service(std::make_shared<RecordingStoreMirrorService>())
{
    StoreMirrorService::install(m_service);
}

ScopedRecordingStoreMirrorService::~ScopedRecordingStoreMirrorService()
{
    StoreMirrorService::install(m_previous);
}

} // namespace platform
