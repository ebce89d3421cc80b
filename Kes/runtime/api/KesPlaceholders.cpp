/*
 * Builds one alternation from the escaped keys, then walks its matches over the original text,
 * copying the stretches between them and the looked-up values into a new string.
 */
#include "Kes/runtime/api/KesPlaceholders.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

QString KesPlaceholders::replacePlaceholders(const QString &text, const QHash<QString, QString> &replacements)
{
    if (text.isEmpty() || replacements.isEmpty())
        return text;
    // Longer keys first, so that an alternation tried in order takes the longest key at each position.
    QStringList keys = replacements.keys();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    QStringList alternatives;
    // An empty key would match at each position, so it is left out; escaping keeps "***" literal.
    for (const QString &key : keys)
        if (!key.isEmpty())
            alternatives.append(QRegularExpression::escape(key));
    const QRegularExpression pattern(alternatives.join(QLatin1Char('|')));
    if (alternatives.isEmpty() || !pattern.isValid())
        return text;

    // With a→b and b→c, "ab" becomes "bc": the inserted b goes to the result, which the iterator
    // doesn't read.
    QString result;
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += replacements.value(match.captured(), match.captured());
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}
