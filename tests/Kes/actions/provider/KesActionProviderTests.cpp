/*
 * Exercises what the provider base class derives by itself, through a subclass that supplies
 * little more than names and a list of options. Tests fill that list and the sign-in flag
 * directly, then ask the base whether the provider is configurable, what value an option has and
 * which options scripts receive. Two tests also touch process-wide state: one puts a fake main
 * bundle in place, the other empties the logger's sink before it prints.
 */
#include "Kes/actions/provider/KesActionProvider.h"

#include "Kes/shell/core/KesLogger.h"
#include "Platform/bundle/fake/FakeBundle.h"
#include "XVKit/XVLogger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Answers with what the constructor was given, except for two answers worked out from the type: a
// heading cannot be set by the user, and headings and passwords are excluded from what scripts
// see.
class TestOption : public KesActionProviderOption {
public:
    TestOption(QString identifier, qint32 type, QVariant defaultValue = {}, bool noneable = false,
               QStringList values = {})
        : m_identifier(std::move(identifier)), m_type(type), m_default(std::move(defaultValue)),
          m_noneable(noneable), m_values(std::move(values))
    {}
    QString identifier() const override { return m_identifier; }
    qint32 type() const override { return m_type; }
    QVariant defaultValue() const override { return m_default; }
    bool noneable() const override { return m_noneable; }
    QStringList values() const override { return m_values; }
    bool userConfigurable() const override { return m_type != Heading; }
    bool exclude() const override { return m_type == Heading || m_type == Password; }

private:
    QString m_identifier;
    qint32 m_type;
    QVariant m_default;
    bool m_noneable;
    QStringList m_values;
};

// Only what a subclass must supply; everything else is the base's.
class TestProvider : public KesActionProvider {
public:
    QString identifier() const override { return QStringLiteral("test.provider"); }
    QString localizedName() const override { return QStringLiteral("Tester"); }
    std::shared_ptr<const KesIcon> icon() const override { return nullptr; }
    QList<KesActionProviderOptionPtr> options() const override { return m_options; }
    bool offersSignIn() const override { return m_signIn; }

    // Public so that a test can fill it before asking the base class anything.
    QList<KesActionProviderOptionPtr> m_options;
    bool m_signIn = false;
};

// Returns the base pointer type, so the result fits the case tables and can be compared by
// identity with what the provider returns.
KesActionProviderOptionPtr option(const QString &identifier, qint32 type, QVariant defaultValue = {},
                                  bool noneable = false, QStringList values = {})
{
    return std::make_shared<TestOption>(identifier, type, std::move(defaultValue), noneable,
                                        std::move(values));
}

// A heading gives the user nothing to set, so a heading alone leaves the provider unconfigurable,
// while a heading plus one other option makes it configurable. Offering sign-in is enough even
// with no options.
TEST(KesActionProvider, ConfigurableWithSignInOrAUserSetOption)
{
    const struct {
        const char *name;
        QList<KesActionProviderOptionPtr> options;
        bool signIn;
        bool configurable;
    } cases[] = {
        {"nothing", {}, false, false},
        {"a heading only", {option("h", KesActionProviderOption::Heading)}, false, false},
        {"one option", {option("h", KesActionProviderOption::Heading), option("s", 2)}, false, true},
        {"sign-in only", {}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestProvider provider;
        provider.m_options = c.options;
        provider.m_signIn = c.signIn;
        EXPECT_EQ(provider.isConfigurable(), c.configurable);
        // Several instances make sense where they can be set up differently, so this answer must
        // match isConfigurable in these cases.
        EXPECT_EQ(provider.offersMultipleInstances(), c.configurable);
    }
}

// Without a declared default the type decides: a boolean starts as true and a multiple takes its
// first value, "one", unless it allows none. A declared default wins: false stays false, and "two"
// is kept although "one" comes first in the list.
TEST(KesActionProvider, TheBaseAnswersOptionDefaults)
{
    const struct {
        const char *name;
        KesActionProviderOptionPtr option;
        QVariant expected;
    } cases[] = {
        {"string without default", option("s", KesActionProviderOption::String), QString("")},
        {"string with default", option("s", KesActionProviderOption::String, "hello"), QString("hello")},
        {"boolean without default", option("b", KesActionProviderOption::Boolean), true},
        {"boolean declared false", option("b", KesActionProviderOption::Boolean, false), false},
        {"multiple", option("m", KesActionProviderOption::Multiple, {}, false, {"one", "two"}),
         QString("one")},
        {"multiple allowing none", option("m", KesActionProviderOption::Multiple, {}, true, {"one"}),
         QString("")},
        {"multiple without values", option("m", KesActionProviderOption::Multiple), QString("")},
        {"multiple with default",
         option("m", KesActionProviderOption::Multiple, "two", false, {"one", "two"}), QString("two")},
        {"secret", option("k", KesActionProviderOption::Secret), QString("")},
    };
    TestProvider provider;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant value = provider.currentValueForOption(c.option);
        EXPECT_EQ(value, c.expected);
        // Variants of different numeric types can compare equal, as an int 3 and a double 3.0 do,
        // so the type is checked as well.
        EXPECT_EQ(value.typeId(), c.expected.typeId());
    }
    // A null option is answered with an invalid variant, which callers can tell from a real value.
    EXPECT_FALSE(provider.currentValueForOption(nullptr).isValid());
    // TestOption does not override isSecret, so this is the base deciding from the type.
    EXPECT_TRUE(option("k", KesActionProviderOption::Secret)->isSecret());
    EXPECT_FALSE(option("s", KesActionProviderOption::String)->isSecret());
}

TEST(KesActionProvider, FindsOptionsAndLeavesHeadingsAndPasswordsOutOfScripts)
{
    TestProvider provider;
    const auto heading = option("h", KesActionProviderOption::Heading);
    const auto password = option("p", KesActionProviderOption::Password);
    const auto first = option("x", KesActionProviderOption::String);
    const auto second = option("x", KesActionProviderOption::Boolean);
    const auto secret = option("k", KesActionProviderOption::Secret);
    // Two options share the identifier "x" on purpose: the lookup must return the one declared
    // first, and the list for scripts must still hold both.
    provider.m_options = {heading, first, password, second, secret};
    EXPECT_EQ(provider.optionForIdentifier("x"), first);
    EXPECT_EQ(provider.optionForIdentifier("k"), secret);
    EXPECT_FALSE(provider.optionForIdentifier("unknown"));
    // Pointers are compared, so these must be the same option objects in declared order. The
    // heading and the password drop out through exclude(); the secret stays in.
    EXPECT_EQ(provider.runtimeOptions(), (QList<KesRuntimeOptionPtr>{first, second, secret}));
}

TEST(KesActionProvider, BaseAnswersOfAProviderWithoutPackage)
{
    // The required version comes from the main bundle: its CFBundleVersion "412" is read as the
    // number 412.
    platform::ScopedMainBundle bundle(std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("CFBundleVersion"), QStringLiteral("412")}}));
    TestProvider provider;
    EXPECT_EQ(provider.identifierForMigration(), "test.provider");
    EXPECT_TRUE(provider.options().isEmpty());
    EXPECT_EQ(provider.declaredPresentationMode(), 0);
    EXPECT_TRUE(provider.declaredColor().isNull());
    EXPECT_TRUE(provider.authServiceLabel().isNull());
    EXPECT_TRUE(provider.contentDigest().isNull());
    EXPECT_EQ(provider.requiredSoftwareVersion(), 412);
    EXPECT_TRUE(provider.trustedForSharedJSContext());
    EXPECT_FALSE(provider.hasNetworkEntitlement());
    EXPECT_FALSE(provider.hasScriptEntitlement());
    EXPECT_FALSE(provider.packageReader());

    // No event loop runs between the call and the count, so the completion must arrive before the
    // method returns, and exactly once. The null item and null event must be tolerated.
    int calls = 0;
    provider.menuNodesForResolvedActionItem(nullptr, nullptr,
                                            [&](const QList<std::shared_ptr<KesMenuNode>> &nodes) {
                                                ++calls;
                                                EXPECT_TRUE(nodes.isEmpty());
                                            });
    EXPECT_EQ(calls, 1) << "at once";
}

TEST(KesActionProvider, PrintGoesToTheProgramsLog)
{
    const auto sink = KesLogger::sink();
    // The sink is shared by the process. An entry left by an earlier test would end the wait below
    // at once and sit at index 0 in place of this message.
    sink->clear();
    TestProvider provider;
    provider.printMessage("hello");
    // An entry counts once the sink has processed it, so each round of the wait processes first
    // and then looks.
    ASSERT_TRUE(kestest::pumpUntil([&] {
        sink->process();
        return sink->entryCount() >= 1;
    }));
    // The provider's localized name, "Tester", goes in the brackets.
    EXPECT_EQ(sink->entryAtIndex(0).value(XVLoggerMessageKey), QStringLiteral("[Tester] print: hello"));
}

} // namespace
