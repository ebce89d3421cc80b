#pragma once

// Fills a text's placeholders from a dictionary in one pass: at each position the longest key that
// matches wins, matching is case-sensitive, and inserted values are never searched again. Search
// templates ("{kestrix text}", "***") and the option placeholders of configured services use it.

#include <QHash>
#include <QString>

class KesPlaceholders {
public:
    KesPlaceholders() = delete;

    /// The text with every key replaced by its value; unchanged for an empty text or dictionary.
    static QString replacePlaceholders(const QString &text, const QHash<QString, QString> &replacements);
};
