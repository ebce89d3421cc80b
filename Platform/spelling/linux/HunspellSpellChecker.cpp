#include "Platform/spelling/linux/HunspellSpellChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBoundaryFinder>

#include <hunspell/hunspell.hxx>

#include <algorithm>

namespace platform {

struct HunspellSpellChecker::Dictionary {
    std::unique_ptr<Hunspell> hunspell;
    QByteArray encoding;

    /// The word in the dictionary's encoding; none when the encoding cannot hold it.
    std::optional<std::string> encode(const QString &word) const
    {
        QStringEncoder encoder(encoding.constData(), QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(word);
        if (encoder.hasError())
            return std::nullopt;
        return bytes.toStdString();
    }
    QString decode(const std::string &bytes) const
    {
        QStringDecoder decoder(encoding.constData(), QStringConverter::Flag::Stateless);
        return decoder.decode(QByteArray::fromStdString(bytes));
    }
};

HunspellSpellChecker::HunspellSpellChecker(QStringList folders) : m_folders(std::move(folders))
{
    if (m_folders.isEmpty())
        m_folders = systemFolders();
}

HunspellSpellChecker::~HunspellSpellChecker() = default;

QStringList HunspellSpellChecker::systemFolders()
{
    QStringList folders;
    for (const QString &path : qEnvironmentVariable("DICPATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(path);
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders.append(data + QStringLiteral("/hunspell"));
        folders.append(data + QStringLiteral("/myspell"));
    }
    return folders;
}

const QMap<QString, QString> &HunspellSpellChecker::dictionaryPaths()
{
    if (!m_paths) {
        QMap<QString, QString> paths;
        for (const QString &folder : m_folders) {
            const QDir dir(folder);
            for (const QFileInfo &dic : dir.entryInfoList({QStringLiteral("*.dic")}, QDir::Files)) {
                const QString code = dic.completeBaseName();
                const QString base = dic.absolutePath() + QLatin1Char('/') + code;
                if (!paths.contains(code) && QFileInfo::exists(base + QStringLiteral(".aff")))
                    paths.insert(code, base);
            }
        }
        m_paths = paths;
    }
    return *m_paths;
}

HunspellSpellChecker::Dictionary *HunspellSpellChecker::dictionary(const QString &language)
{
    const auto loaded = m_loaded.find(language);
    if (loaded != m_loaded.end())
        return loaded->second.get();
    const QString base = dictionaryPaths().value(language);
    if (base.isEmpty())
        return nullptr;
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->hunspell =
        std::make_unique<Hunspell>(QFile::encodeName(base + QStringLiteral(".aff")).constData(),
                                   QFile::encodeName(base + QStringLiteral(".dic")).constData());
    dictionary->encoding = QByteArray::fromStdString(dictionary->hunspell->get_dict_encoding());
    if (dictionary->encoding.isEmpty())
        dictionary->encoding = "ISO8859-1"; // hunspell's own default
    // An encoding this build cannot convert would check every word wrongly: the language is unusable.
    if (!QStringEncoder(dictionary->encoding.constData()).isValid())
        dictionary.reset();
    Dictionary *result = dictionary.get();
    m_loaded.emplace(language, std::move(dictionary));
    return result;
}

QStringList HunspellSpellChecker::availableLanguages()
{
    return dictionaryPaths().keys();
}

QStringList HunspellSpellChecker::userPreferredLanguages()
{
    // The user's locale settings in gettext's order: LANGUAGE (a list), then the first of LC_ALL,
    // LC_MESSAGES and LANG that is set.
    QStringList names = qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            names.append(value);
            break;
        }
    }
    QStringList languages;
    for (const QString &name : std::as_const(names)) {
        // "de_DE.UTF-8@euro" names the language de_DE; C and POSIX name none.
        const QString code =
            normalizedLanguageCode(name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0));
        if (code.isEmpty() || code == QLatin1String("C") || code == QLatin1String("POSIX"))
            continue;
        if (!languages.contains(code))
            languages.append(code);
    }
    return languages;
}

bool HunspellSpellChecker::setLanguage(const QString &language)
{
    if (!dictionary(language))
        return false;
    m_language = language;
    return true;
}

SpellChecker::Range HunspellSpellChecker::checkSpelling(const QString &text, qsizetype start)
{
    Dictionary *dictionary = m_language.isEmpty() ? nullptr : this->dictionary(m_language);
    if (!dictionary || start < 0 || start >= text.size())
        return {};
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(start);
    if (!words.isAtBoundary())
        words.toPreviousBoundary();
    for (qsizetype from = words.position(); from >= 0 && from < text.size();) {
        const bool startsWord = words.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
        const qsizetype to = words.toNextBoundary();
        if (to < 0)
            break;
        const QStringView word = QStringView(text).mid(from, to - from);
        const bool hasLetter = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        if (startsWord && from >= start && hasLetter) {
            const std::optional<std::string> encoded = dictionary->encode(word.toString());
            if (!encoded || !dictionary->hunspell->spell(*encoded))
                return {from, to - from};
        }
        from = to;
    }
    return {};
}

QStringList HunspellSpellChecker::guesses(const QString &word)
{
    Dictionary *dictionary = m_language.isEmpty() ? nullptr : this->dictionary(m_language);
    if (!dictionary)
        return {};
    const std::optional<std::string> encoded = dictionary->encode(word);
    if (!encoded)
        return {};
    QStringList result;
    for (const std::string &guess : dictionary->hunspell->suggest(*encoded))
        result.append(dictionary->decode(guess));
    return result;
}

} // namespace platform
