/*
 * Runs one browser sign-in at a time: it gives the flow a redirect URL, then matches the callback
 * that arrives against the waiting target and completes or fails it. beginAuthForTarget() sets the
 * current target. handleHttpRequestUrl() passes HTTP requests to handleCallbackUrl(), which also
 * reads the custom scheme and leaves the decision to handleCallbackForIdentifier(). m_lock guards
 * the current target and the attempt counter, g_sharedLock the shared instance and the server.
 * Targets and the server are called with neither lock held, because they may call back into this
 * class.
 */
#include "Kes/extensions/KesAuthCoordinator.h"

#include "Kes/extensions/KesHttpServer.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Platform/bundle/Bundle.h"
#include "XVKit/XVCollectionUtils.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>
#include <utility>

namespace {

const QString kRouteName = QStringLiteral("callback");
const QString kAuthMethod = QStringLiteral("auth");
const QString kNotACallback = QStringLiteral("Not a callback url");
const QString kNoAuthInProgress = QStringLiteral("No auth in progress");
// The values a flow sends for the service to give back as they were.
const QString kStateKey = QStringLiteral("state");
const QString kNonceKey = QStringLiteral("nonce");
// What a service puts in its callback when the user refused or it could not sign in.
const QString kErrorKey = QStringLiteral("error");

// Guards both pointers below. httpServer() takes it too and the mutex is not recursive, so code
// that reaches m_serverSource must not run while it is held.
std::mutex g_sharedLock;
std::shared_ptr<KesAuthCoordinator> g_shared;
std::shared_ptr<KesHttpServer> g_server;

// Works in one pass over the characters, so the ampersands it adds are not escaped again: "a&b"
// gives "a&amp;b".
QString htmlEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            escaped += QStringLiteral("&amp;");
            break;
        case '<':
            escaped += QStringLiteral("&lt;");
            break;
        case '>':
            escaped += QStringLiteral("&gt;");
            break;
        case '"':
            escaped += QStringLiteral("&quot;");
            break;
        case '\'':
            escaped += QStringLiteral("&#39;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The outer slashes go before the split, so "/callback/x/auth/" gives callback, x and auth, and
// "/" gives an empty list. Callers read positions with value(), which yields an empty string for a
// missing one.
QStringList pathComponents(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? QStringList() : path.split(QLatin1Char('/'));
}

// A value of another type counts as absent; toString() alone would turn a number or a boolean into
// text.
QString stringValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

/// The query of "ext"/"data" callbacks: name/value pairs Base64-encoded (either alphabet, padding
/// optional) as UTF-8.
QVariantMap queryFromEncodedData(const QString &data)
{
    QByteArray bytes = data.toLatin1();
    bytes.replace('-', '+').replace('_', '/');
    // Restores padding that was left off: "YT0xMg" has 6 characters, becomes "YT0xMg==" and
    // decodes to "a=12".
    while (bytes.size() % 4 != 0)
        bytes.append('=');
    // Decoding is strict, so one illegal character gives an empty query rather than part of one.
    const auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QUrlQuery query;
    query.setQuery(QString::fromUtf8(*decoded));
    QVariantMap values;
    // A name that occurs twice keeps its last value, as insert() replaces the earlier one.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        values.insert(name, value);
    return values;
}

} // namespace

KesAuthCoordinator::KesAuthCoordinator(std::function<std::shared_ptr<KesHttpServer>()> serverSource,
                                       QString responseTemplate)
    : m_serverSource(std::move(serverSource)), m_responseTemplate(std::move(responseTemplate))
{}

std::shared_ptr<KesAuthCoordinator> KesAuthCoordinator::sharedInstance()
{
    // Carries the new instance out of the locked block: registerWithServer() goes through
    // httpServer(), which takes the same lock. Inside the block only the address of httpServer()
    // is used.
    std::shared_ptr<KesAuthCoordinator> made;
    {
        std::lock_guard lock(g_sharedLock);
        if (g_shared)
            return g_shared;
        g_shared =
            std::make_shared<KesAuthCoordinator>(&KesAuthCoordinator::httpServer, bundledResponseTemplate());
        made = g_shared;
    }
    // A sign-in waiting for its browser is outstanding script work, like a timer or a request.
    static std::once_flag counted;
    // Registered once per process, even when the shared instance is reset and made again. That
    // works because the provider looks g_shared up at each call instead of holding an instance.
    std::call_once(counted, [] {
        KesJSRuntime::sharedInstance().addAsyncWorkProvider([] {
            std::shared_ptr<KesAuthCoordinator> shared;
            {
                std::lock_guard lock(g_sharedLock);
                shared = g_shared;
            }
            return shared && shared->isAuthInProgress();
        });
    });
    made->registerWithServer();
    return made;
}

std::shared_ptr<KesHttpServer> KesAuthCoordinator::httpServer()
{
    std::lock_guard lock(g_sharedLock);
    return g_server;
}

// Server and coordinator may come in either order: sharedInstance() registers with a server that
// is already set, and a server set later is given the coordinator that already exists.
void KesAuthCoordinator::setHttpServer(std::shared_ptr<KesHttpServer> server)
{
    std::shared_ptr<KesAuthCoordinator> shared;
    {
        std::lock_guard lock(g_sharedLock);
        g_server = std::move(server);
        shared = g_shared;
    }
    if (shared)
        shared->registerWithServer();
}

void KesAuthCoordinator::resetSharedInstanceForTesting()
{
    std::lock_guard lock(g_sharedLock);
    g_shared.reset();
    g_server.reset();
}

QString KesAuthCoordinator::bundledResponseTemplate()
{
    const QString path =
        platform::Bundle::main()->pathForResource(QStringLiteral("AuthResponse"), QStringLiteral("html"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        XVLogError(QStringLiteral("The sign-in page template AuthResponse.html is missing"));
        // This is a null string, which handleHttpRequestUrl() tests for: the response then has no
        // body.
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void KesAuthCoordinator::registerWithServer()
{
    // shared_from_this() needs a shared_ptr that already owns the object, so this cannot run from
    // the constructor; sharedInstance() calls it after make_shared.
    if (const std::shared_ptr<KesHttpServer> server = m_serverSource ? m_serverSource() : nullptr)
        server->registerHandler(kRouteName, false, shared_from_this());
}

void KesAuthCoordinator::beginAuthForTarget(const KesAuthFlowTargetPtr &target,
                                            KesAuthExecutor::Completion completion)
{
    const std::shared_ptr<KesHttpServer> server = m_serverSource ? m_serverSource() : nullptr;
    // Refused before anything is changed, so a sign-in that is already waiting stays as it was.
    if (!server || !server->isListening()) {
        completion(KesExecutionResult::generalFailureWithReason(QStringLiteral("No HTTP server")));
        return;
    }
    // One sign-in at a time: one still waiting for its browser would otherwise wait for ever, since its
    // callback now goes to the new one.
    if (const KesAuthFlowTargetPtr earlier = currentTarget(); earlier && earlier != target)
        earlier->cancelAuth();
    // Set before the flow starts: if the flow ended at once, setting it afterwards would leave a
    // finished target as the current one.
    setCurrentTarget(target);
    quint64 attempt = 0;
    {
        std::lock_guard lock(m_lock);
        // Tells attempts of one target apart, which the pointer cannot. If attempt 4 is followed
        // by attempt 5, the timer of 4 finds m_attempts at 5 and does nothing.
        attempt = ++m_attempts;
    }
    const QUrl redirect = redirectUrlForTarget(*target);
    const std::weak_ptr<KesAuthCoordinator> weakSelf = weak_from_this();
    // Only compared in clearCurrentTargetIf(), not dereferenced, so the completion need not keep
    // the target alive.
    const KesAuthFlowTarget *key = target.get();
    // An attempt nobody finishes (the tab closed, the service silent) is cancelled, not left waiting.
    QTimer::singleShot(std::chrono::milliseconds(m_attemptTimeoutMs), qApp,
                       [weakSelf, attempt, weakTarget = std::weak_ptr<const KesAuthFlowTarget>(target)] {
                           // The timer holds weak pointers, so both objects may be gone when it
                           // fires. A target that is no longer current has finished or been
                           // replaced, and its timer has nothing left to cancel.
                           const auto self = weakSelf.lock();
                           const KesAuthFlowTargetPtr waiting = weakTarget.lock();
                           if (!self || !waiting || self->currentTarget() != waiting)
                               return;
                           {
                               // A later attempt of the same target has its own time.
                               std::lock_guard lock(self->m_lock);
                               if (self->m_attempts != attempt)
                                   return;
                           }
                           XVLogInfo(QStringLiteral("A sign-in for %@ timed out"), waiting->identifier());
                           self->cancelAuth();
                       });
    target->doAuthWithCallbackUrl(redirect, [weakSelf, key, completion](const KesExecutionResultPtr &result) {
        // With the status CallbackFollows the target has to stay current, or the callback would
        // find no sign-in. Other results release it, unless another target has taken its place. A
        // null result releases nothing but is still passed on.
        if (result && result->status() != KesExecutionStatusCallbackFollows) {
            if (const auto self = weakSelf.lock())
                self->clearCurrentTargetIf(key);
        }
        if (completion)
            completion(result);
    });
}

// The target's required version selects one of three forms. Below PathRedirectBuild the identifier
// is a query item of the custom scheme, below HttpRedirectBuild it is a path component there, and
// from HttpRedirectBuild on it is part of a path on the local HTTP server. handleCallbackUrl() has
// to read all three, so a change here needs one there.
QUrl KesAuthCoordinator::redirectUrlForTarget(const KesAuthFlowTarget &target) const
{
    const QString identifier = target.identifier();
    const qint64 build = target.requiredSoftwareVersion();
    if (build < PathRedirectBuild) {
        QUrl url(QStringLiteral("kestrix://callback"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("kestrix_ext_id"),
                           QString::fromLatin1(QUrl::toPercentEncoding(identifier)));
        url.setQuery(query);
        return url;
    }
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(identifier));
    if (build < HttpRedirectBuild)
        return QUrl(QStringLiteral("kestrix://callback/%1/").arg(encoded));
    const std::shared_ptr<KesHttpServer> server = m_serverSource ? m_serverSource() : nullptr;
    const quint16 port = server ? server->port() : 0;
    // The identifier goes in last, because its own percent signs, as in "%20", could be read as
    // place markers by a later arg(). Without a server the port is 0.
    return QUrl(QStringLiteral("http://localhost:%1/callback/%2/auth").arg(port).arg(encoded));
}

std::optional<QVariantMap> KesAuthCoordinator::handleHttpRequestUrl(const QUrl &url, const QString &,
                                                                    const QVariantMap &, const QByteArray &)
{
    const QVariantMap result = handleCallbackUrl(url);
    // The status is 200 for a refused callback too; the outcome is told by the page.
    QVariantMap response{{QStringLiteral("status"), 200},
                         {QStringLiteral("contentType"), QStringLiteral("text/html")}};
    if (!m_responseTemplate.isNull())
        response.insert(QStringLiteral("body"), responsePageForResult(result));
    return response;
}

QVariantMap KesAuthCoordinator::handleCallbackUrl(const QUrl &url)
{
    const QStringList components = pathComponents(url);
    QVariantMap query = XVExtensions::queryDictionary(url);
    QString identifier;
    QString method;
    const QString scheme = url.scheme().toLower();
    // Over HTTP the route, identifier and method are the first three path components. In the
    // custom scheme the route is the host, so the path starts with the identifier and the method
    // is fixed to "auth".
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (components.value(0) != kRouteName)
            return {{QStringLiteral("error"), kNotACallback}};
        identifier = components.value(1);
        method = components.value(2);
    } else {
        if (url.host() != kRouteName)
            return {{QStringLiteral("error"), kNotACallback}};
        method = kAuthMethod;
        const QString ext = stringValue(query.value(QStringLiteral("ext")));
        const QString data = stringValue(query.value(QStringLiteral("data")));
        // The first source that is present wins: the path, then "kestrix_ext_id", then "ext"
        // together with "data". In the last case the decoded pairs replace the query, so the later
        // checks see them and not "ext" or "data". With no source the identifier stays empty.
        if (!components.value(0).isEmpty()) {
            identifier = components.value(0);
        } else if (const QString named = stringValue(query.value(QStringLiteral("kestrix_ext_id")));
                   !named.isEmpty()) {
            identifier = named;
        } else if (!ext.isEmpty() && !data.isEmpty()) {
            identifier = ext;
            query = queryFromEncodedData(data);
        }
    }
    return handleCallbackForIdentifier(identifier, method, query);
}

QVariantMap KesAuthCoordinator::handleCallbackForIdentifier(const QString &identifier, const QString &method,
                                                            const QVariantMap &query)
{
    // This is an owning copy, so the target outlives the checks below even when another thread
    // cancels the sign-in meanwhile.
    const KesAuthFlowTargetPtr target = currentTarget();
    // Before its script waits (it has not called `flow` yet) a sign-in has nothing a callback could
    // complete: one arriving then would only end it and leave the script waiting for ever.
    if (!target || !target->isAwaitingCallback()) {
        return {{QStringLiteral("error"), kNoAuthInProgress},
                {QStringLiteral("identifier"), identifier},
                {QStringLiteral("method"), method},
                {QStringLiteral("values"), query},
                {QStringLiteral("status"), false}};
    }
    const QString expectedIdentifier = target->identifier();
    const QStringList expected = target->authExpectedValues();
    QVariantMap result{{QStringLiteral("values"), query},
                       {QStringLiteral("identifier"), identifier},
                       {QStringLiteral("method"), method},
                       {QStringLiteral("expect_identifier"), expectedIdentifier},
                       {QStringLiteral("expect_method"), kAuthMethod},
                       {QStringLiteral("expect_values"), expected},
                       {QStringLiteral("name"), target->localizedName()}};
    // `error` is for the browser's page; `failure`, for the script, is set only when the callback names
    // the waiting attempt (its extension and method), so that one for something else cannot end it.
    QString error;
    QString failure;
    if (identifier != expectedIdentifier) {
        error = QStringLiteral("Expected identifier '%1', but got '%2'.").arg(expectedIdentifier, identifier);
    } else if (method != kAuthMethod) {
        error = QStringLiteral("Expected method '%1' but got '%2'").arg(kAuthMethod, method);
    } else {
        const QVariantMap sent = target->authSentParameters();
        // A value the flow sent must come back unchanged; the page and the message say which name
        // differed, never either value.
        const auto check = [&](const QString &key) {
            const QString value = stringValue(query.value(key));
            if (value.isEmpty()) {
                error = QStringLiteral("Expected a value for '%1'").arg(key);
                failure = QStringLiteral("Sign-in failed: the callback has no %1").arg(key);
                return false;
            }
            // A name that the flow did not send as a string, for example a "code" made by the
            // service, only has to be present; one that it did send has to be equal as well.
            const QVariant sentValue = sent.value(key);
            if (sentValue.typeId() == QMetaType::QString &&
                !constantTimeEquals(value, sentValue.toString())) {
                error = QStringLiteral("Unexpected value for '%1'").arg(key);
                failure = QStringLiteral("Sign-in failed: the callback's %1 does not match").arg(key);
                return false;
            }
            return true;
        };
        // The round-trip values first, whether or not the script listed them: a "state" sent must come
        // back, a "nonce" that comes back must be the one sent. Only then is the service's word believed.
        bool passed = true;
        QStringList checked;
        for (const QString &key : {kStateKey, kNonceKey}) {
            // A sent "state" is checked even when the callback lacks it, so leaving it out fails.
            // A missing "nonce" is passed over here and fails only if the script lists it among
            // its expected values.
            const bool comesBack = key == kStateKey || query.contains(key);
            if (passed && sent.value(key).typeId() == QMetaType::QString && comesBack) {
                passed = check(key);
                checked.append(key);
            }
        }
        const QString serviceError = stringValue(query.value(kErrorKey));
        if (passed && !serviceError.isEmpty()) {
            error = QStringLiteral("The service answered '%1'").arg(serviceError);
            failure = QStringLiteral("Sign-in failed: %1").arg(serviceError);
            passed = false;
        }
        // The listed names come after the service's error, because a refusal may lack them and
        // would otherwise be reported as a missing value.
        for (const QString &key : expected) {
            if (!passed)
                break;
            if (!checked.contains(key))
                passed = check(key);
        }
    }
    result.insert(QStringLiteral("status"), error.isEmpty());
    if (!error.isEmpty()) {
        result.insert(QStringLiteral("error"), error);
        if (failure.isEmpty()) {
            XVLogInfo(QStringLiteral("Ignoring a sign-in callback for %@: %@"), expectedIdentifier, error);
            return result;
        }
        // The attempt it names ends now, so that its script learns why instead of waiting.
        XVLogInfo(QStringLiteral("A sign-in callback for %@ failed: %@"), expectedIdentifier, error);
        // Released before the target is told: its script may start the next sign-in at once, and
        // clearing afterwards could drop that new attempt when it uses the same target.
        clearCurrentTargetIf(target.get());
        target->failAuthWithMessage(failure);
        return result;
    }
    // The same order as on failure; from here on, a repeated callback gets the "No auth in
    // progress" answer.
    clearCurrentTargetIf(target.get());
    target->completeAuthWithCallbackDict(query);
    return result;
}

QString KesAuthCoordinator::responsePageForResult(const QVariantMap &result) const
{
    QString title;
    QString message;
    QString info;
    // A result without a status, as handleCallbackUrl() returns for a URL that is not a callback,
    // counts as failed.
    if (result.value(QStringLiteral("status")).toBool()) {
        title = QStringLiteral("Authorized");
        message = QStringLiteral("✅ Kestrix Extension \"%1\" authorized.")
                      .arg(htmlEscaped(stringValue(result.value(QStringLiteral("name")))));
    } else {
        title = QStringLiteral("Not Authorized");
        message = QStringLiteral("⚠️ Authorization failed.");
        // The callback's values may hold a code or a token: the page names them but shows none of them.
        QVariantMap shown = result;
        QVariantMap names;
        const QVariantMap values = result.value(QStringLiteral("values")).toMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            names.insert(it.key(), QStringLiteral("…"));
        shown.insert(QStringLiteral("values"), names);
        // Escaped because the identifier, the method and the value names come from the requested
        // URL.
        info = QStringLiteral("Technical information:") + QStringLiteral("\n<pre>\n") +
               htmlEscaped(XVBlocks::prettyJSONString(shown)) + QStringLiteral("</pre>");
    }
    const QString instruction = QStringLiteral("Please close this browser tab and return to Kestrix.");
    QString page = m_responseTemplate;
    // Replaced in one pass over the template, so that a filled-in text cannot bring in a placeholder.
    static const QStringList placeholders{QStringLiteral("%TITLE%"), QStringLiteral("%MESSAGE%"),
                                          QStringLiteral("%INSTRUCTION%"), QStringLiteral("%INFO%")};
    // Index i joins the two lists, so their order must stay the same.
    const QStringList texts{title, message, instruction, info};
    QString out;
    qsizetype at = 0;
    // In "a%TITLE%b" the "a" is copied, the placeholder matches at 1, the position moves on by 7
    // to 8, and "b" is copied. Text that matches no placeholder is copied as it stands.
    while (at < page.size()) {
        bool replaced = false;
        for (qsizetype i = 0; i < placeholders.size(); ++i) {
            if (QStringView(page).mid(at).startsWith(placeholders.at(i))) {
                out += texts.at(i);
                at += placeholders.at(i).size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += page.at(at++);
    }
    return out;
}

bool KesAuthCoordinator::isAuthInProgress() const
{
    const KesAuthFlowTargetPtr target = currentTarget();
    // A target whose script has not begun to wait does not count, which is the same test that
    // handleCallbackForIdentifier() makes.
    return target && target->isAwaitingCallback();
}

KesAuthFlowTargetPtr KesAuthCoordinator::currentTarget() const
{
    std::lock_guard lock(m_lock);
    return m_currentTarget;
}

void KesAuthCoordinator::cancelAuth()
{
    KesAuthFlowTargetPtr target;
    {
        std::lock_guard lock(m_lock);
        // Taken out under the lock but cancelled outside it, since cancelling may run the
        // completion, which locks m_lock again. Of two callers at the same moment, only one gets
        // the target.
        target = std::exchange(m_currentTarget, nullptr);
    }
    if (target)
        target->cancelAuth();
}

void KesAuthCoordinator::cancelAuthForLayoutItemIdentifiers(const QStringList &layoutItemIdentifiers)
{
    const KesAuthFlowTargetPtr target = currentTarget();
    // The cast gives null both when no sign-in is current and when the target is not an action
    // item, so either case leaves things unchanged.
    const auto *item = dynamic_cast<const KesResolvedActionItem *>(target.get());
    if (item && layoutItemIdentifiers.contains(item->layoutItemIdentifier()))
        cancelAuth();
}

bool KesAuthCoordinator::constantTimeEquals(const QString &a, const QString &b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    // The length is not secret; the contents are compared whole whatever they hold.
    unsigned difference = left.size() == right.size() ? 0U : 1U;
    const qsizetype length = std::min(left.size(), right.size());
    // XOR gives 0 only for equal bytes and OR keeps earlier differences: "ab" against "ac" gives
    // 0, then 0x62 ^ 0x63 = 1, so the texts differ. With unequal lengths the value starts at 1, so
    // a matching prefix cannot pass.
    for (qsizetype i = 0; i < length; ++i)
        difference |= static_cast<unsigned>(static_cast<unsigned char>(left.at(i)) ^
                                            static_cast<unsigned char>(right.at(i)));
    return difference == 0;
}

void KesAuthCoordinator::setCurrentTarget(KesAuthFlowTargetPtr target)
{
    std::lock_guard lock(m_lock);
    m_currentTarget = std::move(target);
}

void KesAuthCoordinator::clearCurrentTargetIf(const KesAuthFlowTarget *target)
{
    std::lock_guard lock(m_lock);
    // Compares identity, so that a late result from a replaced sign-in does not remove the one
    // that is waiting now.
    if (m_currentTarget.get() == target)
        m_currentTarget.reset();
}
