#include "Kes/extensions/KesHttpConnection.h"

#include "Kes/extensions/KesHttpResponseWriter.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <atomic>
#include <utility>

#include <sys/socket.h>

namespace {

// How much the socket reads ahead of the parser; when it is full, TCP flow control holds the client.
constexpr qint64 kReadBufferBytes = 64 * 1024;

constexpr int kBadRequestStatus = 400;
constexpr int kForbiddenStatus = 403;
constexpr int kRequestTimeoutStatus = 408;
constexpr int kContentTooLargeStatus = 413;
constexpr int kHeaderTooLargeStatus = 431;
constexpr int kNotImplementedStatus = 501;

// Orders connections by when they became idle; shared by every server, so only the order means anything.
std::atomic<quint64> g_idleCounter{0};

} // namespace

KesHttpConnection::KesHttpConnection(QTcpSocket *socket, quint64 identifier, const KesHttpLimits &limits,
                                     const KesHttpHostCheck &hostCheck, QObject *parent)
    : QObject(parent), m_socket(socket), m_identifier(identifier), m_limits(limits), m_hostCheck(hostCheck),
      m_parser(limits)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kReadBufferBytes);
    m_timer.setSingleShot(true);
}

KesHttpConnection::~KesHttpConnection()
{
    // The socket, a child, is deleted after this body and may still report its close: not to us.
    m_socket->disconnect(this);
}

void KesHttpConnection::setRequestHandler(RequestHandler handler)
{
    m_requestHandler = std::move(handler);
}

void KesHttpConnection::setFinishedHandler(FinishedHandler handler)
{
    m_finishedHandler = std::move(handler);
}

void KesHttpConnection::connectSocket()
{
    connect(m_socket, &QTcpSocket::readyRead, this, &KesHttpConnection::readAvailable);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &KesHttpConnection::handleBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &KesHttpConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    connect(&m_timer, &QTimer::timeout, this, &KesHttpConnection::handleTimeout);
}

void KesHttpConnection::start()
{
    connectSocket();
    enterIdle();
    readAvailable();
}

void KesHttpConnection::reject(int status)
{
    connectSocket();
    answerAndClose(status);
}

bool KesHttpConnection::peerIsLoopback() const
{
    QHostAddress peer = m_socket->peerAddress();
    bool mapped = false;
    if (const quint32 ipv4 = peer.toIPv4Address(&mapped); mapped)
        peer = QHostAddress(ipv4);
    return peer.isLoopback();
}

void KesHttpConnection::deliver(const QByteArray &response, bool close)
{
    if (m_phase != Phase::Answering)
        return;
    writeAnswer(response);
    if (close || m_closeAfterAnswer) {
        beginClosing();
        return;
    }
    if (m_socket->bytesToWrite() > m_limits.maxUnsentBytes) {
        m_phase = Phase::WaitingForWrite;
        m_timer.start(m_limits.requestTimeoutMs);
        return;
    }
    resumeReading();
}

void KesHttpConnection::abort()
{
    m_socket->abort();
    finish();
}

void KesHttpConnection::readAvailable()
{
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Receiving: {
        const QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty())
            return;
        m_parser.append(bytes);
        processParser();
        return;
    }
    case Phase::Closing:
        m_socket->readAll();
        return;
    case Phase::Answering:
    case Phase::WaitingForWrite:
    case Phase::Finished:
        // Left in the socket's buffer until the connection reads again.
        return;
    }
}

void KesHttpConnection::processParser()
{
    switch (m_parser.state()) {
    case KesHttpRequestParser::State::NeedsMoreData:
        if (!m_parser.hasPendingBytes())
            return;
        if (m_phase == Phase::Idle) {
            // The whole request must arrive within the limit from its first byte, however it trickles in.
            m_phase = Phase::Receiving;
            m_timer.start(m_limits.requestTimeoutMs);
        }
        if (m_parser.isReadingBody() && !m_sentContinue && m_parser.pendingRequest().expectsContinue()) {
            // A client that waits before sending its body learns of a refusal before it sends it.
            if (const int status = refusalStatus(m_parser.pendingRequest(), nullptr)) {
                answerAndClose(status);
                return;
            }
            m_sentContinue = true;
            m_socket->write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
        }
        return;
    case KesHttpRequestParser::State::Failed:
        switch (m_parser.failure()) {
        case KesHttpRequestParser::Failure::HeaderTooLarge:
            answerAndClose(kHeaderTooLargeStatus);
            return;
        case KesHttpRequestParser::Failure::BodyTooLarge:
            answerAndClose(kContentTooLargeStatus);
            return;
        case KesHttpRequestParser::Failure::UnsupportedTransferCoding:
            answerAndClose(kNotImplementedStatus);
            return;
        case KesHttpRequestParser::Failure::Malformed:
        case KesHttpRequestParser::Failure::None:
            // Not HTTP: nothing to say to it.
            abort();
            return;
        }
        return;
    case KesHttpRequestParser::State::Complete:
        break;
    }

    const KesHttpRequest request = m_parser.takeRequest();
    m_sentContinue = false;
    QUrl url;
    if (const int status = refusalStatus(request, &url)) {
        answerAndClose(status);
        return;
    }
    m_phase = Phase::Answering;
    m_timer.stop();
    m_closeAfterAnswer = request.wantsClose();
    if (m_requestHandler)
        m_requestHandler(this, request, url);
}

int KesHttpConnection::refusalStatus(const KesHttpRequest &request, QUrl *url) const
{
    const QUrl requestUrl = request.url(localAuthority());
    if (!requestUrl.isValid())
        return kBadRequestStatus;
    if (!m_hostCheck.allows(requestUrl.host()))
        return kForbiddenStatus;
    if (url)
        *url = requestUrl;
    return 0;
}

void KesHttpConnection::enterIdle()
{
    m_phase = Phase::Idle;
    m_idleSince = ++g_idleCounter;
    m_timer.start(m_limits.idleTimeoutMs);
}

void KesHttpConnection::resumeReading()
{
    enterIdle();
    // A pipelined request may already be complete in the parser, or waiting in the socket.
    processParser();
    readAvailable();
}

void KesHttpConnection::answerAndClose(int status)
{
    writeAnswer(KesHttpResponseWriter::statusResponseData(status));
    beginClosing();
}

void KesHttpConnection::writeAnswer(const QByteArray &answer)
{
    // An answer usually fits the socket's send buffer: handed to the system at once it goes out now,
    // where the socket's own buffer would wait for the next pass of the event loop and switch its write
    // notifier on and off (each switch wakes this thread's loop once more). Only while nothing of an
    // earlier answer waits in the socket's buffer, so that the order holds; what does not fit goes there.
    qsizetype sent = 0;
    if (m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState) {
        const ssize_t count = ::send(int(m_socket->socketDescriptor()), answer.constData(),
                                     size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A failure other than a full buffer is left to the socket, which reports it.
        if (count > 0)
            sent = qsizetype(count);
    }
    if (sent < answer.size())
        m_socket->write(answer.constData() + sent, answer.size() - sent);
}

void KesHttpConnection::beginClosing()
{
    m_phase = Phase::Closing;
    m_lingerUnwritten = m_socket->bytesToWrite();
    m_timer.start(m_limits.lingerMs);
    m_socket->readAll();
    if (m_socket->bytesToWrite() == 0)
        endSending();
}

void KesHttpConnection::endSending()
{
    if (m_sendingEnded)
        return;
    m_sendingEnded = true;
    // A half close rather than a close: the client learns at once that the answer is complete, while
    // bytes it is still sending (a refused body) are read and dropped instead of resetting the connection
    // before it read the answer. The linger wait now only bounds how long it may take to close its side.
    if (::shutdown(int(m_socket->socketDescriptor()), SHUT_WR) != 0) {
        abort();
        return;
    }
    m_timer.start(m_limits.lingerMs);
}

void KesHttpConnection::handleTimeout()
{
    switch (m_phase) {
    case Phase::Idle:
        abort();
        return;
    case Phase::Receiving:
        answerAndClose(kRequestTimeoutStatus);
        return;
    case Phase::WaitingForWrite:
        // The client does not read its answers.
        abort();
        return;
    case Phase::Closing: {
        // Still waiting to close: go on while the client keeps taking the answer, else give up on it.
        const qint64 unwritten = m_socket->bytesToWrite();
        if (!m_sendingEnded && unwritten > 0 && unwritten < m_lingerUnwritten) {
            m_lingerUnwritten = unwritten;
            m_timer.start(m_limits.lingerMs);
            return;
        }
        abort();
        return;
    }
    case Phase::Answering:
    case Phase::Finished:
        return;
    }
}

void KesHttpConnection::handleBytesWritten()
{
    if (m_phase == Phase::WaitingForWrite && m_socket->bytesToWrite() <= m_limits.maxUnsentBytes)
        resumeReading();
    else if (m_phase == Phase::Closing && m_socket->bytesToWrite() == 0)
        endSending();
}

void KesHttpConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_phase = Phase::Finished;
    m_timer.stop();
    if (m_finishedHandler)
        m_finishedHandler(this);
}

QByteArray KesHttpConnection::localAuthority() const
{
    const QHostAddress address = m_socket->localAddress();
    QString host = address.toString();
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host.toLatin1() + ':' + QByteArray::number(m_socket->localPort());
}
