#include "Kes/runtime/api/KesSpelling.h"

#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Platform/spelling/SpellChecker.h"

#include <QLocale>
#include <QSet>

#include <functional>

namespace {

/// The name of the language in itself, capitalised; regional variants name their region ("American
/// English", "Österreichisches Deutsch"). Empty for a code no locale knows.
QString nativeName(const QString &code)
{
    const QLocale locale(code);
    if (locale.language() == QLocale::C)
        return {};
    const QString name = locale.nativeLanguageName();
    return name.left(1).toUpper() + name.mid(1);
}

/// Checks the arguments, then runs the block with the checker set to the language on the spelling
/// queue; throws (and does not run it) when the text or language will not do.
bool withSpellChecker(const platform::JSValue &text, const platform::JSValue &options, const QString &name,
                      const std::function<void(platform::SpellChecker &checker, const QString &text)> &block)
{
    if (!text.isString()) {
        KesThrowJSException(QStringLiteral("%@: text must be a string"), name);
        return false;
    }
    const platform::JSValue language =
        options.isObject() ? options.property(QStringLiteral("language")) : platform::JSValue();
    if (!language.isString()) {
        KesThrowJSException(QStringLiteral("%@: language must be a string"), name);
        return false;
    }
    const QString code = language.toString(), string = text.toString();
    bool available = false;
    KesSpelling::spellingQueue()->sync([&] {
        const std::shared_ptr<platform::SpellChecker> checker = platform::SpellChecker::shared();
        available = checker->availableLanguages().contains(code) && checker->setLanguage(code);
        if (available)
            block(*checker, string);
    });
    if (!available)
        KesThrowJSException(QStringLiteral("%@: unknown language '%@'"), name, code);
    return available;
}

/// The dictionaries for the user's languages, most preferred first: a language's own dictionary, else
/// those of the same language in another region ("en_GB" is judged by "en_US"); when none of the user's
/// languages has one, every installed dictionary, so that a "C" or unmatched locale still spells.
QStringList matchedLanguages(const QStringList &preferred, const QStringList &available)
{
    QStringList result;
    const auto add = [&result](const QString &code) {
        if (!result.contains(code))
            result.append(code);
    };
    for (const QString &code : preferred) {
        if (available.contains(code)) {
            add(code);
            continue;
        }
        const QString language = code.section(QLatin1Char('_'), 0, 0);
        for (const QString &candidate : available)
            if (candidate == language || candidate.startsWith(language + QLatin1Char('_')))
                add(candidate);
    }
    if (result.isEmpty())
        for (const QString &code : available)
            add(code);
    return result;
}

} // namespace

const platform::DispatchQueueRef &KesSpelling::spellingQueue()
{
    static const platform::DispatchQueueRef queue =
        platform::DispatchQueue::create("com.harrowind.Kestrix.KesUtilSpelling");
    return queue;
}

void KesSpelling::warmUpSpellChecker()
{
    spellingQueue()->async([] {
        const std::shared_ptr<platform::SpellChecker> checker = platform::SpellChecker::shared();
        for (const QString &code :
             matchedLanguages(checker->userPreferredLanguages(), checker->availableLanguages()))
            if (checker->setLanguage(code))
                return;
    });
}

QVariantList KesSpelling::spellingLanguages()
{
    QStringList codes;
    spellingQueue()->sync([&] { codes = platform::SpellChecker::shared()->availableLanguages(); });
    QVariantList entries;
    QSet<QString> seen;
    for (const QString &code : codes) {
        const QString name = nativeName(code);
        if (name.isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        entries.append(QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("name"), name}});
    }
    return entries;
}

QStringList KesSpelling::preferredSpellingLanguages()
{
    QStringList preferred, available;
    spellingQueue()->sync([&] {
        const std::shared_ptr<platform::SpellChecker> checker = platform::SpellChecker::shared();
        preferred = checker->userPreferredLanguages();
        available = checker->availableLanguages();
    });
    return matchedLanguages(preferred, available);
}

bool KesSpelling::checkSpelling(const platform::JSValue &text, const platform::JSValue &options)
{
    bool correct = false;
    withSpellChecker(text, options, QStringLiteral("checkSpelling"),
                     [&](platform::SpellChecker &checker, const QString &string) {
                         correct = !checker.checkSpelling(string, 0).found();
                     });
    return correct;
}

QStringList KesSpelling::spellingGuesses(const platform::JSValue &word, const platform::JSValue &options)
{
    QStringList guesses;
    withSpellChecker(word, options, QStringLiteral("getSpellingGuesses"),
                     [&](platform::SpellChecker &checker, const QString &string) {
                         const platform::SpellChecker::Range misspelt = checker.checkSpelling(string, 0);
                         if (misspelt.location == 0 && misspelt.length == string.size())
                             guesses = checker.guesses(string);
                     });
    const platform::JSValue limit =
        options.isObject() ? options.property(QStringLiteral("limit")) : platform::JSValue();
    if (limit.isNumber()) {
        const double count = limit.toDouble();
        if (count > 0 && count < guesses.size())
            guesses = guesses.mid(0, static_cast<qsizetype>(count));
    }
    return guesses;
}
