/*
 * Fixes the contract of the error helpers: how KesMakeError and KesMakeErrorWithCode turn a cause,
 * a code and a format into an error, how KesSetErrorOut fills an out-parameter, and how
 * KesErrorChainDescription flattens a chain of causes into one line. The chain tests build on the
 * first ones, because each link contributes its localized description, and one without text
 * contributes the generic sentence.
 */
#include "Kes/shell/core/KesErrors.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// The sentence an error without a description falls back to. It is composed from the domain and
// the code, so code 201 gives the same sentence ending in 201.
const QString kBareDescription =
    QStringLiteral("The operation couldn't be completed. (KestrixErrorDomain error -1.)");

KesErrorPtr described(const QString &text)
{
    return KesMakeError(nullptr, text);
}

TEST(KesErrors, BareErrorHasDomainCodeAndNoUserInfo)
{
    // Leaving the format out, passing a null QString and passing nullptr all mean "no
    // description", so no key is stored for it.
    const KesErrorPtr cases[] = {KesMakeError(nullptr), KesMakeError(nullptr, QString()),
                                 KesMakeError(nullptr, nullptr)};
    for (const KesErrorPtr &error : cases) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "KestrixErrorDomain");
        EXPECT_EQ(error->code(), -1);
        EXPECT_TRUE(error->userInfo().isEmpty());
        EXPECT_EQ(KesErrorChainDescription(error), kBareDescription);
    }
}

TEST(KesErrors, FormatIsExpandedBeforeItIsStored)
{
    // The placeholders take the arguments in order, %@ the text and %d the number, and %% becomes
    // a single percent sign: "package.kes" and 42 give "(42%)".
    const KesErrorPtr error = KesMakeError(nullptr, "Could not read %@ (%d%%)", "package.kes", 42);
    EXPECT_EQ(error->userInfo(),
              (QVariantMap{{KesLocalizedDescriptionKey, "Could not read package.kes (42%)"}}));
    EXPECT_EQ(error->localizedDescription(), "Could not read package.kes (42%)");

    // An empty format is still a description, unlike a null one.
    const KesErrorPtr empty = KesMakeError(nullptr, "");
    EXPECT_TRUE(empty->userInfo().contains(KesLocalizedDescriptionKey));
    EXPECT_EQ(empty->localizedDescription(), "");
}

TEST(KesErrors, UnderlyingErrorIsKeptAsTheSameObject)
{
    const KesErrorPtr cause =
        KesError::make("FileDomain", 4, {{KesLocalizedDescriptionKey, "The file doesn't exist."}});
    const KesErrorPtr error = KesMakeError(cause, "Could not read package");
    EXPECT_EQ(error->userInfo().size(), 2);
    // Compares pointers, so a copy with equal content would not pass.
    EXPECT_EQ(error->underlyingError(), cause);

    const KesErrorPtr noText = KesMakeError(cause);
    // Without a text only the cause is stored; no generated description is put into userInfo.
    EXPECT_EQ(noText->userInfo().keys(), QStringList{KesUnderlyingErrorKey});
}

TEST(KesErrors, WithCodeUsesTheGivenCode)
{
    const KesErrorPtr cause = described("inner");
    const KesErrorPtr error = KesMakeErrorWithCode(cause, 201, "Extension %@ is not signed", "Clock");
    EXPECT_EQ(error->domain(), KestrixErrorDomain);
    EXPECT_EQ(error->code(), 201);
    EXPECT_EQ(error->localizedDescription(), "Extension Clock is not signed");
    EXPECT_EQ(error->underlyingError(), cause);

    const KesErrorPtr bare = KesMakeErrorWithCode(nullptr, 201);
    EXPECT_TRUE(bare->userInfo().isEmpty());
    EXPECT_EQ(bare->localizedDescription(),
              "The operation couldn't be completed. (KestrixErrorDomain error 201.)");
}

TEST(KesErrors, SetErrorOutStoresClearsAndIgnoresANullPointer)
{
    const KesErrorPtr error = described("x");
    // Callers that do not want the error pass a null pointer, which must not be dereferenced.
    KesSetErrorOut(nullptr, error);

    KesErrorPtr out;
    KesSetErrorOut(&out, error);
    EXPECT_EQ(out, error);
    // A null error overwrites the earlier one, so an out variable that is used again does not keep
    // a stale failure.
    KesSetErrorOut(&out, nullptr);
    EXPECT_EQ(out, nullptr);
}

TEST(KesErrors, ChainDescriptionListsOutermostToInnermost)
{
    const KesErrorPtr file =
        KesError::make("FileDomain", 4, {{KesLocalizedDescriptionKey, "The file doesn't exist."}});
    const struct {
        const char *name;
        KesErrorPtr error;
        QString expected;
    } cases[] = {
        {"null", nullptr, "Unknown error"},
        {"single", described("Alone"), "Alone"},
        {"two", KesMakeError(file, "Could not read package"),
         "Could not read package; The file doesn't exist."},
        {"three", KesMakeError(KesMakeError(described("C"), "B"), "A"), "A; B; C"},
        {"bare cause", KesMakeError(KesMakeError(nullptr), "Outer"), "Outer; " + kBareDescription},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KesErrorChainDescription(c.error), c.expected);
    }
}

TEST(KesErrors, ChainDescriptionStopsAtAnErrorThatIsItsOwnCause)
{
    // The error must exist before it can be named as its own cause, so userInfo is set afterwards.
    const auto loop = std::make_shared<KesError>(KestrixErrorDomain, -1);
    loop->setUserInfo({{KesLocalizedDescriptionKey, "Loop"},
                       {KesUnderlyingErrorKey, QVariant::fromValue(KesErrorPtr(loop))}});
    // Starting at the looping error names it twice, as the start and as its own cause. Reached
    // from another error, it is named once.
    EXPECT_EQ(KesErrorChainDescription(loop), "Loop; Loop");
    EXPECT_EQ(KesErrorChainDescription(KesMakeError(loop, "Outer")), "Outer; Loop");

    // A longer cycle ends too, after each error was named once.
    const auto first = std::make_shared<KesError>(KestrixErrorDomain, -1);
    const KesErrorPtr second = KesMakeError(first, "Second");
    // Closes the cycle: second already points to first, and first now points back to second.
    first->setUserInfo(
        {{KesLocalizedDescriptionKey, "First"}, {KesUnderlyingErrorKey, QVariant::fromValue(second)}});
    EXPECT_EQ(KesErrorChainDescription(first), "First; Second");

    // Break the cycles so that the errors are released.
    loop->setUserInfo({});
    first->setUserInfo({});
}

} // namespace
