/*
 * Turns mirror run notices into two separate memories: the causes already logged, changed under a
 * mutex on the notice's thread, and the last failure per run type, changed later on the main
 * queue. The first keeps the log from repeating itself. The second feeds currentSyncErrorMessage,
 * which picks one failure, looks for a mirror error in its chain and words it as a short reason.
 * Blocks queued for the main queue hold only a weak handle, so those that run after the log is
 * gone do nothing.
 */
#include "Kes/layout/KesSyncLog.h"

#include "Platform/store/PersistentContainer.h"
#include "Platform/store/StoreMirror.h"
#include "Platform/store/StoreMirrorEvent.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QHash>
#include <QList>

using platform::StoreMirror;

KesSyncLog::KesSyncLog(const std::shared_ptr<KesCoreDataManager> &coreDataManager)
    : m_coreDataManager(coreDataManager), m_self(std::make_shared<KesSyncLog *>(this))
{}

KesSyncLog::~KesSyncLog()
{
    // Lets go of the observation before any member is destroyed; m_self is declared after it and
    // would otherwise go first.
    m_observation.reset();
}

void KesSyncLog::start()
{
    const std::weak_ptr<KesSyncLog *> weakSelf = m_self;
    // The notice may come on the mirror's thread; the handler touches the memory only on the main queue
    // and reaches the log through the weak handle there.
    m_observation =
        platform::NotificationObservation(platform::PersistentContainer::eventChangedNotification, nullptr,
                                          [weakSelf](const platform::Notification &notification) {
                                              if (const std::shared_ptr<KesSyncLog *> self = weakSelf.lock())
                                                  (*self)->containerEventChanged(notification);
                                          });
}

QString KesSyncLog::nameForEventType(qint64 type)
{
    switch (type) {
    case 0:
        return QStringLiteral("setup");
    case 1:
        return QStringLiteral("import");
    case 2:
        return QStringLiteral("export");
    default:
        return QStringLiteral("type(%1)").arg(type);
    }
}

void KesSyncLog::containerEventChanged(const platform::Notification &notification)
{
    const QVariant value = notification.userInfo.value(platform::PersistentContainer::eventUserInfoKey);
    // A notice with no event, or with a value of another type, is ignored.
    if (value.metaType() != QMetaType::fromType<platform::StoreMirrorEvent>())
        return;
    const platform::StoreMirrorEvent event = value.value<platform::StoreMirrorEvent>();
    // A run without a valid end date has not finished, so it neither records nor clears a failure.
    if (!event.endDate.isValid())
        return;
    const qint64 type = qint64(event.type);
    bool logIt = false;
    {
        std::lock_guard lock(m_loggedMutex);
        if (event.succeeded) {
            // Success forgets only this type's cause; the same cause may still be held by another
            // type and keep a new failure with it out of the log.
            m_loggedCauses.remove(type);
        } else {
            const QString cause = event.error ? event.error->description() : QString();
            // The check covers the causes of all types and comes before the insert. If set-up,
            // export and import fail in turn with the same description, only the first is logged;
            // an import that then fails with a new description is logged again.
            logIt = !m_loggedCauses.values().contains(cause);
            m_loggedCauses.insert(type, cause);
        }
    }
    // Logging happens after the mutex is released, so other notices need not wait for it.
    if (logIt)
        XVLogError(QStringLiteral("[sync] Sync %@ FAILED: %@"), nameForEventType(type), event.error);
    // A failed run may carry no error. The substitute keeps the stored entry non-null, since
    // currentSyncErrorMessage takes a null error to mean that nothing failed.
    const KesErrorPtr error = event.error ? event.error : KesError::make(StoreMirror::errorDomain, 1);
    const bool succeeded = event.succeeded;
    const std::weak_ptr<KesSyncLog *> weakSelf = m_self;
    XVDispatchMainAsync([weakSelf, type, succeeded, error] {
        const std::shared_ptr<KesSyncLog *> self = weakSelf.lock();
        if (!self)
            return;
        if (succeeded)
            (*self)->m_failureByType.remove(type);
        else
            (*self)->m_failureByType.insert(type, error);
    });
}

QString KesSyncLog::currentSyncErrorMessage() const
{
    const KesErrorPtr failure = representativeFailureError();
    if (!failure)
        return QString();
    return QStringLiteral("Sync error (%1)").arg(shortReasonForError(failure));
}

void KesSyncLog::resetSyncHealth()
{
    {
        // Logged causes go at once, so the next failure is logged even if its cause is old. The
        // failures themselves go in a later main-queue block, and until then
        // currentSyncErrorMessage can still report one.
        std::lock_guard lock(m_loggedMutex);
        m_loggedCauses.clear();
    }
    const std::weak_ptr<KesSyncLog *> weakSelf = m_self;
    XVDispatchMainAsync([weakSelf] {
        if (const std::shared_ptr<KesSyncLog *> self = weakSelf.lock())
            (*self)->m_failureByType.clear();
    });
}

KesErrorPtr KesSyncLog::representativeFailureError() const
{
    // Export failures come before import and set-up ones, whichever happened last.
    for (const qint64 type : {qint64(2), qint64(1), qint64(0)}) {
        if (m_failureByType.contains(type))
            return m_failureByType.value(type);
    }
    // Only types outside the three above are left here; the map is ordered by key, so the lowest
    // type number wins.
    return m_failureByType.isEmpty() ? nullptr : m_failureByType.first();
}

KesErrorPtr KesSyncLog::mirrorErrorWithinError(const KesErrorPtr &error)
{
    // Bounded, so that an error chain that loops back on itself still ends.
    KesErrorPtr current = error;
    // Looks at the error itself and at most 63 errors beneath it; a null error ends the loop at
    // once.
    for (int depth = 0; current && depth < 64; ++depth) {
        if (current->domain() == StoreMirror::errorDomain)
            return current;
        current = current->underlyingError();
    }
    return nullptr;
}

QString KesSyncLog::shortReasonForMirrorErrorCode(qint64 code)
{
    switch (code) {
    case 3:
        return QStringLiteral("network unavailable");
    case 4:
        return QStringLiteral("network failure");
    case 6:
        return QStringLiteral("service unavailable");
    case 7:
    case 23:
        return QStringLiteral("rate limited");
    case 9:
        return QStringLiteral("not signed in");
    case 25:
        return QStringLiteral("sync storage full");
    case 32:
        return QStringLiteral("account restricted");
    // A code without wording of its own is shown as its number: 12 gives "code 12".
    default:
        return QStringLiteral("code %1").arg(code);
    }
}

QString KesSyncLog::shortReasonForError(const KesErrorPtr &error)
{
    const KesErrorPtr mirrorError = mirrorErrorWithinError(error);
    if (!mirrorError)
        return QStringLiteral("unknown reason");
    // A partial failure only says that some items failed, so the reason is taken from the errors
    // of those items.
    if (mirrorError->code() == StoreMirror::PartialFailure)
        return shortReasonForPartialFailureError(mirrorError);
    return shortReasonForMirrorErrorCode(mirrorError->code());
}

// Chooses the most frequent mirror error code among the failed items. With codes 9, 3 and 3 in map
// order, the counts are 1 and 2, and the answer is the wording for 3. A null error, missing item
// errors or none that can be used give "partial failure".
QString KesSyncLog::shortReasonForPartialFailureError(const KesErrorPtr &error)
{
    const QVariant items = error ? error->userInfo().value(StoreMirror::partialErrorsByItemKey) : QVariant();
    QList<qint64> order;
    QHash<qint64, int> counts;
    if (items.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = items.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.value().metaType() != QMetaType::fromType<KesErrorPtr>())
                continue;
            const KesErrorPtr mirrorError = mirrorErrorWithinError(it.value().value<KesErrorPtr>());
            // Nested partial failures are not opened up, and items without a mirror error do not
            // count.
            if (!mirrorError || mirrorError->code() == StoreMirror::PartialFailure)
                continue;
            // The list keeps the order in which codes are first met, which the hash does not; ties
            // are settled by it.
            if (!counts.contains(mirrorError->code()))
                order.append(mirrorError->code());
            ++counts[mirrorError->code()];
        }
    }
    if (order.isEmpty())
        return QStringLiteral("partial failure");
    qint64 chosen = order.first();
    for (const qint64 code : std::as_const(order)) {
        // The strict comparison keeps the earlier code on a tie.
        if (counts.value(code) > counts.value(chosen))
            chosen = code;
    }
    return shortReasonForMirrorErrorCode(chosen);
}
