/*
 * Cuts a byte stream that arrives in arbitrary pieces into HTTP/1.x requests. append() collects
 * the bytes in one buffer; advance() finds the end of the head, parses the head once and then
 * waits for the announced body. The buffer begins with the current request, and m_headEnd stays
 * negative until that request's head is accepted. While a request is Complete, later bytes only
 * queue behind it until takeRequest() removes it and starts on the next. Failed is final: the
 * buffer is dropped and further bytes are ignored.
 */
#include "Kes/extensions/KesHttpRequestParser.h"

#include <limits>
#include <optional>
#include <utility>

namespace {

// "Content-Length" values with more digits than this are beyond any body limit.
constexpr qsizetype kMaxContentLengthDigits = 15;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Visible characters, spaces and tabs, and the octets above ASCII that old clients send as Latin-1.
bool isFieldValue(QByteArrayView text)
{
    for (const char c : text) {
        // Where char is signed, octets above ASCII would be negative and fail the 0x20 test
        // without this cast. A CR inside the line is refused here too.
        const auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 0x20 || u == 0x7f))
            return false;
    }
    return true;
}

// Clients percent-encode everything else in a request target.
bool isTarget(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f)
            return false;
    }
    return true;
}

QByteArrayView trimmedWhitespace(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin);
}

bool parseRequestLine(QByteArrayView line, KesHttpRequest &request)
{
    const qsizetype methodEnd = line.indexOf(' ');
    if (methodEnd <= 0)
        return false;
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the two bytes from 4. A
    // doubled space gives an empty target, and a third space ends up in the version; both are
    // refused.
    const qsizetype targetEnd = line.indexOf(' ', methodEnd + 1);
    if (targetEnd < 0)
        return false;
    const QByteArrayView method = line.first(methodEnd);
    const QByteArrayView target = line.sliced(methodEnd + 1, targetEnd - methodEnd - 1);
    const QByteArrayView version = line.sliced(targetEnd + 1);
    if (!isToken(method) || !isTarget(target))
        return false;
    if (version == QByteArrayView("HTTP/1.1"))
        request.minorVersion = 1;
    else if (version == QByteArrayView("HTTP/1.0"))
        request.minorVersion = 0;
    else
        return false;
    request.method = method.toByteArray();
    request.target = target.toByteArray();
    return true;
}

} // namespace

KesHttpRequestParser::KesHttpRequestParser(KesHttpLimits limits) : m_limits(limits) {}

KesHttpRequestParser::State KesHttpRequestParser::append(QByteArrayView bytes)
{
    if (m_state == State::Failed)
        return m_state;
    m_buffer.append(bytes);
    if (m_state == State::NeedsMoreData)
        advance();
    return m_state;
}

bool KesHttpRequestParser::hasPendingBytes() const
{
    return m_state != State::Failed && !m_buffer.isEmpty();
}

KesHttpRequest KesHttpRequestParser::takeRequest()
{
    if (m_state != State::Complete)
        return {};
    KesHttpRequest request = std::exchange(m_request, KesHttpRequest());
    m_buffer.remove(0, m_headEnd + m_bodyLength);
    m_scanFrom = 0;
    m_headEnd = -1;
    m_bodyLength = 0;
    m_state = State::NeedsMoreData;
    // The next request may already be buffered whole, so the state can be Complete again on
    // return, or Failed. The request being returned was moved out beforehand and is unaffected.
    advance();
    return request;
}

void KesHttpRequestParser::fail(Failure failure)
{
    m_state = State::Failed;
    m_failure = failure;
    m_request = KesHttpRequest();
    m_buffer.clear();
}

void KesHttpRequestParser::advance()
{
    if (m_headEnd < 0) {
        // Blank lines before a request line are allowed, as after a body some clients send one.
        qsizetype skip = 0;
        // A CR that is the last byte so far stays until the byte after it shows whether it ends a
        // blank line.
        while (skip < m_buffer.size()) {
            if (m_buffer[skip] == '\n')
                skip += 1;
            else if (m_buffer[skip] == '\r' && skip + 1 < m_buffer.size() && m_buffer[skip + 1] == '\n')
                skip += 2;
            else
                break;
        }
        // m_scanFrom is an offset into the buffer, so it is void once bytes leave the front. A
        // lone CR sets it to 1; when the LF follows, both are removed and the scan must restart at
        // 0.
        if (skip > 0) {
            m_buffer.remove(0, skip);
            m_scanFrom = 0;
        }
        const qsizetype end = findHeadEnd();
        if (end < 0) {
            if (m_buffer.size() > m_limits.maxHeaderBytes)
                fail(Failure::HeaderTooLarge);
            return;
        }
        // One append can bring head and body together, so the head is measured by itself.
        if (end > m_limits.maxHeaderBytes) {
            fail(Failure::HeaderTooLarge);
            return;
        }
        if (!parseHead(QByteArrayView(m_buffer).first(end)))
            return;
        m_headEnd = end;
    }
    // Without a body this holds at once. Bytes beyond the body stay in the buffer for the next
    // request.
    if (m_buffer.size() - m_headEnd >= m_bodyLength) {
        m_request.body = m_buffer.mid(m_headEnd, m_bodyLength);
        m_state = State::Complete;
    }
}

// Returns the offset just past the empty line, or -1. In "X\r\n\r\n" the LF at 2 is followed by CR
// and LF, which gives 5.
qsizetype KesHttpRequestParser::findHeadEnd()
{
    // The header ends at the first empty line (CRLF CRLF, or bare LFs). The search resumes where it
    // stopped, so that a header arriving a byte at a time is not scanned again from its start each time.
    const qsizetype size = m_buffer.size();
    qsizetype i = m_scanFrom;
    while (true) {
        i = m_buffer.indexOf('\n', i);
        if (i < 0) {
            m_scanFrom = size;
            return -1;
        }
        // The last byte is an LF and the next one decides, so the scan must resume at this LF, not
        // after it.
        if (i + 1 >= size) {
            m_scanFrom = i;
            return -1;
        }
        if (m_buffer[i + 1] == '\n')
            return i + 2;
        if (m_buffer[i + 1] == '\r') {
            if (i + 2 >= size) {
                m_scanFrom = i;
                return -1;
            }
            if (m_buffer[i + 2] == '\n')
                return i + 3;
        }
        ++i;
    }
}

// head is a view into m_buffer, which fail() clears, so each failure here has to return without
// touching head or line again.
bool KesHttpRequestParser::parseHead(QByteArrayView head)
{
    KesHttpRequest request;
    bool firstLine = true;
    qsizetype pos = 0;
    while (pos < head.size()) {
        // findHeadEnd() makes head end in an LF, so the search succeeds from any position inside
        // it.
        const qsizetype lineEnd = head.indexOf('\n', pos);
        QByteArrayView line = head.sliced(pos, lineEnd - pos);
        pos = lineEnd + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (firstLine) {
            firstLine = false;
            if (!parseRequestLine(line, request)) {
                fail(Failure::Malformed);
                return false;
            }
            continue;
        }
        // Folded continuation lines are obsolete and a known way to smuggle headers: refuse them.
        const qsizetype colon = line.indexOf(':');
        // A leading space, or one before the colon, makes the name no token; that is how a folded
        // line containing a colon is caught.
        if (colon <= 0 || !isToken(line.first(colon))) {
            fail(Failure::Malformed);
            return false;
        }
        const QByteArrayView value = trimmedWhitespace(line.sliced(colon + 1));
        if (!isFieldValue(value)) {
            fail(Failure::Malformed);
            return false;
        }
        if (request.fields.size() >= m_limits.maxHeaderFields) {
            fail(Failure::HeaderTooLarge);
            return false;
        }
        request.fields.append({KesHttpRequest::canonicalHeaderName(line.first(colon)), value.toByteArray()});
    }

    int hostFields = 0;
    for (const auto &field : std::as_const(request.fields)) {
        if (field.first == "Host")
            ++hostFields;
        // Bodies are framed by length alone. If this field were ignored, the chunks would be
        // parsed as the next request.
        if (field.first == "Transfer-Encoding") {
            fail(Failure::UnsupportedTransferCoding);
            return false;
        }
    }
    if (hostFields > 1) {
        fail(Failure::Malformed);
        return false;
    }
    // Has to come first: parseContentLength() reads the fields from m_request.
    m_request = std::move(request);
    return parseContentLength();
}

bool KesHttpRequestParser::parseContentLength()
{
    // Every "Content-Length" value (repeated fields, or a list in one) must be the same number: two
    // different framings of one body are how requests are smuggled past a check.
    std::optional<qsizetype> length;
    // fail() resets m_request, whose fields this loop walks, so a failure must leave the method at
    // once.
    for (const auto &[name, value] : std::as_const(m_request.fields)) {
        if (name != "Content-Length")
            continue;
        // "5, 5" is accepted as 5; "5, 6" and "5," are malformed.
        for (const QByteArray &item : value.split(',')) {
            const QByteArrayView digits = trimmedWhitespace(item);
            if (digits.isEmpty()) {
                fail(Failure::Malformed);
                return false;
            }
            // Checked by hand because toLongLong() would also accept a sign, as in "+5".
            for (const char c : digits) {
                if (c < '0' || c > '9') {
                    fail(Failure::Malformed);
                    return false;
                }
            }
            // Longer digit strings are never converted: they keep the maximum and so exceed the
            // body limit instead of overflowing.
            qsizetype number = std::numeric_limits<qsizetype>::max();
            if (digits.size() <= kMaxContentLengthDigits)
                number = digits.toLongLong();
            if (length && *length != number) {
                fail(Failure::Malformed);
                return false;
            }
            length = number;
        }
    }
    m_bodyLength = length.value_or(0);
    // Decided from the head alone, before any of the body is waited for.
    if (m_bodyLength > m_limits.maxBodyBytes) {
        fail(Failure::BodyTooLarge);
        return false;
    }
    return true;
}
