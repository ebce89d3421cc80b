#pragma once

// Watches the runs of the store's mirror (set-up, import, export), logs the failed ones, and remembers
// the last failure of each kind of run until a later run of that kind succeeds; from that it makes the
// one-line sync error the settings window shows beside the sync switch. A failure that repeats run after
// run (a missing folder fails set-up, export and import alike) is logged once until its cause changes.
// Notices may come on any thread; the memory changes on the main queue only.

#include "Kes/shell/core/KesCoreDataManager.h"
#include "Platform/foundation/KesError.h"
#include "Platform/notification/NotificationCenter.h"

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

class KesSyncLog {
public:
    explicit KesSyncLog(const std::shared_ptr<KesCoreDataManager> &coreDataManager);
    ~KesSyncLog();
    KesSyncLog(const KesSyncLog &) = delete;
    KesSyncLog &operator=(const KesSyncLog &) = delete;

    /// Observes the mirror's run notices from any container.
    void start();
    void containerEventChanged(const platform::Notification &notification);
    /// "Sync error (<reason>)", or a null string when no failure is recorded.
    QString currentSyncErrorMessage() const;
    /// Forgets every recorded failure (on the main queue, later).
    void resetSyncHealth();

    KesErrorPtr representativeFailureError() const;
    static QString shortReasonForError(const KesErrorPtr &error);
    static QString shortReasonForMirrorErrorCode(qint64 code);
    static QString shortReasonForPartialFailureError(const KesErrorPtr &error);
    /// The error itself or the first of its underlying errors in the mirror's domain; null when none.
    static KesErrorPtr mirrorErrorWithinError(const KesErrorPtr &error);
    /// "setup", "import", "export" or "type(<n>)".
    static QString nameForEventType(qint64 type);

    const QMap<qint64, KesErrorPtr> &failureByType() const { return m_failureByType; }

private:
    std::weak_ptr<KesCoreDataManager> m_coreDataManager;
    QMap<qint64, KesErrorPtr> m_failureByType;
    /// The cause last logged for each kind of run still failing; guarded by m_loggedMutex, since
    /// notices come on any thread.
    QMap<qint64, QString> m_loggedCauses;
    std::mutex m_loggedMutex;
    platform::NotificationObservation m_observation;
    std::shared_ptr<KesSyncLog *> m_self;
};
