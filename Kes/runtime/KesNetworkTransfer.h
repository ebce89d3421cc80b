#pragma once

// One HTTP exchange on the network thread (KesNetworkThread): what is asked for, what came back, and the
// handle through which any thread may abort it. The completion is called exactly once, on the network
// thread, also when the transfer could not be started.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class KesNetworkThread;
class QNetworkReply;

using KesHeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct KesNetworkRequest {
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    /// Sent in this order; a name given twice is sent once, with the later value.
    KesHeaderList headers;
    std::optional<QByteArray> body;
    /// Without data for this long the transfer ends as timed out; 0 takes kDefaultIdleTimeoutMs.
    qint64 idleTimeoutMs = 0;
    /// A response body above this size ends the transfer; 0 means no cap.
    qint64 maxResponseBytes = 0;
    /// However data trickles in, the transfer ends as timed out this long after it began; 0 means no limit.
    qint64 totalTimeoutMs = 0;

    static constexpr qint64 kDefaultIdleTimeoutMs = 60'000;
};

enum class KesNetworkError {
    None,
    /// abort() was called.
    Cancelled,
    /// The transfer's own idle timer ran out.
    TimedOut,
    /// The body grew beyond maxResponseBytes.
    TooLarge,
    /// A redirect from https to another scheme was refused.
    InsecureRedirect,
    /// Anything else the transport reported (refused connection, bad host, too many redirects, ...).
    Transport,
};

struct KesNetworkResponse {
    KesNetworkError error = KesNetworkError::None;
    QString errorDescription;
    /// An HTTP status line arrived (also for 404 or 500 answers).
    bool hasHttpResponse = false;
    int status = 0;
    /// Header fields as received, in order.
    KesHeaderList headers;
    /// The body as received; none when the transfer failed.
    std::optional<QByteArray> data;
    /// The last URL asked for (the request's, then each followed redirect's).
    QUrl url;

    /// The value of the first header whose name equals the name without regard to case; null when none.
    QByteArray header(const QByteArray &name) const;
};

class KesNetworkTransfer : public std::enable_shared_from_this<KesNetworkTransfer> {
public:
    using Completion = std::function<void(const KesNetworkResponse &response)>;
    /// Called on the network thread before a redirect is followed, with its target.
    using RedirectHandler = std::function<void(const QUrl &url)>;

    KesNetworkTransfer(KesNetworkRequest request, Completion completion, RedirectHandler redirectHandler);
    KesNetworkTransfer(const KesNetworkTransfer &) = delete;
    KesNetworkTransfer &operator=(const KesNetworkTransfer &) = delete;

    /// From any thread: ends the transfer with KesNetworkError::Cancelled, unless it finished already.
    void abort();
    bool isFinished() const { return m_finished.load(); }

    /// Whether a redirect from one URL to the next may be followed: never from https to anything but
    /// https, never to a scheme other than http and https.
    static bool isAllowedRedirect(const QUrl &from, const QUrl &to);

    /// Redirects followed at most; one more ends the transfer with KesNetworkError::Transport.
    static constexpr int kMaxRedirects = 20;

private:
    friend class KesNetworkThread;

    enum class Flag { None, Cancelled, TimedOut, TooLarge, InsecureRedirect };

    /// Network thread only, below.
    void finish(KesNetworkResponse response);

    KesNetworkRequest m_request;
    Completion m_completion;
    RedirectHandler m_redirectHandler;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_abortRequested{false};
    /// The thread it was started on; null before start.
    std::atomic<KesNetworkThread *> m_thread{nullptr};
    QNetworkReply *m_reply = nullptr;
    Flag m_flag = Flag::None;
    QByteArray m_buffer;
    QUrl m_currentUrl;
    /// What the next request of a redirect sends: a 303 (and a 301 or 302 after a POST) turns it into a
    /// GET without a body.
    QByteArray m_currentMethod;
    std::optional<QByteArray> m_currentBody;
    KesHeaderList m_currentHeaders;
    int m_redirectCount = 0;
    /// totalTimeoutMs from the start of the first request, across redirects.
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
};

using KesNetworkTransferPtr = std::shared_ptr<KesNetworkTransfer>;
