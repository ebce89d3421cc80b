#include "Kes/runtime/api/KesSpelling.h"

#include "Kes/runtime/KesExtensionUtils.h"
#include "Kes/runtime/api/KesScriptLookups.h"
#include "Platform/spelling/SpellChecker.h"
#include "Platform/spelling/fake/FakeSpellChecker.h"
#include "Platform/spelling/linux/HunspellSpellChecker.h"

#include "Kes/runtime/ScriptGlobalsFixture.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KesSpellingTests : public runtimetest::ScriptGlobalsFixture {
protected:
    void SetUp() override
    {
        ScriptGlobalsFixture::SetUp();
        KesExtensionUtils::setLookups(std::make_shared<KesScriptLookups>());
        // The system's hunspell with its US English dictionary (the build's setup installs it).
        platform::SpellChecker::setShared(std::make_shared<platform::HunspellSpellChecker>());
    }
    void TearDown() override
    {
        platform::SpellChecker::setShared(nullptr);
        KesExtensionUtils::setLookups(nullptr);
        ScriptGlobalsFixture::TearDown();
    }
    /// The expression's value as JSON, or the message it threw.
    QString value(const QString &expression)
    {
        return resultText(
            runBody(s("try { return JSON.stringify(%1); } catch (e) { return e.message; }").arg(expression)));
    }
};

} // namespace

TEST_F(KesSpellingTests, ChecksAndGuessesInTheGivenLanguage)
{
    struct Case {
        const char *expression, *result;
    } cases[] = {
        {"util.checkSpelling('The quick brown fox jumps.', {language: 'en_US'})", "true"},
        {"util.checkSpelling('The quikc brown fox.', {language: 'en_US'})", "false"},
        {"util.checkSpelling('', {language: 'en_US'})", "true"},
        {"util.checkSpelling('helo')", "checkSpelling: language must be a string"},
        {"util.checkSpelling('helo', {language: 5})", "checkSpelling: language must be a string"},
        {"util.checkSpelling(5, {language: 'en_US'})", "checkSpelling: text must be a string"},
        {"util.checkSpelling('helo', {language: 'xx_YY'})", "checkSpelling: unknown language 'xx_YY'"},
        {"util.getSpellingGuesses('hello', {language: 'en_US'})", "[]"},
        {"util.getSpellingGuesses('helo world', {language: 'en_US'})", "[]"},
        {"util.getSpellingGuesses('helo', {language: 'en_US', limit: 2}).length", "2"},
        {"util.getSpellingGuesses('helo', {language: 'en_US', limit: 0}).length > 2", "true"},
        {"util.getSpellingGuesses('helo', {language: 'en_US'}).includes('hello')", "true"},
        {"util.getSpellingGuesses(['helo'], {language: 'en_US'})",
         "getSpellingGuesses: text must be a string"},
        {"util.getSpellingLanguages().find(l => l.code === 'en_US')",
         "{\"code\":\"en_US\",\"name\":\"American English\"}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(value(s(c.expression)), s(c.result));
    }
}

TEST_F(KesSpellingTests, LanguagesAreListedOnceAndPreferredOnesMustBeAvailable)
{
    auto checker = std::make_shared<platform::FakeSpellChecker>();
    checker->addLanguage(s("en_US"), {s("hello")});
    checker->addLanguage(s("en_US"), {});
    checker->addLanguage(s("fr"), {s("bonjour")});
    checker->addLanguage(s("zz_unknown"), {});
    checker->setUserPreferredLanguages({s("de_DE"), s("fr"), s("en_US")});
    platform::SpellChecker::setShared(checker);
    EXPECT_EQ(value(s("util.getSpellingLanguages()")),
              s("[{\"code\":\"en_US\",\"name\":\"American "
                "English\"},{\"code\":\"fr\",\"name\":\"Fran\u00e7ais\"}]"));
    EXPECT_EQ(value(s("util.getPreferredSpellingLanguages()")), s("[\"fr\",\"en_US\"]"));
    // The language of one call holds for its check.
    EXPECT_EQ(value(s("[util.checkSpelling('bonjour', {language: 'fr'}), "
                      "util.checkSpelling('bonjour', {language: 'en_US'})]")),
              s("[true,false]"));

    EXPECT_EQ(platform::SpellChecker::normalizedLanguageCode(s("en-US")), s("en_US"));
}

TEST_F(KesSpellingTests, PreferredLanguagesAreMatchedToTheInstalledDictionaries)
{
    struct Case {
        QStringList preferred, available, matched;
    } cases[] = {
        {{"en_GB"}, {"en_US"}, {"en_US"}},
        {{"en_GB", "en"}, {"de_DE", "en_GB", "en_US"}, {"en_GB", "en_US"}},
        {{"de_AT", "fr_FR"}, {"de_DE", "en_US", "fr"}, {"de_DE", "fr"}},
        {{"de_DE"}, {"en_US", "fr"}, {"en_US", "fr"}},
        {{}, {"en_US"}, {"en_US"}},
        {{"en_US"}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preferred.join(",").toStdString() + " / " + c.available.join(",").toStdString());
        auto checker = std::make_shared<platform::FakeSpellChecker>();
        for (const QString &code : c.available)
            checker->addLanguage(code, {});
        checker->setUserPreferredLanguages(c.preferred);
        platform::SpellChecker::setShared(checker);
        EXPECT_EQ(KesSpelling::preferredSpellingLanguages(), c.matched);
    }
}

TEST_F(KesSpellingTests, TheUsersLanguagesComeFromTheLocaleSettings)
{
    struct Case {
        const char *language, *all, *messages, *lang;
        QStringList expected;
    } cases[] = {
        {"", "", "", "C.UTF-8", {}},
        {"", "", "", "en_GB.UTF-8", {"en_GB"}},
        {"", "", "de_DE.UTF-8@euro", "en_US.UTF-8", {"de_DE"}},
        {"", "POSIX", "de_DE.UTF-8", "en_US.UTF-8", {}},
        {"fr:en_GB", "", "", "de_DE.UTF-8", {"fr", "en_GB", "de_DE"}},
        {"", "", "", "", {}},
    };
    const QByteArray names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    QHash<QByteArray, QByteArray> saved;
    for (const QByteArray &name : names)
        if (qEnvironmentVariableIsSet(name.constData()))
            saved.insert(name, qgetenv(name.constData()));
    platform::HunspellSpellChecker checker;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + "|" + c.all + "|" + c.messages + "|" + c.lang);
        const char *values[] = {c.language, c.all, c.messages, c.lang};
        for (int i = 0; i < 4; ++i) {
            if (*values[i])
                qputenv(names[i].constData(), values[i]);
            else
                qunsetenv(names[i].constData());
        }
        EXPECT_EQ(checker.userPreferredLanguages(), c.expected);
    }
    for (const QByteArray &name : names) {
        if (saved.contains(name))
            qputenv(name.constData(), saved.value(name));
        else
            qunsetenv(name.constData());
    }
}
