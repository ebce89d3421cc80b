#pragma once

// Notices what other machines wrote into the store (the mirror's imports, seen through remote-change
// notices and the persistent history) and runs the update handler once things have been quiet for 2 s,
// and once 2 s after start. Transactions of the program's own context (author "KestrixApp"), without
// an author, or of the mirror's export bookkeeping do not count. Main queue only.

#include "Kes/shell/core/KesCoreDataManager.h"
#include "Platform/notification/NotificationCenter.h"
#include "Platform/store/HistoryToken.h"
#include "Platform/store/HistoryTransaction.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KesSyncUpdateCoordinator {
public:
    using UpdateHandler = std::function<void()>;
    /// Runs the block on the main queue after the delay; tests pass a clock of their own.
    using Scheduler = std::function<void(double delaySeconds, std::function<void()> block)>;

    static constexpr double kUpdateDelaySeconds = 2.0;

    /// Keeps the manager weakly. Without a scheduler the main queue's timers serve.
    KesSyncUpdateCoordinator(const std::shared_ptr<KesCoreDataManager> &coreDataManager,
                             UpdateHandler updateHandler, Scheduler scheduler = {});
    ~KesSyncUpdateCoordinator();
    KesSyncUpdateCoordinator(const KesSyncUpdateCoordinator &) = delete;
    KesSyncUpdateCoordinator &operator=(const KesSyncUpdateCoordinator &) = delete;

    /// Takes the current history position, observes remote changes from any store and arms an update.
    void start();
    /// A remote-change notice (any thread): handled on the main queue.
    void storeDidChangeRemotely(const platform::Notification &notification);
    void handleRemoteChange();

    static bool isSelfOriginatedAuthor(const QString &author);
    static bool batchContainsRemoteImport(const QList<platform::HistoryTransaction> &transactions);
    QList<platform::HistoryTransaction> newHistoryTransactions();
    std::optional<platform::HistoryToken> currentHistoryToken();
    /// Restarts the 2-second wait.
    void armUpdate();

    bool hasPendingUpdate() const { return m_pendingGeneration != 0; }
    const std::optional<platform::HistoryToken> &lastHistoryToken() const { return m_lastHistoryToken; }

private:
    std::shared_ptr<platform::ObjectContext> context() const;

    std::weak_ptr<KesCoreDataManager> m_coreDataManager;
    UpdateHandler m_updateHandler;
    Scheduler m_scheduler;
    /// The generation of the armed update; 0 when none. A scheduled block runs only while its generation
    /// is the armed one, which is how an update is cancelled.
    quint64 m_pendingGeneration = 0;
    quint64 m_lastGeneration = 0;
    std::optional<platform::HistoryToken> m_lastHistoryToken;
    platform::NotificationObservation m_observation;
    // Blocks that run later hold this weakly, so that a coordinator destroyed first is skipped.
    std::shared_ptr<KesSyncUpdateCoordinator *> m_self;
};
