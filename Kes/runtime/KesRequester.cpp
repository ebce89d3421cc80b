#include "Kes/runtime/KesRequester.h"

#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesNetworkLimits.h"
#include "Kes/runtime/KesNetworkThread.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const QString kDebugRequesterDelayKey = QStringLiteral("DebugRequesterDelay");

QVariantMap headerMap(const KesHeaderList &headers)
{
    QVariantMap map;
    for (const auto &[name, value] : headers) {
        const QString key = QString::fromLatin1(name);
        const QString text = QString::fromLatin1(value);
        auto it = map.find(key);
        if (it == map.end())
            map.insert(key, text);
        else
            *it = it->toString() + QStringLiteral(", ") + text;
    }
    return map;
}

} // namespace

KesRequester &KesRequester::sharedInstance()
{
    static auto *instance = new KesRequester;
    return *instance;
}

KesRequester::KesRequester() : m_queue(platform::DispatchQueue::create(queueLabel())) {}

void KesRequester::get(const QUrl &url, Completion completion)
{
    request(url, QStringLiteral("GET"), std::nullopt, std::move(completion));
}

void KesRequester::get(const QUrl &url, const QVariantMap &requestHeaders, Completion completion)
{
    request(url, QStringLiteral("GET"), requestHeaders, std::move(completion));
}

void KesRequester::get(const QUrl &url, const Limits &limits, Completion completion)
{
    request(url, QStringLiteral("GET"), std::nullopt, limits, std::move(completion));
}

void KesRequester::request(const QUrl &url, const QString &method,
                           const std::optional<QVariantMap> &requestHeaders, Completion completion)
{
    request(url, method, requestHeaders, Limits{}, std::move(completion));
}

void KesRequester::request(const QUrl &url, const QString &method,
                           const std::optional<QVariantMap> &requestHeaders, const Limits &limits,
                           Completion completion)
{
    KesNetworkRequest spec;
    spec.url = url;
    spec.method = method.toUtf8();
    if (requestHeaders) {
        for (auto it = requestHeaders->constBegin(); it != requestHeaders->constEnd(); ++it)
            spec.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    }
    const qint64 cap = KesNetworkLimits::maxResponseBytes();
    spec.maxResponseBytes = limits.maxResponseBytes > 0 ? std::min(limits.maxResponseBytes, cap) : cap;
    spec.idleTimeoutMs = limits.idleTimeoutMs;
    spec.totalTimeoutMs = limits.totalTimeoutMs;
    platform::DispatchQueueRef queue = m_queue;
    KesNetworkThread::sharedInstance().start(
        std::move(spec),
        [queue, completion = std::move(completion)](const KesNetworkResponse &response) {
            // The Content-Type helpers wait for the internal script queue: never on the network thread.
            queue->async([response, completion] {
                std::optional<QByteArray> data;
                QVariant body;
                QString mimeType;
                int status = 500;
                std::optional<QVariantMap> headers;
                if (response.error != KesNetworkError::None) {
                    XVLogError(QStringLiteral("Data task error: %@"), response.errorDescription);
                } else if (!response.hasHttpResponse) {
                    XVLogError(QStringLiteral("No response info"));
                } else {
                    headers = headerMap(response.headers);
                    status = response.status;
                    data = response.data;
                    const QByteArray contentType = response.header(QByteArrayLiteral("content-type"));
                    if (status < 200 || status > 299) {
                        XVLogError(QStringLiteral("Status was not 2xx (%@)"), QString::number(status));
                    } else if (contentType.isNull()) {
                        XVLogError(QStringLiteral("No content type"));
                        status = 502;
                    } else if (!data) {
                        XVLogError(QStringLiteral("No data"));
                        status = 502;
                    } else {
                        const QString header = QString::fromLatin1(contentType);
                        mimeType = parseMimeType(header);
                        bool decoded = false;
                        if (mimeTypeIsBinary(mimeType)) {
                            XVLogError(QStringLiteral("Binary mime type: %@"), mimeType);
                            body = *data;
                            decoded = true;
                        } else if (mimeType == u"application/json") {
                            QJsonParseError error;
                            const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
                            if (error.error == QJsonParseError::NoError &&
                                (document.isObject() || document.isArray())) {
                                body = document.isObject() ? QVariant(document.object().toVariantMap())
                                                           : QVariant(document.array().toVariantList());
                                decoded = true;
                            } else {
                                XVLogError(QStringLiteral("Error decoding JSON: %@"), error.errorString());
                            }
                        }
                        if (!decoded) {
                            const KesTextEncoding encoding = encodingForCharset(parseCharset(header));
                            if (const std::optional<QString> text = encoding.decode(*data))
                                body = *text;
                        }
                    }
                }
                const double delay = XVDefaults::defaults().doubleForKey(kDebugRequesterDelayKey);
                if (delay > 0)
                    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
                if (completion)
                    completion(data, body, mimeType, status, headers);
            });
        },
        nullptr);
}

QString KesRequester::parseMimeType(const QString &contentType)
{
    return KesJSHelper::callStringFunction(QStringLiteral("parse"), QStringLiteral("content-type"),
                                           {contentType}, QStringLiteral("type"));
}

QString KesRequester::parseCharset(const QString &contentType)
{
    return KesJSHelper::callStringFunction(QStringLiteral("parse"), QStringLiteral("content-type"),
                                           {contentType}, QStringLiteral("parameters.charset"));
}

bool KesRequester::mimeTypeIsBinary(const QString &mimeType)
{
    static const QSet<QString> textualTypes{QStringLiteral("image/svg+xml")};
    static const QSet<QString> textualApplicationSubtypes{
        QStringLiteral("json"),        QStringLiteral("ld+json"),
        QStringLiteral("x-httpd-php"), QStringLiteral("x-sh"),
        QStringLiteral("x-csh"),       QStringLiteral("xhtml+xml"),
        QStringLiteral("xml"),         QStringLiteral("x-www-form-urlencoded")};
    if (mimeType.isEmpty())
        return true;
    if (textualTypes.contains(mimeType))
        return false;
    const qsizetype slash = mimeType.indexOf(u'/');
    const QString type = slash < 0 ? mimeType : mimeType.left(slash);
    const QString subtype = slash < 0 ? QString() : mimeType.mid(slash + 1);
    if (type == u"text")
        return false;
    return !(type == u"application" && textualApplicationSubtypes.contains(subtype));
}

KesTextEncoding KesRequester::encodingForCharset(const QString &charset)
{
    return KesTextEncoding::forCharset(charset);
}
