#pragma once

// The system dictionary: which words of a text form one dictionary term, and the term's plain-text
// definition. The Linux implementation is WordNet (English only); tests install the fake. Thread-safe.

#include <QString>

#include <memory>

namespace platform {

class DictionaryService {
public:
    /// A range of a text in UTF-16 units; length 0 for none.
    struct Range {
        qsizetype location = 0;
        qsizetype length = 0;
    };

    virtual ~DictionaryService();
    /// The longest dictionary term of the text that starts at the offset (several words for a
    /// collocation such as "ice cream"); length 0 when none starts there or no dictionary is installed.
    virtual Range termRangeInString(const QString &text, qsizetype offset) = 0;
    /// The plain-text definition of a term; null when the dictionary has none.
    virtual QString textDefinition(const QString &term) = 0;

    /// The installed dictionary; WordNet until another is installed.
    static std::shared_ptr<DictionaryService> shared();
    /// Installs a dictionary (nullptr brings WordNet back). Thread-safe.
    static void setShared(std::shared_ptr<DictionaryService> dictionary);
};

} // namespace platform
