/*
 * Gives scripts an XMLHttpRequest backed by network transfers. open() resets the object and
 * records method, URL and runtime frame; send() checks the frame's permission, builds the request
 * and registers it, then starts the transfer. transferFinished() receives the result and queues a
 * native callback for the runtime, and processCompletion() fills in the response and schedules the
 * script's handlers. Request identifiers tie the steps together: a completion whose identifier is
 * no longer current only ends its wait. m_mutex guards the object's fields and a second mutex the
 * table of active requests; the code here never holds both at once.
 */
#include "Kes/runtime/KesXHR.h"

#include "Kes/runtime/KesDebugOutputLogger.h"
#include "Kes/runtime/KesHttpStatusText.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesNetworkLimits.h"
#include "Kes/runtime/KesNetworkThread.h"
#include "Kes/runtime/KesRequester.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVDataEncoding.h"

#include "XVKit/XVLogger.h"

#include <QStringList>
#include <QUrlQuery>

#include <atomic>
#include <cmath>

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

// Requests between send() and transferFinished(), keyed by identifier. The weak pointers keep no
// object alive; the completion closure given to the transfer does that.
struct ActiveRequests {
    std::mutex mutex;
    QMap<quint64, std::weak_ptr<KesXHR>> requests;
};

// Leaked: transfers may finish while static destructors run.
ActiveRequests &activeRequestTable()
{
    static auto *table = new ActiveRequests;
    return *table;
}

// send() takes the incremented value, so identifiers start at 1 and 0 is free to mean that no
// request is active. Leaked like the table above.
std::atomic<quint64> &requestCounter()
{
    static auto *counter = new std::atomic<quint64>(0);
    return *counter;
}

// ECMAScript ToUint32.
quint32 toUint32(double number)
{
    // NaN and the infinities count as 0.
    if (!std::isfinite(number))
        return 0;
    // The fraction goes first, then the value wraps at 2^32: 1500.9 gives 1500, 4294967297 gives
    // 1, and -1 leaves fmod as -1 and becomes 4294967295.
    const double truncated = std::trunc(number);
    double modulo = std::fmod(truncated, 4294967296.0);
    if (modulo < 0)
        modulo += 4294967296.0;
    return static_cast<quint32>(modulo);
}

// Matched exactly, with regard to case, by setResponseType(), which also prints the list in its
// error.
const QStringList &allowedResponseTypes()
{
    static const QStringList types{QString(""), QStringLiteral("text"), QStringLiteral("arraybuffer")};
    return types;
}

QString bytesDescription(const QByteArray &bytes)
{
    return QStringLiteral("<") + QString::fromLatin1(bytes.toHex()) + QStringLiteral(">");
}

} // namespace

// What one send() hands to its completion. The callback's function captures this struct and the
// struct holds the callback, a cycle that transferFinished() breaks by moving the callback out.
struct KesXHR::Pending {
    quint64 identifier = 0;
    KesRuntimeFramePtr frame;
    KesRuntimeInvocationPtr invocation;
    /// The native "xhr callback" function in the context send() ran in.
    std::shared_ptr<KesJSRef> callback;
    KesNetworkResponse response;
};

KesXHR::KesXHR()
{
    clear();
}

platform::JSNativeClassPtr KesXHR::nativeClass()
{
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("XMLHttpRequest"));
        using platform::JSCall;
        using platform::JSContextPtr;
        using platform::JSValue;
        c->setConstructor<KesXHR>([](const JSCall &) { return std::make_shared<KesXHR>(); });
        c->addMethod<KesXHR>(QStringLiteral("open"),
                             [](KesXHR &self, const JSCall &call) { return self.open(call); });
        c->addMethod<KesXHR>(QStringLiteral("send"),
                             [](KesXHR &self, const JSCall &call) { return self.send(call); });
        c->addMethod<KesXHR>(QStringLiteral("abort"), [](KesXHR &self, const JSCall &call) {
            self.abort();
            return call.undefinedValue();
        });
        c->addMethod<KesXHR>(QStringLiteral("setRequestHeader"),
                             [](KesXHR &self, const JSCall &call) { return self.setRequestHeader(call); });
        c->addMethod<KesXHR>(QStringLiteral("getAllResponseHeaders"), [](KesXHR &self, const JSCall &call) {
            return call.context()->makeString(self.getAllResponseHeaders());
        });
        c->addMethod<KesXHR>(QStringLiteral("getResponseHeader"), [](KesXHR &self, const JSCall &call) {
            const std::optional<QString> value = self.getResponseHeader(call.argument(0).toString());
            // A missing header is null to the script, which tells it apart from a header with an
            // empty value.
            return value ? call.context()->makeString(*value) : call.context()->nullValue();
        });
        c->addProperty<KesXHR>(QStringLiteral("response"), [](KesXHR &self, const JSContextPtr &context) {
            return self.response(context);
        });
        c->addProperty<KesXHR>(QStringLiteral("responseText"), [](KesXHR &self, const JSContextPtr &context) {
            return context->makeString(self.responseText());
        });
        c->addProperty<KesXHR>(
            QStringLiteral("responseType"),
            [](KesXHR &self, const JSContextPtr &context) {
                return context->makeString(self.responseType());
            },
            [](KesXHR &self, const JSValue &value) { self.setResponseType(value.toString()); });
        c->addProperty<KesXHR>(QStringLiteral("responseURL"), [](KesXHR &self, const JSContextPtr &context) {
            return context->makeString(self.responseURL());
        });
        c->addProperty<KesXHR>(QStringLiteral("readyState"), [](KesXHR &self, const JSContextPtr &context) {
            return context->makeNumber(self.readyState());
        });
        c->addProperty<KesXHR>(QStringLiteral("status"), [](KesXHR &self, const JSContextPtr &context) {
            return context->makeNumber(self.status());
        });
        c->addProperty<KesXHR>(QStringLiteral("statusText"), [](KesXHR &self, const JSContextPtr &context) {
            return context->makeString(self.statusText());
        });
        // The setter wraps through toUint32(), so a negative, fractional or non-finite number from
        // the script still lands in the range of quint32.
        c->addProperty<KesXHR>(
            QStringLiteral("timeout"),
            [](KesXHR &self, const JSContextPtr &context) { return context->makeNumber(self.timeout()); },
            [](KesXHR &self, const JSValue &value) { self.setTimeout(toUint32(value.toDouble())); });
        // One accessor pair per handler. The closures outlive the loop, so they capture the
        // handler's index by value.
        for (int index = 0; index < HandlerCount; ++index) {
            const auto which = static_cast<Handler>(index);
            c->addProperty<KesXHR>(
                QString::fromLatin1(handlerName(which)),
                [which](KesXHR &self, const JSContextPtr &context) {
                    const std::shared_ptr<KesJSRef> value = self.handler(which);
                    return value ? value->value() : context->nullValue();
                },
                [which](KesXHR &self, const JSValue &value) { self.setHandler(which, value); });
        }
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}

void KesXHR::extend(const platform::JSContextPtr &context)
{
    static std::once_flag hooked;
    // The hooks belong to the shared runtime, so they are installed once even when several
    // contexts get the class; the property below is set for each context.
    std::call_once(hooked, [] {
        KesJSRuntime &runtime = KesJSRuntime::sharedInstance();
        runtime.addAsyncWorkProvider([] { return hasActiveRequests(); });
        runtime.addTerminationObserver(
            [](const KesRuntimeInvocationPtr &invocation) { abortRequestsForInvocation(invocation); });
    });
    context->globalObject().setProperty(
        QStringLiteral("XMLHttpRequest"), context->constructorForClass(nativeClass()),
        platform::JSPropertyAttribute::ReadOnly | platform::JSPropertyAttribute::DontDelete);
}

// Returns a snapshot: an entry may finish or its object may go away as soon as the lock is
// released, so a caller has to lock each weak pointer and check it.
QMap<quint64, std::weak_ptr<KesXHR>> KesXHR::activeRequests()
{
    ActiveRequests &table = activeRequestTable();
    std::lock_guard lock(table.mutex);
    return table.requests;
}

bool KesXHR::hasActiveRequests()
{
    ActiveRequests &table = activeRequestTable();
    std::lock_guard lock(table.mutex);
    return !table.requests.isEmpty();
}

// Works in two passes: strong references are collected under the table's lock, then each request
// is checked and aborted without it. transferFinished() takes the same table lock, so holding it
// across abort() could deadlock.
void KesXHR::abortRequestsForInvocation(const KesRuntimeInvocationPtr &invocation)
{
    if (!invocation)
        return;
    QList<std::shared_ptr<KesXHR>> requests;
    {
        ActiveRequests &table = activeRequestTable();
        std::lock_guard lock(table.mutex);
        for (const std::weak_ptr<KesXHR> &weak : table.requests) {
            if (std::shared_ptr<KesXHR> request = weak.lock())
                requests.append(request);
        }
    }
    for (const std::shared_ptr<KesXHR> &request : requests) {
        bool matches = false;
        {
            std::lock_guard lock(request->m_mutex);
            // open() resets m_activeInvocation, so an object that has moved on from its request
            // does not match.
            matches = request->m_activeInvocation == invocation;
        }
        if (matches)
            request->abort();
    }
}

const char *KesXHR::handlerName(Handler handler)
{
    switch (handler) {
    case OnReadyStateChange:
        return "onreadystatechange";
    case OnError:
        return "onerror";
    case OnAbort:
        return "onabort";
    case OnTimeout:
        return "ontimeout";
    case OnLoad:
        return "onload";
    case OnLoadStart:
        return "onloadstart";
    // Shares its branch with the default, so a value outside the enumerators yields a usable
    // string and not a null pointer.
    case OnLoadEnd:
    default:
        return "onloadend";
    }
}

// Formatting

QString KesXHR::headersString(const KesHeaderList &headers, bool downcase)
{
    QString text;
    for (const auto &[name, value] : headers) {
        const QString key = QString::fromLatin1(name);
        text += (downcase ? key.toLower() : key) + QStringLiteral(": ") + QString::fromLatin1(value) +
                QStringLiteral("\r\n");
    }
    return text;
}

// Lower-cases each name before the lookup because sensitiveHeaderNames() holds lower-case entries.
// "Authorization" is therefore found as "authorization" and its value replaced by kRedacted. A new
// entry in that set must be lower-case too, or it never matches.
QString KesXHR::redactedHeadersString(const KesHeaderList &headers)
{
    QString text;
    for (const auto &[name, value] : headers) {
        const QString key = QString::fromLatin1(name).toLower();
        text += key + QStringLiteral(": ") +
                (sensitiveHeaderNames().contains(key) ? kRedacted : QString::fromLatin1(value)) +
                QStringLiteral("\r\n");
    }
    return text;
}

const QSet<QString> &KesXHR::sensitiveHeaderNames()
{
    static const QSet<QString> names{QStringLiteral("authorization"), QStringLiteral("proxy-authorization"),
                                     QStringLiteral("cookie"),        QStringLiteral("set-cookie"),
                                     QStringLiteral("x-api-key"),     QStringLiteral("api-key"),
                                     QStringLiteral("x-auth-token"),  QStringLiteral("x-goog-api-key")};
    return names;
}

bool KesXHR::shouldLogBodies()
{
    return KesDeveloperSettings::logsHttpBodies();
}

QString KesXHR::bodyMetaForKind(const QString &kind, qint64 bytes)
{
    return platform::format(QStringLiteral("%@, %@ bytes"), kind, QString::number(bytes));
}

// Without a bodyMeta the message says that there was no body. With one, kind and size are printed
// in either case, and the content only when withBody is set; otherwise kRedacted stands in for it.
QString KesXHR::logMessageWithFirstLine(const QString &firstLine, const KesHeaderList &headers,
                                        const std::optional<QString> &bodyMeta, const QString &bodyContent,
                                        bool withBody)
{
    QString message = firstLine + QStringLiteral("\n[headers]\n") + redactedHeadersString(headers);
    if (bodyMeta)
        message += QStringLiteral("[body: ") + *bodyMeta + QStringLiteral("]\n") +
                   (withBody ? bodyContent : kRedacted);
    else
        message += QStringLiteral("[body: none]");
    return message;
}

// Writes up to two messages. The first goes out for each exchange; the second, which carries the
// body, needs a body, the body-logging setting and debug output switched on.
void KesXHR::logExchange(const QString &firstLine, const KesHeaderList &headers,
                         const std::optional<QString> &bodyMeta, const QString &bodyContent)
{
    KesJSThrowErrorText(false, logMessageWithFirstLine(firstLine, headers, bodyMeta, bodyContent));
    if (!bodyMeta || !shouldLogBodies())
        return;
    const KesRuntimeHostPtr host = KesCurrentRuntimeHost();
    // The cast yields null for a null host as well as for a host of another kind, and both fall
    // back on the developer setting.
    const auto *logger = dynamic_cast<const KesDebugOutputLogger *>(host.get());
    if (!(logger ? logger->debugOutputEnabled() : KesDeveloperSettings::extensionDebugEnabled()))
        return;
    const QString origin = host ? QStringLiteral("Extension %1: ").arg(host->identifier()) : QString();
    KesLogger::sink()->logMessage(origin +
                                  logMessageWithFirstLine(firstLine, headers, bodyMeta, bodyContent, true));
}

// Keeps the names of query parameters and hides their values: "/x?key=1&flag#top" becomes
// "/x?key=", the marker, then "&flag#top". A parameter without a value has nothing to hide and
// keeps just its name.
QString KesXHR::redactedURLString(const QUrl &url)
{
    QUrl copy = url;
    if (!copy.password().isEmpty())
        copy.setPassword(kRedacted);
    if (copy.hasQuery()) {
        // Query values often carry API keys; the names are enough to follow a request.
        const QUrlQuery query(copy);
        QStringList parts;
        for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded))
            parts.append(value.isEmpty() ? key : key + QStringLiteral("=") + kRedacted);
        // The query is removed and pasted back as plain text, because full encoding would turn the
        // marker's angle brackets into percent escapes. It has to go in front of the fragment, if
        // there is one.
        copy.setQuery(QString(), QUrl::StrictMode);
        QString text = copy.toString(QUrl::FullyEncoded);
        const qsizetype fragment = text.indexOf(u'#');
        const QString query_ = QStringLiteral("?") + parts.join(u'&');
        if (fragment < 0)
            return text + query_;
        return text.left(fragment) + query_ + text.mid(fragment);
    }
    return copy.toString(QUrl::FullyEncoded);
}

// State

void KesXHR::clear()
{
    // Goes back to the state before open(). Handlers, timeout and the current transfer are not
    // touched, so a script may set the first two before open(), while the response type and
    // request headers are reset there and have to be set after it.
    std::lock_guard lock(m_mutex);
    m_readyState = 0;
    m_status = 0;
    m_response.reset();
    m_responseText = QString("");
    m_responseType = QString("");
    m_responseURL = QString("");
    m_statusText = QString("");
    m_requestHeaders = QVariantMap();
    m_internalResponse.reset();
    m_runtimeFrame.reset();
    m_sendFlag = false;
}

// The reset for a failed request. Unlike clear() it leaves response headers, status text and
// response URL readable.
void KesXHR::clearState()
{
    std::lock_guard lock(m_mutex);
    m_readyState = 0;
    m_status = 0;
}

void KesXHR::clearCallbacks()
{
    // Declared before the lock and so destroyed after it is released: a last reference to a script
    // function is not dropped with m_mutex held.
    std::shared_ptr<KesJSRef> dropped[HandlerCount];
    std::lock_guard lock(m_mutex);
    for (int index = 0; index < HandlerCount; ++index)
        dropped[index] = std::move(m_handlers[index]);
}

std::shared_ptr<KesJSRef> KesXHR::handler(Handler which) const
{
    std::lock_guard lock(m_mutex);
    return m_handlers[which];
}

void KesXHR::setHandler(Handler which, const platform::JSValue &value)
{
    // Null or undefined removes the handler. The reference is made before locking, so this engine
    // work runs without m_mutex.
    std::shared_ptr<KesJSRef> ref = value.isUndefinedOrNull() ? nullptr : KesJSRef::refWithValue(value);
    std::lock_guard lock(m_mutex);
    m_handlers[which] = std::move(ref);
}

platform::JSValue KesXHR::response(const platform::JSContextPtr &context) const
{
    // The reference is copied under the lock and turned into a script value after it; an unset
    // response reads as null.
    std::shared_ptr<KesJSRef> value;
    {
        std::lock_guard lock(m_mutex);
        value = m_response;
    }
    return value ? value->value() : context->nullValue();
}

quint16 KesXHR::readyState() const
{
    std::lock_guard lock(m_mutex);
    return m_readyState;
}

quint16 KesXHR::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

QString KesXHR::statusText() const
{
    std::lock_guard lock(m_mutex);
    return m_statusText;
}

QString KesXHR::responseText() const
{
    std::lock_guard lock(m_mutex);
    return m_responseText;
}

QString KesXHR::responseURL() const
{
    std::lock_guard lock(m_mutex);
    return m_responseURL;
}

QString KesXHR::responseType() const
{
    std::lock_guard lock(m_mutex);
    return m_responseType;
}

void KesXHR::setResponseType(const QString &type)
{
    // A refused type leaves the previous one in place.
    if (!allowedResponseTypes().contains(type)) {
        KesJSThrowErrorText(
            true, platform::format(QStringLiteral("XHR: '%@' responseType is not supported (allowed: %@)"),
                                   type, allowedResponseTypes().join(QStringLiteral(", "))));
        return;
    }
    // Accepted in each state of the request. processCompletion() reads the type when the response
    // is handled, so a change made after send() still counts.
    std::lock_guard lock(m_mutex);
    m_responseType = type;
}

quint32 KesXHR::timeout() const
{
    std::lock_guard lock(m_mutex);
    return m_timeout;
}

void KesXHR::setTimeout(quint32 milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_timeout = milliseconds;
}

quint64 KesXHR::activeRequestIdentifier() const
{
    std::lock_guard lock(m_mutex);
    return m_activeRequestIdentifier;
}

// Needs both a handler and a recorded frame; without either the event is dropped silently. The
// handler is read now and not when the event runs, which is why processCompletion() can clear the
// handlers right after scheduling.
void KesXHR::schedule(Handler which)
{
    std::shared_ptr<KesJSRef> function;
    KesRuntimeFramePtr frame;
    {
        std::lock_guard lock(m_mutex);
        function = m_handlers[which];
        frame = m_runtimeFrame;
    }
    if (function && frame)
        KesJSRuntime::sharedInstance().scheduleCallback(function, nullptr,
                                                        QString::fromLatin1(handlerName(which)), frame);
}

// Requests

platform::JSValue KesXHR::open(const platform::JSCall &call)
{
    // The order matters: detach from the old request, abort it, reset the object, then record the
    // new one. readyState becomes 1 only at the very end, so a call that fails on an argument
    // leaves it at 0 and send() refuses to go on.
    KesNetworkTransferPtr current;
    {
        std::lock_guard lock(m_mutex);
        current = m_currentTask;
        // An earlier request still in flight, or with its completion queued, is no longer this object's:
        // its late completion only ends its own wait (processCompletion).
        m_activeRequestIdentifier = 0;
        m_activeInvocation.reset();
    }
    // Called without the lock, since the transfer's completion takes m_mutex in
    // transferFinished().
    if (current)
        current->abort();
    clear();
    {
        std::lock_guard lock(m_mutex);
        // Has to follow clear(), which drops the frame. schedule() needs it to deliver this
        // request's events.
        m_runtimeFrame = KesJSRuntime::sharedInstance().currentFrame();
    }
    const platform::JSValue method = call.argument(0);
    const platform::JSValue urlValue = call.argument(1);
    const platform::JSValue async = call.argument(2);
    if (!urlValue.isString()) {
        KesJSThrowErrorText(true, QStringLiteral("URL must be supplied"));
        return {};
    }
    if (!method.isString() || method.toString().isEmpty()) {
        KesJSThrowErrorText(true, QStringLiteral("HTTP method must be specified"));
        return {};
    }
    const QString methodText = method.toString();
    {
        std::lock_guard lock(m_mutex);
        m_httpMethod = methodText;
    }
    const QString urlText = urlValue.toString();
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        KesJSThrowErrorText(true, QStringLiteral("Not a valid url: ") + urlText);
        return {};
    }
    // QUrl lower-cases schemes: the text as written decides.
    const QString writtenScheme = urlText.left(urlText.indexOf(u':'));
    // A scheme written "HTTP" is refused here although url.scheme() gives "http".
    if (writtenScheme != u"http" && writtenScheme != u"https") {
        KesJSThrowErrorText(
            true, platform::format(QStringLiteral("Only HTTP and HTTPS URLs are supported (%@)"), urlText));
        return {};
    }
    {
        std::lock_guard lock(m_mutex);
        m_url = url;
    }
    // Only a real boolean false is refused; undefined, 0 or a missing argument goes on as
    // asynchronous.
    if (async.isBoolean() && !async.toBool()) {
        KesJSThrowErrorText(true, QStringLiteral("Synchronous mode is not supported"));
        return {};
    }
    {
        std::lock_guard lock(m_mutex);
        m_readyState = 1;
    }
    schedule(OnReadyStateChange);
    return {};
}

// Prefers the frame that open() recorded and falls back on the running one. The entitlement
// message is for a frame that allows async globals but no network requests; a missing frame, or
// one that allows neither, gets the other message. Null tells send() that the error has been
// reported.
KesRuntimeFramePtr KesXHR::validatedRuntimeFrame()
{
    KesRuntimeFramePtr frame;
    {
        std::lock_guard lock(m_mutex);
        frame = m_runtimeFrame;
    }
    if (!frame)
        frame = KesJSRuntime::sharedInstance().currentFrame();
    if (frame && frame->allowsNetworkRequests())
        return frame;
    if (frame && frame->allowsAsyncGlobals())
        KesJSThrowErrorText(true, QStringLiteral("Using XMLHttpRequest requires the 'network' entitlement"));
    else
        KesJSThrowErrorText(true, QStringLiteral("XMLHttpRequest may not be used at this time"));
    return nullptr;
}

platform::JSValue KesXHR::send(const platform::JSCall &call)
{
    const KesRuntimeFramePtr frame = validatedRuntimeFrame();
    if (!frame)
        return {};
    QVariantMap requestHeaders;
    QString method;
    QUrl url;
    QString responseType;
    quint32 timeout = 0;
    {
        // Everything the request needs is copied in one locked step, so method, URL and headers
        // are read as one consistent set.
        std::lock_guard lock(m_mutex);
        // A completion leaves readyState at 4 or 0, so a second send() without a new open() stops
        // here. The flag below catches a second send() while the first still runs at state 1.
        if (m_readyState != 1) {
            KesJSThrowErrorText(true, QStringLiteral("XHR: call open() first"));
            return {};
        }
        if (m_sendFlag) {
            KesJSThrowErrorText(
                true,
                QStringLiteral("XHR: a request is already in progress; call open() again before sending"));
            return {};
        }
        // Each completion that reaches the end of processCompletion() clears the handlers, so a
        // reused object needs them set again. A lone onerror is not enough to send.
        if (!m_handlers[OnReadyStateChange] && !m_handlers[OnLoad] && !m_handlers[OnLoadEnd]) {
            KesJSThrowErrorText(
                true,
                QStringLiteral("XHR: No 'onreadystatechange', 'onload' or 'onloadend' callback is set"));
            return {};
        }
        requestHeaders = m_requestHeaders;
        method = m_httpMethod;
        url = m_url;
        responseType = m_responseType;
        timeout = m_timeout;
    }

    const platform::JSContextPtr &context = call.context();
    const platform::JSValue body = call.argument(0);
    enum class Kind { None, String, Blob, ArrayBuffer } kind = Kind::None;
    // The global may be missing or replaced by the script, so it is checked to be a constructor
    // before isInstanceOf() uses it.
    const platform::JSValue blob = context->globalObject().property(QStringLiteral("Blob"));
    if (body.isObject() && blob.isObject() && blob.isConstructor() && body.isInstanceOf(blob))
        kind = Kind::Blob;
    else if (body.typedArrayKind() == platform::JSTypedArrayKind::ArrayBuffer)
        kind = Kind::ArrayBuffer;
    else if (body.isUndefinedOrNull())
        kind = Kind::None;
    else if (body.isString())
        kind = Kind::String;
    else {
        // A typed view such as Uint8Array is not of the ArrayBuffer kind and ends up here; scripts
        // have to pass its buffer.
        KesJSThrowErrorText(true,
                            QStringLiteral("XHR: Only string, ArrayBuffer or Blob body is supported (") +
                                body.toString() + QStringLiteral(")"));
        return {};
    }

    KesNetworkRequest request;
    request.url = url;
    request.method = method.toUtf8();
    bool hasContentType = false;
    for (auto it = requestHeaders.constBegin(); it != requestHeaders.constEnd(); ++it) {
        request.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
        // Case does not matter, so "content-type" set by the script also keeps out the default
        // that a string body would get.
        if (it.key().compare(QStringLiteral("Content-Type"), Qt::CaseInsensitive) == 0)
            hasContentType = true;
    }
    std::optional<QString> bodyMeta;
    QString bodyContent;
    switch (kind) {
    case Kind::String: {
        const QString text = body.toString();
        request.body = text.toUtf8();
        if (!hasContentType)
            request.headers.append(
                {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain;charset=UTF-8")});
        bodyMeta = bodyMetaForKind(QStringLiteral("string"), request.body->size());
        bodyContent = text;
        break;
    }
    case Kind::Blob: {
        // The bytes are fetched through script calls: toString("base64") on the Blob's buffer
        // property, decoded below. A result that is not a string leaves bytes unset and ends in
        // the error.
        const platform::JSValue encoded =
            body.property(QStringLiteral("buffer"))
                .invokeMethod(QStringLiteral("toString"), {context->makeString(QStringLiteral("base64"))});
        std::optional<QByteArray> bytes;
        if (encoded.isString())
            bytes = XVDataEncoding::xv_dataWithBase64String(encoded.toString());
        // Drops whatever the script calls above threw. It has to come before the error below,
        // which it would otherwise wipe out as well.
        context->clearException();
        if (!bytes) {
            KesJSThrowErrorText(true, QStringLiteral("Problem decoding blob"));
            return {};
        }
        request.body = *bytes;
        bodyMeta = bodyMetaForKind(QStringLiteral("Blob"), bytes->size());
        bodyContent = bytesDescription(*bytes);
        break;
    }
    case Kind::ArrayBuffer: {
        const QByteArray view = body.typedArrayBytes();
        // A deep copy: the view aliases the engine's buffer.
        request.body = QByteArray(view.constData(), view.size());
        bodyMeta = bodyMetaForKind(QStringLiteral("ArrayBuffer"), request.body->size());
        bodyContent = bytesDescription(*request.body);
        break;
    }
    // request.body stays unset here, which differs from the empty body that an empty string gives.
    case Kind::None:
        break;
    }
    request.idleTimeoutMs = timeout;
    request.maxResponseBytes = KesNetworkLimits::maxResponseBytes();

    QString firstLine =
        QStringLiteral("XHR request: ") + method + QStringLiteral(" ") + redactedURLString(url);
    if (!responseType.isEmpty())
        firstLine += QStringLiteral(" (responseType '") + responseType + QStringLiteral("')");
    // Has to come before the request is moved into the transfer, as it reads the request's
    // headers.
    logExchange(firstLine, request.headers, bodyMeta, bodyContent);

    auto pending = std::make_shared<Pending>();
    pending->identifier = ++requestCounter();
    pending->frame = frame;
    pending->invocation = frame->invocation();
    std::shared_ptr<KesXHR> self = shared_from_this();
    // Holds the object strongly, so it lives until the completion has run even if the script lets
    // go of it.
    pending->callback = KesJSRef::refWithValue(context->makeFunction(
        QStringLiteral("xhr callback"), [self, pending](const platform::JSCall &inner) -> platform::JSValue {
            self->processCompletion(pending, inner.context());
            return {};
        }));

    // The URL closure makes do with a weak reference and does nothing once the object is gone. Its
    // identifier check keeps a superseded transfer from writing its URL into the object's newer
    // request.
    std::weak_ptr<KesXHR> weak = self;
    const quint64 identifier = pending->identifier;
    // The handle exists before anyone can see the request, so an abort (termination) never misses it.
    KesNetworkTransferPtr transfer = KesNetworkThread::create(
        std::move(request),
        [self, pending](const KesNetworkResponse &response) { self->transferFinished(pending, response); },
        [weak, identifier](const QUrl &target) {
            std::shared_ptr<KesXHR> strong = weak.lock();
            if (!strong)
                return;
            std::lock_guard lock(strong->m_mutex);
            if (strong->m_activeRequestIdentifier == identifier)
                strong->m_responseURL = target.toString(QUrl::FullyEncoded);
        });
    {
        std::lock_guard lock(m_mutex);
        m_activeRequestIdentifier = identifier;
        m_activeInvocation = pending->invocation;
        // Applies when open() found no current frame; without one schedule() would drop this
        // request's events.
        if (!m_runtimeFrame)
            m_runtimeFrame = frame;
        m_currentTask = transfer;
        m_sendFlag = true;
    }
    // Has to precede start(), or a fast completion could end the wait before it began. The
    // identifier and the name "xhr" are the same ones that endXHR() gets later.
    if (pending->invocation)
        pending->invocation->beginXHR(identifier, QStringLiteral("xhr"));
    {
        ActiveRequests &table = activeRequestTable();
        std::lock_guard lock(table.mutex);
        table.requests.insert(identifier, weak_from_this());
    }
    schedule(OnLoadStart);
    {
        std::lock_guard lock(m_mutex);
        // Set before start(), so that a URL reported by the running transfer comes later and
        // replaces this one.
        m_responseURL = url.toString(QUrl::FullyEncoded);
    }
    // From here on the completion may arrive, so the registration above has to be finished.
    KesNetworkThread::sharedInstance().start(transfer);
    return {};
}

// Only asks the transfer to stop. State and events change when its completion reaches
// processCompletion(); without a current transfer the call does nothing. The transfer is aborted
// outside the lock because its completion takes m_mutex.
void KesXHR::abort()
{
    KesNetworkTransferPtr task;
    {
        std::lock_guard lock(m_mutex);
        task = m_currentTask;
    }
    if (task)
        task->abort();
}

void KesXHR::transferFinished(const std::shared_ptr<Pending> &pending, const KesNetworkResponse &response)
{
    {
        std::lock_guard lock(m_mutex);
        // A later send() may have put a newer, unfinished transfer here, and the late completion
        // of an old one must not drop it.
        if (m_currentTask && m_currentTask->isFinished())
            m_currentTask.reset();
    }
    {
        // Leaves the table before the callback is queued: there is no transfer left to abort, and
        // the wait opened by beginXHR() still covers the queued step.
        ActiveRequests &table = activeRequestTable();
        std::lock_guard lock(table.mutex);
        table.requests.remove(pending->identifier);
    }
    // Stored before scheduling, because the callback reads the response from here.
    pending->response = response;
    // Empties pending->callback and so breaks the cycle between the function and the struct it
    // captures; without this they would keep each other, and the object, alive.
    std::shared_ptr<KesJSRef> callback = std::move(pending->callback);
    const bool scheduled = KesJSRuntime::sharedInstance().scheduleCallback(
        callback, nullptr, QStringLiteral("xhr callback"), pending->frame);
    // A run that can no longer take callbacks (terminated) has dropped its entries already; any other
    // failure must still end this request's wait.
    if (!scheduled && pending->invocation && !pending->invocation->isTerminated())
        pending->invocation->endXHR(pending->identifier, QStringLiteral("xhr"));
}

void KesXHR::processCompletion(const std::shared_ptr<Pending> &pending, const platform::JSContextPtr &context)
{
    {
        std::lock_guard lock(m_mutex);
        // open() sets the identifier to 0 and the next send() gives a new one. If request 7
        // completes while the object holds 8, only the wait of 7 ends and no field changes.
        if (m_activeRequestIdentifier != pending->identifier) {
            // Superseded by open(): the newer request owns the object now.
            if (pending->invocation)
                pending->invocation->endXHR(pending->identifier, QStringLiteral("xhr"));
            return;
        }
        m_responseText = QString("");
        m_response.reset();
    }
    const KesNetworkResponse &response = pending->response;
    QString statusText;
    // A transfer that failed before an answer has no HTTP response; status and headers then stay
    // as open() left them.
    if (response.hasHttpResponse) {
        statusText = KesHttpStatusText::statusText(response.status);
        std::lock_guard lock(m_mutex);
        m_internalResponse = response;
        m_status = static_cast<quint16>(response.status);
        m_statusText = statusText;
    }
    std::optional<QString> responseMeta;
    QString responseContent;
    if (response.data) {
        const QByteArray &data = *response.data;
        const QString contentType = QString::fromLatin1(response.header(QByteArrayLiteral("content-type")));
        const QString mimeType = contentType.isEmpty() ? QString() : KesRequester::parseMimeType(contentType);
        const QString charset = contentType.isEmpty() ? QString() : KesRequester::parseCharset(contentType);
        const bool binary = KesRequester::mimeTypeIsBinary(mimeType);
        const QString type = responseType();
        if (type == u"arraybuffer") {
            // Copying a QByteArray shares the data until the non-const data() call detaches it, so
            // the script gets bytes of its own to write to. The copy has to live as long as the
            // engine's buffer, whose release closure deletes it.
            auto *copy = new QByteArray(data);
            platform::JSValue buffer = context->makeTypedArrayNoCopy(
                platform::JSTypedArrayKind::ArrayBuffer, copy->data(), static_cast<std::size_t>(copy->size()),
                [copy] { delete copy; });
            if (buffer.isEmpty()) {
                KesJSThrowErrorText(
                    true,
                    platform::format(QStringLiteral("XHR: failed to create ArrayBuffer for %@-byte response"),
                                     QString::number(data.size())));
            } else {
                std::lock_guard lock(m_mutex);
                m_response = KesJSRef::refWithValue(buffer);
            }
            responseContent = bytesDescription(data);
        } else {
            std::optional<QString> text = KesRequester::encodingForCharset(charset).decode(data);
            if (!text) {
                // Latin-1 maps each byte to the character of the same number, so no input is
                // invalid: a lone E9 that fails as UTF-8 becomes U+00E9.
                text = KesTextEncoding::latin1().decode(data);
                KesJSThrowErrorText(
                    false,
                    platform::format(
                        QStringLiteral(
                            "XHR: charset '%@' decode failed; fell back to ISO-8859-1 (latin1) for %@ bytes"),
                        charset, QString::number(data.size())));
            }
            const QString value = text.value_or(QString(""));
            std::lock_guard lock(m_mutex);
            // A text response fills both responseText and response; after an ArrayBuffer response
            // responseText stays empty.
            m_responseText = value;
            m_response = KesJSRef::refWithValue(context->makeString(value));
            responseContent = value;
        }
        const QString middle = mimeType + (binary ? QStringLiteral(" binary") : QStringLiteral(" text"));
        // With 12 bytes, type "text/html", not binary and charset "utf-8" this reads "12 bytes,
        // text/html text, charset utf-8"; the last part is left out when no charset is known.
        responseMeta = charset.isEmpty() ? platform::format(QStringLiteral("%@ bytes, %@"),
                                                            QString::number(data.size()), middle)
                                         : platform::format(QStringLiteral("%@ bytes, %@, charset %@"),
                                                            QString::number(data.size()), middle, charset);
    }
    if (response.hasHttpResponse)
        logExchange(QStringLiteral("XHR response: ") + statusText, response.headers, responseMeta,
                    responseContent);

    // None of the handlers below may start before this request's wait has ended.
    KesJSQueues::suspendFunctions();
    // Only a transfer error counts as failure. A 404 that arrived without one takes the success
    // path and ends in onload.
    const bool failed = response.error != KesNetworkError::None;
    if (failed) {
        // Handlers of a failed request read readyState 0 and status 0, even if an HTTP status had
        // arrived before the failure.
        clearState();
    } else {
        std::lock_guard lock(m_mutex);
        m_readyState = 4;
    }
    // Comes after the state change, so that the handler sees the final readyState and status.
    schedule(OnReadyStateChange);
    if (failed) {
        KesJSThrowErrorText(false,
                            QStringLiteral("XHR: network session error: ") + response.errorDescription);
        // An abort or a timeout without a handler of its own falls back on onerror, so a failure
        // schedules just one of the three before onloadend.
        if (response.error == KesNetworkError::Cancelled && handler(OnAbort))
            schedule(OnAbort);
        else if (response.error == KesNetworkError::TimedOut && handler(OnTimeout))
            schedule(OnTimeout);
        else
            schedule(OnError);
    } else {
        schedule(OnLoad);
    }
    schedule(OnLoadEnd);
    // Must follow the last schedule(), which looks the handlers up. From here on the object no
    // longer holds the script's functions.
    clearCallbacks();
    finishActiveRequestWithDebugName(QStringLiteral("xhr"));
    // Pairs with suspendFunctions() above; a return added between the two would leave the queues
    // suspended.
    KesJSQueues::resumeFunctions();
}

// Takes identifier and invocation out under the lock and ends the wait outside it. A second call
// finds 0 and ends nothing, so one beginXHR() is not ended twice from here.
void KesXHR::finishActiveRequestWithDebugName(const QString &debugName)
{
    quint64 identifier = 0;
    KesRuntimeInvocationPtr invocation;
    {
        std::lock_guard lock(m_mutex);
        identifier = m_activeRequestIdentifier;
        invocation = std::move(m_activeInvocation);
        m_activeRequestIdentifier = 0;
        m_activeInvocation.reset();
        m_currentTask.reset();
    }
    if (identifier != 0 && invocation)
        invocation->endXHR(identifier, debugName);
}

platform::JSValue KesXHR::setRequestHeader(const platform::JSCall &call)
{
    const QString name = call.argument(0).toString();
    const QString value = call.argument(1).toString();
    std::lock_guard lock(m_mutex);
    // Keyed by exact spelling: a repeated name replaces the earlier value, while "Accept" and
    // "accept" are two entries. open() empties the map, so headers have to be set after it.
    m_requestHeaders.insert(name, value);
    return {};
}

QString KesXHR::getAllResponseHeaders() const
{
    std::lock_guard lock(m_mutex);
    // Names come out in lower case, one "name: value" line each with a CRLF at its end. There is
    // nothing to list until processCompletion() has stored an HTTP response.
    return m_internalResponse ? headersString(m_internalResponse->headers, true) : QString("");
}

std::optional<QString> KesXHR::getResponseHeader(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    if (!m_internalResponse)
        return std::nullopt;
    // Both sides are lower-cased, so "Content-Type" finds "content-type". If a header occurs
    // several times, the first one in the list is returned.
    const QByteArray wanted = name.toLower().toLatin1();
    for (const auto &[key, value] : m_internalResponse->headers) {
        if (key.toLower() == wanted)
            return QString::fromLatin1(value);
    }
    return std::nullopt;
}
