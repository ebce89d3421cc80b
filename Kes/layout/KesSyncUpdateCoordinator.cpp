/*
 * Follows the store's history from a remembered token and runs a handler after a quiet period when
 * another author's transactions appear. A remote-change notice is passed to the main queue, where
 * the new transactions are read, the token is moved forward and the authors are checked. A foreign
 * author arms the delayed update. Each arming takes a new generation number, which makes blocks
 * scheduled earlier do nothing. Without an open store there is no history to read, and notices
 * have no effect.
 */
#include "Kes/layout/KesSyncUpdateCoordinator.h"

#include "Platform/store/ObjectContext.h"
#include "Platform/store/PersistentStore.h"
#include "Platform/store/StoreError.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

KesSyncUpdateCoordinator::KesSyncUpdateCoordinator(const std::shared_ptr<KesCoreDataManager> &coreDataManager,
                                                   UpdateHandler updateHandler, Scheduler scheduler)
    : m_coreDataManager(coreDataManager), m_updateHandler(std::move(updateHandler)),
      m_scheduler(std::move(scheduler)), m_self(std::make_shared<KesSyncUpdateCoordinator *>(this))
{
    if (!m_scheduler)
        m_scheduler = [](double delaySeconds, std::function<void()> block) {
            XVDispatchMainAfter(std::move(block), delaySeconds);
        };
}

KesSyncUpdateCoordinator::~KesSyncUpdateCoordinator()
{
    // Drops the observation first, then the pending generation, so no armed update remains while
    // the members are destroyed.
    m_observation.reset();
    m_pendingGeneration = 0;
}

std::shared_ptr<platform::ObjectContext> KesSyncUpdateCoordinator::context() const
{
    // Only a store that is open: reading must never open (or fail to open) the store behind a reload.
    const std::shared_ptr<KesCoreDataManager> manager = m_coreDataManager.lock();
    // A manager that is gone and a store not yet opened are treated alike: there is no context.
    if (!manager || !manager->loadedContainer())
        return nullptr;
    return manager->loadedContainer()->viewContext();
}

void KesSyncUpdateCoordinator::start()
{
    // The position is taken before observing begins, so transactions written after this point
    // count as new when the first notice is handled.
    m_lastHistoryToken = currentHistoryToken();
    const std::weak_ptr<KesSyncUpdateCoordinator *> weakSelf = m_self;
    // The notice comes on the store's watcher thread: only the weak handle crosses to the main queue.
    m_observation = platform::NotificationObservation(
        platform::PersistentStore::remoteChangeNotification, nullptr,
        [weakSelf](const platform::Notification &) {
            XVDispatchMainAsync([weakSelf] {
                if (const std::shared_ptr<KesSyncUpdateCoordinator *> self = weakSelf.lock())
                    (*self)->handleRemoteChange();
            });
        });
    // This first update does not depend on any history: the handler runs once even if no remote
    // change ever comes.
    armUpdate();
}

void KesSyncUpdateCoordinator::storeDidChangeRemotely(const platform::Notification &)
{
    const std::weak_ptr<KesSyncUpdateCoordinator *> weakSelf = m_self;
    XVDispatchMainAsync([weakSelf] {
        if (const std::shared_ptr<KesSyncUpdateCoordinator *> self = weakSelf.lock())
            (*self)->handleRemoteChange();
    });
}

void KesSyncUpdateCoordinator::handleRemoteChange()
{
    const QList<platform::HistoryTransaction> transactions = newHistoryTransactions();
    if (transactions.isEmpty())
        return;
    // The token moves on even when the whole batch is the program's own, so those transactions are
    // not read again at the next notice.
    m_lastHistoryToken = transactions.last().token;
    if (batchContainsRemoteImport(transactions))
        armUpdate();
}

// A null author counts as the program's own, but an empty, non-null one does not. For the mirror
// both parts must be present, so its transactions without "export" in the author, such as imports,
// count as remote.
bool KesSyncUpdateCoordinator::isSelfOriginatedAuthor(const QString &author)
{
    if (author.isNull() || author == KesCoreDataManager::kTransactionAuthor)
        return true;
    return author.contains(QLatin1String("NSCloudKitMirroringDelegate")) &&
           author.contains(QLatin1String("export"));
}

bool KesSyncUpdateCoordinator::batchContainsRemoteImport(
    const QList<platform::HistoryTransaction> &transactions)
{
    // One foreign transaction is enough, however many of the program's own surround it.
    for (const platform::HistoryTransaction &transaction : transactions) {
        if (!isSelfOriginatedAuthor(transaction.author))
            return true;
    }
    return false;
}

QList<platform::HistoryTransaction> KesSyncUpdateCoordinator::newHistoryTransactions()
{
    const std::shared_ptr<platform::ObjectContext> context = this->context();
    if (!context)
        return {};
    KesErrorPtr error;
    std::optional<QList<platform::HistoryTransaction>> transactions =
        context->fetchHistory(m_lastHistoryToken, &error);
    // No value means that reading failed, unlike an empty list, which means nothing new. Both
    // reach the caller as an empty list, so neither arms an update.
    if (!transactions) {
        XVLogError(QStringLiteral("[sync] failed to read persistent history: %@"), error);
        // A token of a store that was destroyed and made anew never reads again: start from the new
        // store's end instead of failing at every notice.
        if (error && error->domain() == platform::StoreErrorDomain &&
            error->code() == qint64(platform::StoreErrorCode::HistoryTokenExpired))
            m_lastHistoryToken = currentHistoryToken();
        return {};
    }
    return *transactions;
}

std::optional<platform::HistoryToken> KesSyncUpdateCoordinator::currentHistoryToken()
{
    const std::shared_ptr<platform::ObjectContext> context = this->context();
    if (!context || !context->persistentStore())
        return std::nullopt;
    std::optional<platform::HistoryToken> token = context->persistentStore()->currentHistoryToken(nullptr);
    // Transaction number 0 is treated like a missing token: there is no position to remember yet.
    if (!token || token->transactionNumber() == 0)
        return std::nullopt;
    return token;
}

// Scheduled blocks are never withdrawn, only outdated. Armed at 0 s and again at 1.5 s, generation
// 1 wakes at 2 s, finds 2 pending and returns; generation 2 runs the handler at 3.5 s.
void KesSyncUpdateCoordinator::armUpdate()
{
    const quint64 generation = ++m_lastGeneration;
    m_pendingGeneration = generation;
    const std::weak_ptr<KesSyncUpdateCoordinator *> weakSelf = m_self;
    m_scheduler(kUpdateDelaySeconds, [weakSelf, generation] {
        const std::shared_ptr<KesSyncUpdateCoordinator *> self = weakSelf.lock();
        if (!self || (*self)->m_pendingGeneration != generation)
            return;
        (*self)->m_pendingGeneration = 0;
        // The pending generation is already cleared here, so a handler that calls armUpdate keeps
        // its new wait.
        if ((*self)->m_updateHandler)
            (*self)->m_updateHandler();
    });
}
