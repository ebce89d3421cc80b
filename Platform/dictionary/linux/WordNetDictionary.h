#pragma once

// The dictionary on WordNet's C library and Debian's WordNet database (English). The library keeps its
// results in static buffers and must be initialised once, so every look-up of the process runs on one
// serial queue, "com.harrowind.kestrix.wordnet", which initialises it on first use. A term is a word or a
// collocation (WordNet joins its words with "_"), matched after lower-casing and also in its inflected
// forms ("ran" finds "run"). Without the database every term is unknown.

#include "Platform/dictionary/DictionaryService.h"

#include <QStringList>

namespace platform {

class WordNetDictionary final : public DictionaryService {
public:
    /// The most words a collocation may span.
    static constexpr int kMaxTermWords = 6;

    Range termRangeInString(const QString &text, qsizetype offset) override;
    QString textDefinition(const QString &term) override;

    /// Whether the database could be opened (initialises the library).
    static bool databaseAvailable();
};

} // namespace platform
