#pragma once

// Assembles HTTP/1.0 and HTTP/1.1 requests from the bytes of one connection as they arrive. Bytes after
// a complete request are kept and become the start of the next, so pipelined requests are answered in
// order rather than lost. A body is framed by "Content-Length" only; a request with "Transfer-Encoding"
// fails, so no body is ever mistaken for the next request. Depends on Qt Core and the standard library
// only, so that it can be built alone under the fuzzer.

#include "Kes/extensions/KesHttpLimits.h"
#include "Kes/extensions/KesHttpRequest.h"

#include <QByteArray>

class KesHttpRequestParser {
public:
    enum class State { NeedsMoreData, Complete, Failed };
    enum class Failure {
        None,
        /// Not HTTP/1.x: the connection closes without an answer.
        Malformed,
        /// 431: the header is longer or has more fields than the limits allow.
        HeaderTooLarge,
        /// 413: the announced body is longer than the limit.
        BodyTooLarge,
        /// 501: a transfer coding, which this server does not decode.
        UnsupportedTransferCoding,
    };

    explicit KesHttpRequestParser(KesHttpLimits limits = {});

    /// Adds bytes and parses as far as they go. Ignored once the parser has failed.
    State append(QByteArrayView bytes);
    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    /// Whether the header of the request being assembled is complete while its body is not.
    bool isReadingBody() const { return m_state == State::NeedsMoreData && m_headEnd >= 0; }
    /// The request whose header is complete (body possibly still missing), else an empty request.
    const KesHttpRequest &pendingRequest() const { return m_request; }
    /// Whether bytes of a request not yet complete are held (blank lines before a request do not count).
    bool hasPendingBytes() const;

    /// The complete request; the parser then goes on with the bytes that followed it. Only in Complete.
    KesHttpRequest takeRequest();

private:
    void advance();
    void fail(Failure failure);
    qsizetype findHeadEnd();
    bool parseHead(QByteArrayView head);
    bool parseContentLength();

    KesHttpLimits m_limits;
    QByteArray m_buffer;
    /// Where the search for the blank line that ends the header resumes.
    qsizetype m_scanFrom = 0;
    /// The end of the header (after its blank line) once found, else -1.
    qsizetype m_headEnd = -1;
    qsizetype m_bodyLength = 0;
    KesHttpRequest m_request;
    State m_state = State::NeedsMoreData;
    Failure m_failure = Failure::None;
};
