#pragma once

// The shared spell checker: the installed dictionaries by language code, one current language, and the
// first misspelt word of a text with guesses for it. The Linux implementation is hunspell over the
// dictionaries in the system's hunspell folders; tests install the fake. Not thread-safe: callers keep
// every use on one serial queue.

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

class SpellChecker {
public:
    /// A range of a text in UTF-16 units; location -1 for none.
    struct Range {
        qsizetype location = -1;
        qsizetype length = 0;
        bool found() const { return location >= 0; }
    };

    virtual ~SpellChecker();
    /// The language codes of the installed dictionaries as they name themselves ("en_US"), sorted.
    virtual QStringList availableLanguages() = 0;
    /// The user's languages, most preferred first, spelt as the dictionaries spell codes ("en_US");
    /// available or not.
    virtual QStringList userPreferredLanguages() = 0;
    /// The language of the checks that follow; false (the language stays) when it is not available.
    virtual bool setLanguage(const QString &language) = 0;
    virtual QString language() const = 0;
    /// The first misspelt word of the text at or after the start, in the current language.
    virtual Range checkSpelling(const QString &text, qsizetype start) = 0;
    /// Corrections for a misspelt word in the current language, best first.
    virtual QStringList guesses(const QString &word) = 0;

    /// The installed checker; hunspell until another is installed.
    static std::shared_ptr<SpellChecker> shared();
    /// Installs a checker (nullptr brings hunspell back). Thread-safe.
    static void setShared(std::shared_ptr<SpellChecker> checker);
    /// "en-US" and "en_US" alike as "en_US": the user's locale names use "-", dictionaries "_".
    static QString normalizedLanguageCode(const QString &code);
};

} // namespace platform
