#pragma once

// The thread all of the program's HTTP client work runs on: one QNetworkAccessManager with its own event
// loop, so that transfers never depend on the main thread or on a script queue (which may be waiting for
// another queue). Callers hand it a request and get the completion on this thread; they hop to their own
// queue from there.
//
// Usage guide
// -----------
//   KesNetworkRequest request;
//   request.url = QUrl(QStringLiteral("https://example.org/x"));
//   request.maxResponseBytes = KesNetworkLimits::maxResponseBytes();
//   KesNetworkTransferPtr transfer = KesNetworkThread::sharedInstance().start(
//       std::move(request), [](const KesNetworkResponse &response) { ... }, nullptr);
//   transfer->abort();   // any thread; the completion still runs, with KesNetworkError::Cancelled
//
// Redirects are followed up to the manager's limit, each checked with isAllowedRedirect; time-outs and
// size caps are the transfer's own, so each ends with its own error (QtNetwork reports both as an abort).

#include "Kes/runtime/KesNetworkTransfer.h"

#include <QObject>
#include <QThread>

#include <memory>

class QNetworkAccessManager;

class KesNetworkThread {
public:
    /// Made and started on first use; kept for the life of the process.
    static KesNetworkThread &sharedInstance();
    KesNetworkThread(const KesNetworkThread &) = delete;
    KesNetworkThread &operator=(const KesNetworkThread &) = delete;

    /// Queues the transfer on the network thread and returns its handle at once.
    KesNetworkTransferPtr start(KesNetworkRequest request, KesNetworkTransfer::Completion completion,
                                KesNetworkTransfer::RedirectHandler redirectHandler);
    /// A transfer not started yet, for callers that must hold its handle before it can finish; abort()
    /// works on it already.
    static KesNetworkTransferPtr create(KesNetworkRequest request, KesNetworkTransfer::Completion completion,
                                        KesNetworkTransfer::RedirectHandler redirectHandler);
    /// Queues a transfer made by create().
    void start(const KesNetworkTransferPtr &transfer);

    /// Whether the calling code runs on the network thread.
    bool isCurrent() const;

private:
    KesNetworkThread();
    void begin(const KesNetworkTransferPtr &transfer);
    void post(std::function<void()> block);

    QThread m_thread;
    /// Lives on m_thread; the receiver of queued blocks.
    QObject *m_context = nullptr;
    /// Made on the thread on first use.
    QNetworkAccessManager *m_manager = nullptr;

    friend class KesNetworkTransfer;
};
