#pragma once

// XMLHttpRequest for extension scripts, in the shape web code expects: asynchronous HTTP and HTTPS only,
// sent only from a frame that allows network requests. A request in flight keeps its invocation open; its
// handlers run later on the runtime queue as callbacks of that invocation, and terminating the invocation
// aborts it (its completion processing is then dropped). Requests and responses go to the host's debug
// output with sensitive headers, query values and (unless DebugLogHttpBodies) bodies redacted.
//
// Usage guide
// -----------
//   KesXHR::extend(context);   // on the context's queue: the global XMLHttpRequest
//   // script: const x = new XMLHttpRequest(); x.open("GET", url); x.onload = () => ...; x.send();
//   KesXHR::abortRequestsForInvocation(invocation);   // any thread (the runtime calls it on termination)
//
// Threads: open, send, the accessors and the completion processing run on the runtime queue; transfers run
// on the network thread, which also writes responseURL on redirects and clears the task when done; abort
// may come from any thread. Each object's fields are under its own lock, the active-request table under
// the table's; never both at once.
//
// A completion that arrives after open() started over (or after a newer send) belongs to a request that
// is no longer the object's: it only ends its own wait and touches nothing else.

#include "Kes/runtime/KesNetworkTransfer.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocation.h"
#include "Platform/javascript/JSCall.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class KesJSRef;

class KesXHR : public std::enable_shared_from_this<KesXHR> {
public:
    KesXHR();
    KesXHR(const KesXHR &) = delete;
    KesXHR &operator=(const KesXHR &) = delete;

    /// Defines the context's read-only global XMLHttpRequest; the first call also hooks the runtime's
    /// async() and termination.
    static void extend(const platform::JSContextPtr &context);
    static platform::JSNativeClassPtr nativeClass();

    /// Request identifier -> request, for requests whose transfer has not finished.
    static QMap<quint64, std::weak_ptr<KesXHR>> activeRequests();
    static bool hasActiveRequests();
    static void abortRequestsForInvocation(const KesRuntimeInvocationPtr &invocation);

    // Debug-output formatting
    /// "<name>: <value>\r\n" per header, names lower-cased when asked.
    static QString headersString(const KesHeaderList &headers, bool downcase);
    /// Lower-cased names; values of sensitive headers read "<redacted>".
    static QString redactedHeadersString(const KesHeaderList &headers);
    static const QSet<QString> &sensitiveHeaderNames();
    /// DebugLogHttpBodies.
    static bool shouldLogBodies();
    /// "<kind>, <n> bytes".
    static QString bodyMetaForKind(const QString &kind, qint64 bytes);
    /// The exchange as the debug output shows it; the body content only when withBody, else "<redacted>".
    static QString logMessageWithFirstLine(const QString &firstLine, const KesHeaderList &headers,
                                           const std::optional<QString> &bodyMeta, const QString &bodyContent,
                                           bool withBody = false);
    /// Writes the exchange to the host's debug output with the body redacted. While extension debug
    /// output and DebugLogHttpBodies are both on, the message with the body goes to the in-app debug
    /// console as well, and never to the system log: bodies can carry the user's text and account details.
    static void logExchange(const QString &firstLine, const KesHeaderList &headers,
                            const std::optional<QString> &bodyMeta, const QString &bodyContent);
    /// The URL without its password and with every query value "<redacted>" (keys stay).
    static QString redactedURLString(const QUrl &url);

    // Script-facing (runtime queue)
    platform::JSValue open(const platform::JSCall &call);
    platform::JSValue send(const platform::JSCall &call);
    /// Any thread.
    void abort();
    platform::JSValue setRequestHeader(const platform::JSCall &call);
    QString getAllResponseHeaders() const;
    std::optional<QString> getResponseHeader(const QString &name) const;

    quint16 readyState() const;
    quint16 status() const;
    QString statusText() const;
    QString responseText() const;
    QString responseURL() const;
    QString responseType() const;
    /// Throws into the current script for a type that is not allowed.
    void setResponseType(const QString &type);
    quint32 timeout() const;
    void setTimeout(quint32 milliseconds);
    quint64 activeRequestIdentifier() const;

private:
    enum Handler {
        OnReadyStateChange,
        OnError,
        OnAbort,
        OnTimeout,
        OnLoad,
        OnLoadStart,
        OnLoadEnd,
        HandlerCount
    };
    struct Pending;

    static const char *handlerName(Handler handler);
    void clear();
    void clearState();
    void clearCallbacks();
    KesRuntimeFramePtr validatedRuntimeFrame();
    void finishActiveRequestWithDebugName(const QString &debugName);
    /// On the network thread.
    void transferFinished(const std::shared_ptr<Pending> &pending, const KesNetworkResponse &response);
    /// "xhr callback" on the runtime queue.
    void processCompletion(const std::shared_ptr<Pending> &pending, const platform::JSContextPtr &context);
    void schedule(Handler handler);
    std::shared_ptr<KesJSRef> handler(Handler handler) const;
    void setHandler(Handler handler, const platform::JSValue &value);
    platform::JSValue response(const platform::JSContextPtr &context) const;

    mutable std::mutex m_mutex;
    bool m_sendFlag = false;
    quint16 m_readyState = 0;
    quint16 m_status = 0;
    quint32 m_timeout = 0;
    std::shared_ptr<KesJSRef> m_response;
    QString m_responseText;
    QString m_responseURL;
    QString m_statusText;
    std::shared_ptr<KesJSRef> m_handlers[HandlerCount];
    std::optional<KesNetworkResponse> m_internalResponse;
    KesNetworkTransferPtr m_currentTask;
    QString m_httpMethod;
    QUrl m_url;
    QVariantMap m_requestHeaders;
    QString m_responseType;
    KesRuntimeFramePtr m_runtimeFrame;
    quint64 m_activeRequestIdentifier = 0;
    KesRuntimeInvocationPtr m_activeInvocation;
};
