#include "Platform/spelling/fake/FakeSpellChecker.h"

namespace platform {

void FakeSpellChecker::addLanguage(const QString &code, const QStringList &words)
{
    m_order.append(code);
    m_words[code].unite(QSet<QString>(words.cbegin(), words.cend()));
}

void FakeSpellChecker::setGuesses(const QString &word, const QStringList &guesses)
{
    m_guesses.insert(word, guesses);
}

void FakeSpellChecker::setUserPreferredLanguages(const QStringList &languages)
{
    m_preferred = languages;
}

bool FakeSpellChecker::setLanguage(const QString &language)
{
    if (!m_words.contains(language))
        return false;
    m_language = language;
    return true;
}

SpellChecker::Range FakeSpellChecker::checkSpelling(const QString &text, qsizetype start)
{
    const QSet<QString> known = m_words.value(m_language);
    const auto inWord = [](QChar c) {
        return c.isLetter() || c == QLatin1Char('\'');
    };
    for (qsizetype i = qMax<qsizetype>(start, 0); i < text.size();) {
        if (!inWord(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && inWord(text.at(end)))
            ++end;
        if (!known.contains(text.mid(i, end - i)))
            return {i, end - i};
        i = end;
    }
    return {};
}

} // namespace platform
