/*
 * Holds the parts of a transfer that do not depend on the event loop: the abort request, the
 * redirect rule and the single exit. abort() may come from another thread, so it leaves a flag and
 * posts the work on the reply to the network thread. The paths that end a transfer meet in
 * finish(), where the first call wins.
 */
#include "Kes/runtime/KesNetworkTransfer.h"

#include "Kes/runtime/KesNetworkThread.h"

#include <QNetworkReply>

QByteArray KesNetworkResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

KesNetworkTransfer::KesNetworkTransfer(KesNetworkRequest request, Completion completion,
                                       RedirectHandler redirectHandler)
    : m_request(std::move(request)), m_completion(std::move(completion)),
      m_redirectHandler(std::move(redirectHandler)), m_currentUrl(m_request.url)
{}

void KesNetworkTransfer::abort()
{
    if (m_finished)
        return;
    m_abortRequested = true;
    // The reply is touched only on its own thread; a transfer not begun yet sees the flag when it begins,
    // and one whose thread has shut down has finished already.
    KesNetworkThread *thread = m_thread.load();
    if (!thread)
        return;
    // The block owns a reference, so the transfer outlives the wait in the queue.
    // shared_from_this() needs a transfer held by a shared_ptr, as create() makes it.
    thread->post([self = shared_from_this()] {
        if (self->m_finished || !self->m_reply)
            return;
        if (self->m_flag == Flag::None)
            self->m_flag = Flag::Cancelled;
        self->m_reply->abort();
    });
}

bool KesNetworkTransfer::isAllowedRedirect(const QUrl &from, const QUrl &to)
{
    const QString target = to.scheme();
    if (target != u"http" && target != u"https")
        return false;
    // From http both http and https are allowed; from https only https is.
    return from.scheme() != u"https" || target == u"https";
}

void KesNetworkTransfer::finish(KesNetworkResponse response)
{
    // The atomic exchange lets one caller through, so later calls cannot run the completion twice.
    if (m_finished.exchange(true))
        return;
    // Moved out before the call, so whatever the handlers captured is released afterwards, even a
    // handle to this same transfer.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    m_redirectHandler = nullptr;
    m_buffer.clear();
    if (completion)
        completion(response);
}
