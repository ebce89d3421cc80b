#include "ScriptRunner/protocol/KesRedactedUrlDescription.h"

#include <QUrl>

QString KesRedactedUrlDescription(const QString &string)
{
    if (string.isEmpty())
        return QStringLiteral("(none)");
    const QString length = QStringLiteral("(%1 chars)").arg(string.size());
    const QUrl url(string, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("(unparseable) ") + length;
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return url.scheme() + QStringLiteral(":\u2026 ") + length;
    QString masked;
    masked.reserve(host.size());
    for (qsizetype i = 0; i < host.size(); ++i) {
        const QChar c = host.at(i);
        masked += (c == u'.' || i == 0 || host.at(i - 1) == u'.') ? c : QChar(u'*');
    }
    const bool more = !url.path().isEmpty() || url.hasQuery() || url.hasFragment();
    return url.scheme() + QStringLiteral("://") + masked + (more ? QStringLiteral("/\u2026") : QString()) +
           QLatin1Char(' ') + length;
}
