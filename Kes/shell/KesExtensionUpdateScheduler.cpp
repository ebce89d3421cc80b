/*
 * Drives an extension updater from three triggers, a one-time delay, a repeating timer and a wake
 * observer, which all end in check(). Whether a check is really due is left to the updater, which
 * is held weakly and so may go away first.
 */
#include "Kes/shell/KesExtensionUpdateScheduler.h"

#include "XVKit/XVDispatch.h"

KesExtensionUpdateScheduler::KesExtensionUpdateScheduler(std::weak_ptr<KesExtensionUpdating> updater,
                                                         std::shared_ptr<platform::WakeNotifier> wakeNotifier)
    : m_updater(std::move(updater)), m_wakeNotifier(std::move(wakeNotifier)),
      m_self(std::make_shared<KesExtensionUpdateScheduler *>(this))
{}

KesExtensionUpdateScheduler::~KesExtensionUpdateScheduler()
{
    if (m_wakeNotifier && m_wakeToken)
        m_wakeNotifier->removeWakeObserver(m_wakeToken);
}

void KesExtensionUpdateScheduler::scheduleExtensionUpdateChecks()
{
    // The delayed call and the wake observer hold m_self weakly, so a call that comes after the
    // scheduler is destroyed finds nothing to lock and does nothing.
    const std::weak_ptr<KesExtensionUpdateScheduler *> weakSelf = m_self;
    XVDispatchMainAfter(
        [weakSelf] {
            if (const std::shared_ptr<KesExtensionUpdateScheduler *> self = weakSelf.lock())
                (*self)->check();
        },
        FirstCheckDelaySeconds);

    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(CheckIntervalMs);
    // Capturing this is enough here: the timer is a member and ends with the scheduler.
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { check(); });
    m_timer->start();

    if (!m_wakeNotifier)
        return;
    // Overwriting the old token would leave its observer registered with no way to remove it.
    if (m_wakeToken)
        m_wakeNotifier->removeWakeObserver(m_wakeToken);
    m_wakeToken = m_wakeNotifier->addWakeObserver([weakSelf] {
        if (const std::shared_ptr<KesExtensionUpdateScheduler *> self = weakSelf.lock())
            (*self)->systemDidWake();
    });
}

void KesExtensionUpdateScheduler::systemDidWake()
{
    check();
}

void KesExtensionUpdateScheduler::check()
{
    if (const std::shared_ptr<KesExtensionUpdating> updater = m_updater.lock())
        updater->checkForUpdatesIfDue();
}
