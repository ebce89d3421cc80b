/*
 * Checks util.hasDictionaryDefinition and util.getDictionaryDefinition from script, first against
 * the installed WordNet database and then against a fake dictionary that knows one term. The
 * fixture installs the script lookups, and each test chooses the shared DictionaryService behind
 * them. Both are shared settings, so teardown takes them out again. Answers are compared as
 * strings, thrown errors included.
 */
#include "Kes/runtime/api/KesDictionaryLookup.h"

#include "Kes/runtime/KesExtensionUtils.h"
#include "Kes/runtime/api/KesScriptLookups.h"
#include "Platform/dictionary/DictionaryService.h"
#include "Platform/dictionary/fake/FakeDictionaryService.h"
#include "Platform/dictionary/linux/WordNetDictionary.h"

#include "Kes/runtime/ScriptGlobalsFixture.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KesDictionaryLookupTests : public runtimetest::ScriptGlobalsFixture {
protected:
    void SetUp() override
    {
        ScriptGlobalsFixture::SetUp();
        KesExtensionUtils::setLookups(std::make_shared<KesScriptLookups>());
    }
    void TearDown() override
    {
        platform::DictionaryService::setShared(nullptr);
        KesExtensionUtils::setLookups(nullptr);
        ScriptGlobalsFixture::TearDown();
    }
    QString value(const QString &expression)
    {
        // String() lets one table hold every kind of answer: true becomes "true", a missing
        // definition becomes "undefined", and an error becomes "threw " plus its message.
        return resultText(runBody(
            s("try { return String(%1); } catch (e) { return 'threw ' + e.message; }").arg(expression)));
    }
};

} // namespace

TEST_F(KesDictionaryLookupTests, WholeTermsHaveDefinitionsFromWordNet)
{
    // WordNet's database (the build's setup installs it).
    platform::DictionaryService::setShared(std::make_shared<platform::WordNetDictionary>());
    // Stops the test here when the database is missing; otherwise the lookups below would fail
    // without showing the cause.
    ASSERT_TRUE(platform::WordNetDictionary::databaseAvailable());
    struct Case {
        const char *expression, *result;
    } cases[] = {
        {"util.hasDictionaryDefinition('ice cream')", "true"}, // a collocation
        {"util.hasDictionaryDefinition('Ran')", "true"},       // an inflected form
        {"util.hasDictionaryDefinition('ice cream van')", "false"},
        {"util.hasDictionaryDefinition('the quick brown')", "false"},
        {"util.hasDictionaryDefinition(' ice')", "false"},
        {"util.hasDictionaryDefinition('')", "false"},
        {"util.hasDictionaryDefinition('xyzzyq')", "false"},
        {"util.hasDictionaryDefinition(5)", "threw hasDictionaryDefinition: text must be a string"},
        {"util.getDictionaryDefinition({})", "threw getDictionaryDefinition: text must be a string"},
        {"util.getDictionaryDefinition('the quick brown')", "undefined"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(value(s(c.expression)), s(c.result));
    }
    const QString iceCream = value(s("util.getDictionaryDefinition('ice cream')"));
    // The definition is laid out in lines: the term, the part of speech, then numbered senses.
    EXPECT_TRUE(iceCream.startsWith(s("ice cream\nnoun\n1. "))) << iceCream.toStdString();
    EXPECT_TRUE(iceCream.contains(s("frozen dessert"))) << iceCream.toStdString();
    // Only the verb section is looked for, so the test leaves open which headword or other
    // sections 'ran' gives.
    EXPECT_TRUE(value(s("util.getDictionaryDefinition('ran')")).contains(s("\nverb\n1. ")));
}

TEST_F(KesDictionaryLookupTests, ATermThatCoversOnlyPartOfTheTextGivesNothing)
{
    auto dictionary = std::make_shared<platform::FakeDictionaryService>();
    dictionary->addTerm(s("New York"), s("a city"));
    platform::DictionaryService::setShared(dictionary);
    EXPECT_EQ(value(s("util.getDictionaryDefinition('New York')")), s("a city"));
    EXPECT_EQ(value(s("util.hasDictionaryDefinition('New York City')")), s("false"));
    EXPECT_EQ(value(s("util.getDictionaryDefinition('New York City')")), s("undefined"));
    // Three calls were made but only one definition was requested: a match that covers just "New
    // York" in "New York City" is dropped before its text is fetched.
    EXPECT_EQ(dictionary->definitionRequests(), QStringList{s("New York")});
}
