#pragma once

// The bounds that keep a local client from exhausting the program through its HTTP server: request sizes
// (checked by the parser), open connections and time without progress (checked by the server). Plain
// values, so that the parser depends on nothing but Qt Core.

#include <QtGlobal>

constexpr qsizetype KesHttpDefaultMaxHeaderBytes = 16 * 1024;
constexpr int KesHttpDefaultMaxHeaderFields = 100;
// Extension configurations sent to the test route are the largest bodies a local tool posts.
constexpr qsizetype KesHttpDefaultMaxBodyBytes = 4 * 1024 * 1024;
// Each open connection can hold one worker of the user-interactive queue while its handler runs, so the
// bound stays well below that pool's size.
constexpr int KesHttpDefaultMaxConnections = 32;
constexpr int KesHttpDefaultIdleTimeoutMs = 30'000;
constexpr int KesHttpDefaultRequestTimeoutMs = 15'000;
constexpr int KesHttpDefaultLingerMs = 1'000;
constexpr qsizetype KesHttpDefaultMaxUnsentBytes = 1024 * 1024;

struct KesHttpLimits {
    /// The request line and the header fields with their line ends; beyond it the answer is 431.
    qsizetype maxHeaderBytes = KesHttpDefaultMaxHeaderBytes;
    /// Header fields of one request; beyond it the answer is 431.
    int maxHeaderFields = KesHttpDefaultMaxHeaderFields;
    /// The "Content-Length" a request may announce; beyond it the answer is 413.
    qsizetype maxBodyBytes = KesHttpDefaultMaxBodyBytes;
    /// Connections being served at once. A further one aborts the connection that has been idle longest
    /// to make room (no wait for that client to close); when none is idle, it is answered 503. Up to as many
    /// again may be closing at the same time; beyond that a new connection is closed unanswered.
    int maxConnections = KesHttpDefaultMaxConnections;
    /// A kept-alive connection without a begun request is closed after this long.
    int idleTimeoutMs = KesHttpDefaultIdleTimeoutMs;
    /// A begun request must have arrived whole within this long of its first byte, else the answer is
    /// 408. Also bounds how long an unread answer may block the next one.
    int requestTimeoutMs = KesHttpDefaultRequestTimeoutMs;
    /// After an answer that ends the connection, the sending side closes as soon as the answer is out;
    /// this long the client's further bytes are then read and dropped while it closes its side, so that
    /// the close does not reset the connection before the client read the answer.
    int lingerMs = KesHttpDefaultLingerMs;
    /// Answer bytes the client has not taken yet beyond which the next request of the connection waits.
    qsizetype maxUnsentBytes = KesHttpDefaultMaxUnsentBytes;
};
