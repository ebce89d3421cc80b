#pragma once

// A spell checker that tests script: languages with their known words (every other word of letters is
// misspelt) and the guesses each misspelling gets. Words are runs of letters and apostrophes.

#include "Platform/spelling/SpellChecker.h"

#include <QMap>
#include <QSet>

namespace platform {

class FakeSpellChecker final : public SpellChecker {
public:
    /// A language's words; languages are listed in the order they were added (repeats too).
    void addLanguage(const QString &code, const QStringList &words);
    void setGuesses(const QString &word, const QStringList &guesses);
    void setUserPreferredLanguages(const QStringList &languages);

    QStringList availableLanguages() override { return m_order; }
    QStringList userPreferredLanguages() override { return m_preferred; }
    bool setLanguage(const QString &language) override;
    QString language() const override { return m_language; }
    Range checkSpelling(const QString &text, qsizetype start) override;
    QStringList guesses(const QString &word) override { return m_guesses.value(word); }

private:
    QStringList m_order;
    QMap<QString, QSet<QString>> m_words;
    QMap<QString, QStringList> m_guesses;
    QStringList m_preferred;
    QString m_language;
};

} // namespace platform
