/*
 * Reduces a URL to its scheme, a masked host and its length, so that a log line shows the kind of
 * address without its path or query text.
 */
#include "Kes/capture/KesRedactedUrlDescription.h"

#include "Platform/foundation/StringFormat.h"

#include <QStringList>
#include <QUrl>

QString KesRedactedUrlDescription(const QString &urlText)
{
    if (urlText.isEmpty())
        return QStringLiteral("(none)");
    const QString length = platform::format(QStringLiteral("(%@ chars)"), qint64(urlText.size()));
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("(unparseable) ") + length;
    // The encoded form is ASCII, so for an international name the asterisks count encoded
    // characters, not the typed ones.
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return url.scheme() + QStringLiteral(":… ") + length;
    QStringList labels = host.split(QLatin1Char('.'));
    for (QString &label : labels) {
        // "www" keeps "w" and gains 3 - 1 = 2 asterisks.
        if (label.size() > 1)
            label = label.left(1) + QString(label.size() - 1, QLatin1Char('*'));
    }
    QString text = url.scheme() + QStringLiteral("://") + labels.join(QLatin1Char('.'));
    if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment())
        text += QStringLiteral("/…");
    return text + QLatin1Char(' ') + length;
}
