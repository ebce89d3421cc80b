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
// Redirects are followed here, each as a request of its own, up to KesNetworkTransfer::kMaxRedirects and
// each checked with isAllowedRedirect: QtNetwork 6.4's own following, after a second redirect from a
// server that closes its connections, ends without an answer and without an error (status 100). Time-outs
// and size caps are the transfer's own, so each ends with its own error (QtNetwork reports both as an
// abort).
//
// At quit, shutdownShared() ends every transfer (each completion runs, with Cancelled) and stops the
// thread before the program's objects go away: a transfer finishing during static destruction would call
// into queues that no longer exist. A transfer started after that completes at once, with Cancelled.

#include "Kes/runtime/KesNetworkTransfer.h"

#include <QMutex>
#include <QObject>
#include <QThread>

#include <memory>
#include <unordered_set>

class QNetworkAccessManager;

class KesNetworkThread {
public:
    /// Made and started on first use; kept for the life of the process, until shutdownShared().
    static KesNetworkThread &sharedInstance();
    /// Shuts the shared thread down if it was ever made; for the program's end.
    static void shutdownShared();

    /// A thread of its own (tests); the shared one serves the program. Shut down when destroyed.
    KesNetworkThread();
    ~KesNetworkThread();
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

    /// Ends every transfer started before it (their completions run on the network thread, with
    /// Cancelled, before this returns) and stops the thread. Waits at most a few seconds for completions
    /// that block. Any thread but the network thread; once only, later calls return at once.
    void shutdown();

private:
    void begin(const KesNetworkTransferPtr &transfer);
    /// Sends the transfer's current request; a redirect answer sends the next one from its completion.
    void send(const KesNetworkTransferPtr &transfer);
    /// After a redirect answer: whether the next request went out (else the transfer has finished).
    bool followRedirect(const KesNetworkTransferPtr &transfer, int status, const QUrl &location);
    /// False once shut down: the block is dropped.
    bool post(std::function<void()> block);

    QThread m_thread;
    /// Guards m_stopped against the posts: every block posted before the shut-down block runs first.
    QMutex m_postLock;
    bool m_stopped = false;
    /// Lives on m_thread; the receiver of queued blocks.
    QObject *m_context = nullptr;
    /// Made on the thread on first use.
    QNetworkAccessManager *m_manager = nullptr;
    /// Begun and not finished; network thread only.
    std::unordered_set<KesNetworkTransferPtr> m_active;

    friend class KesNetworkTransfer;
};
