#include "XVKit/XVExtensions.h"

#include "XVKit/XVStringTransform.h"

#include <QUrlQuery>

QVariantMap XVExtensions::queryDictionary(const QUrl &url)
{
    if (!url.hasQuery())
        return QVariantMap();
    return XVStringTransform::parseQuery(url.query(QUrl::FullyEncoded));
}

std::optional<QUrl> XVExtensions::URLByAppendingQueryParameters(const QUrl &url, const QVariant &parameters)
{
    if (parameters.metaType() != QMetaType::fromType<QVariantMap>() || !url.isValid())
        return std::nullopt;
    QUrlQuery query(url);
    bool appended = false;
    const QVariantMap map = parameters.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.value().metaType() != QMetaType::fromType<QString>())
            continue;
        // QUrlQuery encodes the delimiters "&", "=" and "#" in names and values and leaves "+" alone.
        query.addQueryItem(it.key(), it.value().toString());
        appended = true;
    }
    QUrl result = url;
    if (appended)
        result.setQuery(query);
    return result;
}

bool XVExtensions::isWebURL(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == u"http" || scheme == u"https";
}
