/*
 * Runs HTTP transfers on one dedicated thread by posting blocks to an object that lives there. A
 * transfer goes from start() through a queued begin() to send(), whose reply handlers collect the
 * body, watch the timers and the size cap, and end in finish(); a redirect answer goes through
 * followRedirect() back to send(). The manager, the replies and m_active are touched on the
 * network thread, so they need no lock, while m_postLock orders posts against the shut-down.
 * Whoever aborts a reply sets the transfer's flag first, because the finished handler reads the
 * cause from it.
 */
#include "Kes/runtime/KesNetworkThread.h"

#include "XVKit/XVLog.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Filled when sharedInstance() first runs, so that shutdownShared() can tell whether a thread
// exists without making one.
std::atomic<KesNetworkThread *> sharedThread{nullptr};

constexpr qint64 kReadBufferBytes = 1024 * 1024;

KesNetworkResponse cancelledResponse(const QUrl &url)
{
    KesNetworkResponse response;
    response.error = KesNetworkError::Cancelled;
    response.errorDescription = QStringLiteral("cancelled");
    response.url = url;
    return response;
}

// The numbers follow the order of KesNetworkTransfer::Flag, where None is 0 and TooLarge is 3.
// Reordering that enum without changing this switch would report the wrong error.
KesNetworkError errorForFlag(int flag)
{
    switch (flag) {
    case 1:
        return KesNetworkError::Cancelled;
    case 2:
        return KesNetworkError::TimedOut;
    case 3:
        return KesNetworkError::TooLarge;
    case 4:
        return KesNetworkError::InsecureRedirect;
    default:
        return KesNetworkError::None;
    }
}

// Other 3xx answers, such as 304, are not followed and reach the completion as ordinary responses.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

KesNetworkThread &KesNetworkThread::sharedInstance()
{
    // Leaked: stopped by shutdownShared(), never destroyed, so late callers still find it.
    static auto *instance = [] {
        auto *thread = new KesNetworkThread;
        sharedThread.store(thread);
        return thread;
    }();
    return *instance;
}

void KesNetworkThread::shutdownShared()
{
    if (KesNetworkThread *thread = sharedThread.load())
        thread->shutdown();
}

KesNetworkThread::KesNetworkThread()
{
    m_thread.setObjectName(QStringLiteral("com.harrowind.kestrix.network"));
    // Made without a parent, since an object with a parent cannot be moved to another thread.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // Deleted on its own thread as the thread ends, after the manager and its replies.
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

KesNetworkThread::~KesNetworkThread()
{
    shutdown();
}

void KesNetworkThread::shutdown()
{
    {
        QMutexLocker locker(&m_postLock);
        if (m_stopped)
            return;
        // Set under the same lock as the post below, so no block can be queued behind the one that
        // stops the thread.
        m_stopped = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                // Aborting runs each reply's finished handler at once, which ends its transfer.
                const auto active = m_active;
                // The loop walks a copy, because the finished handler of an aborted reply erases
                // its transfer from m_active and would invalidate the iteration.
                for (const KesNetworkTransferPtr &transfer : active) {
                    // A cause set earlier stays: a transfer already flagged as timed out is still
                    // reported as TimedOut.
                    if (transfer->m_flag == KesNetworkTransfer::Flag::None)
                        transfer->m_flag = KesNetworkTransfer::Flag::Cancelled;
                    if (transfer->m_reply)
                        transfer->m_reply->abort();
                    // Does nothing if the abort above has already finished the transfer; otherwise
                    // this makes sure its completion runs.
                    transfer->finish(cancelledResponse(transfer->m_currentUrl));
                }
                m_active.clear();
                // Deleted here because the manager belongs to this thread; replies still waiting
                // for deleteLater are its children and go with it.
                delete m_manager;
                m_manager = nullptr;
                m_thread.quit();
            },
            Qt::QueuedConnection);
    }
    // A thread cannot wait for its own end. The queued block still runs once control returns to
    // the event loop.
    if (isCurrent()) {
        XVLogError(QStringLiteral("KesNetworkThread: shut down from its own thread; not waiting"));
        return;
    }
    if (!m_thread.wait(QDeadlineTimer(3000)))
        XVLogError(
            QStringLiteral("KesNetworkThread: a completion did not return within 3 s of the shut-down"));
}

bool KesNetworkThread::isCurrent() const
{
    return QThread::currentThread() == &m_thread;
}

// The connection is queued, so even a call from the network thread returns before the block runs.
// Callers can rely on it not running inside their own call.
bool KesNetworkThread::post(std::function<void()> block)
{
    QMutexLocker locker(&m_postLock);
    if (m_stopped)
        return false;
    QMetaObject::invokeMethod(m_context, std::move(block), Qt::QueuedConnection);
    return true;
}

KesNetworkTransferPtr KesNetworkThread::create(KesNetworkRequest request,
                                               KesNetworkTransfer::Completion completion,
                                               KesNetworkTransfer::RedirectHandler redirectHandler)
{
    return std::make_shared<KesNetworkTransfer>(std::move(request), std::move(completion),
                                                std::move(redirectHandler));
}

void KesNetworkThread::start(const KesNetworkTransferPtr &transfer)
{
    // Stored before begin is posted, to pair with abort(), which sets its flag before it reads
    // m_thread. If abort() still reads null, begin() is bound to see the flag; if it reads the
    // thread, it posts a block. Either way the request to abort is not lost.
    transfer->m_thread.store(this);
    // When the post is refused, finish() runs the completion here, on the calling thread, before
    // start() returns.
    if (!post([this, transfer] { begin(transfer); }))
        transfer->finish(cancelledResponse(transfer->m_request.url));
}

KesNetworkTransferPtr KesNetworkThread::start(KesNetworkRequest request,
                                              KesNetworkTransfer::Completion completion,
                                              KesNetworkTransfer::RedirectHandler redirectHandler)
{
    KesNetworkTransferPtr transfer =
        create(std::move(request), std::move(completion), std::move(redirectHandler));
    start(transfer);
    return transfer;
}

void KesNetworkThread::begin(const KesNetworkTransferPtr &transfer)
{
    const KesNetworkRequest &spec = transfer->m_request;
    // An abort block that ran before this point found no reply and did nothing, so the flag has to
    // be checked here.
    if (transfer->m_abortRequested) {
        transfer->finish(cancelledResponse(spec.url));
        return;
    }
    // QUrl keeps schemes in lower case, so the plain comparison is enough. Without this check the
    // manager would also serve schemes such as file or data.
    if (!spec.url.isValid() || (spec.url.scheme() != u"http" && spec.url.scheme() != u"https")) {
        KesNetworkResponse response;
        response.error = KesNetworkError::Transport;
        response.errorDescription = QStringLiteral("unsupported URL");
        response.url = spec.url;
        transfer->finish(std::move(response));
        return;
    }
    // Made here and not in the constructor, because the manager must be created on the thread that
    // uses it, the same one its parent lives on.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(m_context);
        // Each transfer keeps its own time; the manager's would end transfers through abort().
        m_manager->setTransferTimeout(0);
    }

    // Working copies: a redirect may change the method, body and headers, while m_request stays as
    // the caller gave it.
    transfer->m_currentMethod = spec.method;
    transfer->m_currentBody = spec.body;
    transfer->m_currentHeaders = spec.headers;
    // A fixed point in time, not a duration, so redirects share it. With 10000 ms in total and a
    // redirect answered after 4000 ms, the next request has 6000 ms left.
    if (spec.totalTimeoutMs > 0)
        transfer->m_deadline = QDeadlineTimer(spec.totalTimeoutMs);
    // Inserted before sending, so that a shut-down finds the transfer and the finished handler has
    // an entry to erase.
    m_active.insert(transfer);
    send(transfer);
}

// Issues one request and connects its handlers; runs once for the first request and again after
// each followed redirect. The handlers hold the shared pointer, which keeps the transfer alive as
// long as the reply exists, even if the caller drops its handle.
void KesNetworkThread::send(const KesNetworkTransferPtr &transfer)
{
    using Flag = KesNetworkTransfer::Flag;
    const KesNetworkRequest &spec = transfer->m_request;
    QNetworkRequest request(transfer->m_currentUrl);
    // Redirects come back as answers; followRedirect sends the next request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : transfer->m_currentHeaders)
        request.setRawHeader(name, value);
    QNetworkReply *reply =
        transfer->m_currentBody
            ? m_manager->sendCustomRequest(request, transfer->m_currentMethod, *transfer->m_currentBody)
            : m_manager->sendCustomRequest(request, transfer->m_currentMethod);
    // Qt's HTTP thread otherwise reads the socket without bound before readyRead below can see the
    // cap; a bounded buffer throttles the download to what this thread has taken.
    reply->setReadBufferSize(kReadBufferBytes);
    transfer->m_reply = reply;

    // A child of the reply, so it is deleted with it and cannot fire for a later request of the
    // same transfer.
    auto *idleTimer = new QTimer(reply);
    idleTimer->setSingleShot(true);
    // Zero or a negative value takes the default of 60000 ms. Larger values are clamped because
    // QTimer counts in int milliseconds, at most 2147483647.
    idleTimer->setInterval(static_cast<int>(std::clamp<qint64>(
        spec.idleTimeoutMs > 0 ? spec.idleTimeoutMs : KesNetworkRequest::kDefaultIdleTimeoutMs, 1,
        std::numeric_limits<int>::max())));
    QObject::connect(idleTimer, &QTimer::timeout, reply, [transfer, reply] {
        if (transfer->m_flag == Flag::None)
            transfer->m_flag = Flag::TimedOut;
        // abort() runs the finished handler before it returns, so the flag has to be set by now.
        reply->abort();
    });
    idleTimer->start();
    if (!transfer->m_deadline.isForever()) {
        // A server that sends a byte now and then never trips the idle timer.
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        // A deadline that has already passed has 0 ms remaining, which becomes 1, so the request
        // still ends through this timer.
        deadline->setInterval(static_cast<int>(
            std::clamp<qint64>(transfer->m_deadline.remainingTime(), 1, std::numeric_limits<int>::max())));
        QObject::connect(deadline, &QTimer::timeout, reply, [transfer, reply] {
            if (transfer->m_flag == Flag::None)
                transfer->m_flag = Flag::TimedOut;
            reply->abort();
        });
        deadline->start();
    }

    const qint64 cap = spec.maxResponseBytes;
    auto tooLarge = [transfer, reply] {
        if (transfer->m_flag == Flag::None)
            transfer->m_flag = Flag::TooLarge;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, tooLarge] {
        // A declared length over the cap fails before any of the body is read.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (cap > 0 && length.isValid() && length.toLongLong() > cap)
            tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, reply, cap, idleTimer, tooLarge] {
        // Starting a running timer restarts it, so the interval counts from the latest data and
        // not from the start of the request.
        idleTimer->start();
        transfer->m_buffer.append(reply->readAll());
        // A body of exactly the cap passes. With a cap of 100, 60 buffered bytes and 50 new ones
        // make 110: the buffer is released and the transfer ends as TooLarge.
        if (cap > 0 && transfer->m_buffer.size() > cap) {
            transfer->m_buffer.clear();
            tooLarge();
        }
    });
    // While a long body is being sent no response data arrives, so upload progress has to keep the
    // idle timer from firing.
    QObject::connect(reply, &QNetworkReply::uploadProgress, idleTimer, [idleTimer] { idleTimer->start(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, transfer, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        // A flagged transfer is not followed, so a time-out or abort wins over a redirect. A
        // redirect status without a target falls through and is delivered as a normal response.
        if (transfer->m_flag == Flag::None && reply->error() == QNetworkReply::NoError && status.isValid() &&
            isRedirectStatus(status.toInt()) && location.isValid()) {
            // Cleared before followRedirect(), which sets the next reply through send(). The old
            // one is deleted later because its own signal is still being handled.
            transfer->m_reply = nullptr;
            reply->deleteLater();
            // On false the transfer has already run its completion and leaves the set; on true it
            // stays there for the next request.
            if (!followRedirect(transfer, status.toInt(), location.toUrl()))
                m_active.erase(transfer);
            return;
        }
        m_active.erase(transfer);
        transfer->m_buffer.append(reply->readAll());
        KesNetworkResponse response;
        response.url = transfer->m_currentUrl;
        // The flag is read before the reply's error, because an abort looks the same to Qt whether
        // a timer, the size cap or the caller caused it.
        const KesNetworkError flagged = errorForFlag(static_cast<int>(transfer->m_flag));
        if (flagged != KesNetworkError::None) {
            response.error = flagged;
            switch (flagged) {
            case KesNetworkError::Cancelled:
                response.errorDescription = QStringLiteral("cancelled");
                break;
            case KesNetworkError::TimedOut:
                response.errorDescription = QStringLiteral("The request timed out.");
                break;
            case KesNetworkError::TooLarge:
                response.errorDescription = QStringLiteral("The response exceeds %1 bytes.")
                                                .arg(transfer->m_request.maxResponseBytes);
                break;
            default:
                response.errorDescription =
                    QStringLiteral("Refused a redirect from %1 to a less secure URL.")
                        .arg(transfer->m_currentUrl.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
                break;
            }
        } else if (status.isValid() && status.toInt() >= 200) {
            // 4xx and 5xx answers are responses, not failures.
            response.hasHttpResponse = true;
            response.status = status.toInt();
            response.headers = reply->rawHeaderPairs();
            // Empty data, never none, for an answer without a body (a 304).
            response.data = transfer->m_buffer.isNull() ? QByteArray("") : transfer->m_buffer;
        } else if (reply->error() == QNetworkReply::NoError) {
            // No error and no final answer (none, or only an interim 1xx status) is no success either.
            response.error = KesNetworkError::Transport;
            response.errorDescription = QStringLiteral("The server sent no response.");
        } else {
            // No flag is set here, so this is a cancellation that did not come through the
            // handlers above.
            response.error = reply->error() == QNetworkReply::OperationCanceledError
                                 ? KesNetworkError::Cancelled
                                 : KesNetworkError::Transport;
            response.errorDescription = reply->errorString();
        }
        transfer->m_reply = nullptr;
        reply->deleteLater();
        // Comes last because the completion is the caller's code: by now the transfer is out of
        // m_active and m_reply is null, so a late abort block finds nothing to do.
        transfer->finish(std::move(response));
    });
}

bool KesNetworkThread::followRedirect(const KesNetworkTransferPtr &transfer, int status, const QUrl &location)
{
    // A relative target takes its missing parts from the current URL: /b received at /a keeps the
    // scheme and host and replaces the path.
    const QUrl target = transfer->m_currentUrl.resolved(location);
    KesNetworkResponse response;
    response.url = transfer->m_currentUrl;
    response.error = KesNetworkError::Transport;
    // The count is checked before it is raised, so 20 redirects are followed and the 21st is
    // refused, which makes 21 requests at most.
    if (transfer->m_redirectCount >= KesNetworkTransfer::kMaxRedirects) {
        response.errorDescription =
            QStringLiteral("Too many redirects (more than %1).").arg(KesNetworkTransfer::kMaxRedirects);
        transfer->finish(std::move(response));
        return false;
    }
    if (!KesNetworkTransfer::isAllowedRedirect(transfer->m_currentUrl, target)) {
        response.error = KesNetworkError::InsecureRedirect;
        // User info and query are left out of the message because they may carry credentials or
        // tokens.
        response.errorDescription =
            QStringLiteral("Refused a redirect from %1 to a less secure URL.")
                .arg(transfer->m_currentUrl.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        transfer->finish(std::move(response));
        return false;
    }
    ++transfer->m_redirectCount;
    transfer->m_currentUrl = target;
    // Drops the body of the redirect answer, which would otherwise end up in front of the next
    // response's data.
    transfer->m_buffer.clear();
    // As browsers do: a 303 asks for a GET, and a POST answered by 301 or 302 becomes one.
    const QByteArray method = transfer->m_currentMethod.toUpper();
    // A POST answered by 302 becomes a GET, while a PUT answered by 302 stays a PUT with its body.
    // 307 and 308 change nothing, and a HEAD stays a HEAD.
    if ((status == 303 && method != "GET" && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
        transfer->m_currentMethod = QByteArrayLiteral("GET");
        transfer->m_currentBody.reset();
        // The content type described the body that was just dropped.
        transfer->m_currentHeaders.removeIf([](const std::pair<QByteArray, QByteArray> &header) {
            return header.first.compare("content-type", Qt::CaseInsensitive) == 0;
        });
    }
    // Called before the next request exists. An abort() made inside the handler is only posted, so
    // it runs after send() has set the new reply and ends that one.
    if (transfer->m_redirectHandler)
        transfer->m_redirectHandler(target);
    send(transfer);
    return true;
}
