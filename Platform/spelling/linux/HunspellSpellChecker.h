#pragma once

// The spell checker on hunspell: a dictionary is a "<code>.dic" with its "<code>.aff" in one of the
// dictionary folders ($DICPATH, then "hunspell" and "myspell" in each XDG data folder); the first folder
// that has a code wins. A dictionary is loaded on first use and kept. Words are found with the Unicode
// word boundaries and handed to hunspell in the dictionary's own encoding; a word that encoding cannot
// hold counts as misspelt.

#include "Platform/spelling/SpellChecker.h"

#include <QMap>

#include <map>
#include <memory>
#include <optional>

namespace platform {

class HunspellSpellChecker final : public SpellChecker {
public:
    /// The folders to look in; the system's folders when empty.
    explicit HunspellSpellChecker(QStringList folders = {});
    ~HunspellSpellChecker() override;

    QStringList availableLanguages() override;
    QStringList userPreferredLanguages() override;
    bool setLanguage(const QString &language) override;
    QString language() const override { return m_language; }
    Range checkSpelling(const QString &text, qsizetype start) override;
    QStringList guesses(const QString &word) override;

    static QStringList systemFolders();

private:
    struct Dictionary;
    /// code -> path without the extension.
    const QMap<QString, QString> &dictionaryPaths();
    Dictionary *dictionary(const QString &language);

    QStringList m_folders;
    std::optional<QMap<QString, QString>> m_paths;
    std::map<QString, std::unique_ptr<Dictionary>> m_loaded;
    QString m_language;
};

} // namespace platform
