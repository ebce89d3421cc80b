// The extension object over an in-memory package: what it reads from its configuration, its options
// and sign-in secret, its identifier for older layouts, its associated apps, and how its making fails.

#include "ExtensionTestSupport.h"

#include "Kes/extensions/KesExtensionAssociatedApp.h"
#include "Kes/extensions/KesExtensionProviderOption.h"
#include "Kes/extensions/KesJSExtensionImplementation.h"
#include "Kes/extensions/KesTransform.h"
#include "Platform/workspace/fake/FakeWorkspace.h"

#include <QSet>

namespace {

using namespace extensiontest;

// Adds a short way to make an extension whose package holds nothing but a Config.json, which is
// enough for the tests that look only at configured values.
class KesExtensionTest : public ExtensionFixture {
protected:
    // Returns null when the making fails and leaves the reason in error. The package name matters
    // only to the test of the migration identifier, so the others leave it empty.
    std::shared_ptr<KesExtension> fromConfig(const QByteArray &json, KesErrorPtr *error = nullptr,
                                             const QString &packageName = QString())
    {
        return extension(package({{QStringLiteral("Config.json"), json}}), error, packageName);
    }
};

TEST_F(KesExtensionTest, ReadsItsValuesFromTheConfiguration)
{
    // Spliced into two of the configurations below. Having an option is what turns multiple
    // instances on when the configuration does not mention them.
    const QByteArray options = R"("Options": [{"Identifier": "unit", "Type": "string", "Label": "Unit"}])";
    // For "Show As", text gives 2, icon gives 1, and an unknown or missing value gives 0 without
    // an error. A known color is kept and an unknown one dropped. An explicit "Offers Multiple
    // Instances" wins over the options: false with an option gives false, and true without one
    // gives true.
    const struct {
        QByteArray config;
        qint32 mode;
        const char *color;
        bool multiple;
    } cases[] = {
        {R"({"Name": "A", "Show As": "text"})", 2, nullptr, false},
        {R"({"Name": "A", "Show As": "icon", "Color": "teal"})", 1, "teal", false},
        {R"({"Name": "A", "Show As": "wide", "Color": "chartreuse"})", 0, nullptr, false},
        {R"({"Name": "A", )" + options + "}", 0, nullptr, true},
        {R"({"Name": "A", "Offers Multiple Instances": false, )" + options + "}", 0, nullptr, false},
        {R"({"Name": "A", "Offers Multiple Instances": true})", 0, nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.config.toStdString());
        KesErrorPtr error;
        const auto made = fromConfig(c.config, &error);
        ASSERT_TRUE(made) << text(error);
        EXPECT_EQ(made->declaredPresentationMode(), c.mode);
        // QString treats null and empty as equal, so this checks that there is no color, not which
        // of the two stands for it.
        EXPECT_EQ(made->declaredColor(), c.color ? QString::fromLatin1(c.color) : QString());
        EXPECT_EQ(made->offersMultipleInstances(), c.multiple);
        EXPECT_FALSE(made->jsObjectRef());
        // The implementation comes from the fake services, so no script engine is needed to read
        // these values.
        EXPECT_TRUE(std::dynamic_pointer_cast<const FakeImplementation>(made->implementation()));
    }
}

// An unknown keychain name stops the whole extension, where an unknown "Show As" or "Color" merely
// falls back. The comparison minds upper and lower case, so "Local" is refused and "local"
// accepted.
TEST_F(KesExtensionTest, AuthKeychainIsExact)
{
    KesErrorPtr error;
    EXPECT_FALSE(fromConfig(R"({"Name": "A", "Auth Keychain": "Local"})", &error));
    EXPECT_EQ(text(error), "Unknown auth keychain \"Local\" (expected \"sync\" or \"local\").");
    const auto local = fromConfig(R"({"Name": "A", "Auth Keychain": "local"})", &error);
    ASSERT_TRUE(local) << text(error);
    EXPECT_TRUE(local->authKeychainIsLocal());
}

// Exporting auth is enough to offer sign-in. The configuration lists one option, and the secret is
// added behind it, which makes two.
TEST_F(KesExtensionTest, SignInAddsTheSecretOption)
{
    KesErrorPtr error;
    const auto made =
        extension(package({{QStringLiteral("Config.json"),
                            R"({"Name": "A", "Auth Keychain": "local",
                      "Options": [{"Identifier": "unit", "Type": "string", "Label": "Unit"}]})"},
                           {QStringLiteral("Config.js"),
                            "// #kestrix.description: Signs in\nmodule.exports = {auth: {}, actions: []};"}}),
                  &error);
    ASSERT_TRUE(made) << text(error);
    EXPECT_TRUE(made->offersSignIn());
    EXPECT_TRUE(made->isConfigurable());
    ASSERT_EQ(made->extensionOptions().size(), 2);
    const KesExtensionOptionPtr secret = made->extensionOptions().last();
    EXPECT_EQ(secret->identifier(), QStringLiteral("authsecret"));
    EXPECT_EQ(secret->type(), KesExtensionOptionType::Secret);
    // The added option takes its keychain from "Auth Keychain" in the configuration, as it has no
    // entry of its own there.
    EXPECT_TRUE(secret->usesLocalKeychain());
    // Providers and scripts see the same options, through the provider's option interface.
    ASSERT_EQ(made->options().size(), 2);
    EXPECT_TRUE(made->options().last()->isSecret());
    // The option declares no default, so a string option falls back to an empty text.
    EXPECT_EQ(made->optionForIdentifier(QStringLiteral("unit"))->effectiveDefaultValue(), QString(""));
    EXPECT_EQ(made->runtimeOptions().size(), 2);
}

TEST_F(KesExtensionTest, IdentifierForMigration)
{
    KesErrorPtr error;
    // Without an "Identifier" the extension gets a generated one. The migration identifier does
    // not reuse it: for the package name Word-Count it is autoid.word-count, in lower case.
    const auto automatic = fromConfig(R"({"Name": "Word Count"})", &error, QStringLiteral("Word-Count"));
    ASSERT_TRUE(automatic) << text(error);
    EXPECT_TRUE(automatic->identifier().startsWith(QStringLiteral("app.kestrix.autoid.")));
    EXPECT_EQ(automatic->identifierForMigration(), QStringLiteral("autoid.word-count"));
    // With an explicit identifier the migration identifier is that same value, and the package
    // name has no say.
    const auto named = fromConfig(R"({"Name": "Word Count", "Identifier": "com.example.wc"})", &error,
                                  QStringLiteral("Word-Count"));
    ASSERT_TRUE(named) << text(error);
    EXPECT_EQ(named->identifierForMigration(), QStringLiteral("com.example.wc"));
}

// Each failure gives a null extension and a message of its own. The same error variable is used
// throughout, so every call has to replace the text left by the one before.
TEST_F(KesExtensionTest, MakingFailsAsAWhole)
{
    KesErrorPtr error;
    EXPECT_FALSE(KesExtension::extensionWithBacking(nullptr, &error));
    EXPECT_EQ(text(error), "Missing extension backing.");
    EXPECT_FALSE(KesExtension::extensionWithBacking(std::make_shared<MemoryBacking>(nullptr), &error));
    EXPECT_EQ(text(error), "Missing extension package.");
    EXPECT_FALSE(KesExtension::extensionWithPackageEntity(nullptr, {}, &error));
    EXPECT_EQ(text(error), "Missing package entity.");
    // A valid configuration is not enough: if the implementation cannot be made, its message is
    // passed on unchanged and no extension comes back.
    m_services.services->implementationError = QStringLiteral("No actions defined.");
    EXPECT_FALSE(fromConfig(R"({"Name": "A"})", &error));
    EXPECT_EQ(text(error), "No actions defined.");
    // This step comes last because no extension can be made once the shared services are gone. The
    // message now names the missing services, although the configuration is the same as above.
    KesExtensionServices::setShared(nullptr);
    EXPECT_FALSE(fromConfig(R"({"Name": "A"})", &error));
    EXPECT_EQ(text(error), "Extension services are not available.");
}

TEST_F(KesExtensionTest, AssociatedApps)
{
    // A null message marks the row that loads. With checkInstalled an app needs a bundle
    // identifier and an http or https link. The last row leaves checkInstalled out, loads without
    // an identifier, and its link reads as empty although one was given.
    const struct {
        QVariantMap app;
        const char *message;
    } cases[] = {
        {{{"Name", "Editor"}, {"Link", "https://example.com"}, {"checkInstalled", true}},
         "At least one bundle identifier is required in Apps dictionary."},
        {{{"Name", "Editor"},
          {"Link", "ftp://example.com/editor"},
          {"checkInstalled", true},
          {"Bundle Identifier", "org.example.editor"}},
         "Link for app should be an http or https URL."},
        {{{"Name", "Editor"},
          {"Link", "not a link"},
          {"checkInstalled", true},
          {"Bundle Identifier", "org.example.editor"}},
         "Link for app should be an http or https URL."},
        {{{"Name", "Editor"}, {"Link", "https://example.com"}}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message ? c.message : "loads");
        KesErrorPtr error;
        // The keys are written as a user would write them, so they go through the same
        // standardizing step before the app reads them.
        const auto app = KesExtensionAssociatedApp::appWithDictionary(
            KesTransform::dictionaryWithStandardizedKeys(c.app), nullptr, &error);
        if (c.message) {
            EXPECT_FALSE(app);
            EXPECT_EQ(text(error), c.message);
        } else {
            ASSERT_TRUE(app) << text(error);
            EXPECT_TRUE(app->link().isEmpty());
        }
    }

    // The fake becomes the shared workspace before isInstalled is asked for the first time.
    auto workspace = std::make_shared<platform::FakeWorkspace>();
    platform::Workspace::setShared(workspace);
    KesErrorPtr error;
    // The same identifier is given in the single key and again in the list, and both keys are
    // read: one plus two entries come to two different identifiers.
    const auto app = KesExtensionAssociatedApp::appWithDictionary(
        KesTransform::dictionaryWithStandardizedKeys(
            {{"Name", "Editor"},
             {"Link", "https://example.com/editor"},
             {"checkInstalled", true},
             {"Bundle Identifier", "org.example.editor"},
             {"Bundle Identifiers", QStringList{"org.example.editor", "org.example.editor-beta"}}}),
        nullptr, &error);
    ASSERT_TRUE(app) << text(error);
    EXPECT_EQ(QSet<QString>(app->bundleIdentifiers().begin(), app->bundleIdentifiers().end()),
              (QSet<QString>{"org.example.editor", "org.example.editor-beta"}));
    EXPECT_EQ(app->link(), QUrl(QStringLiteral("https://example.com/editor")));
    // Asked once before and once after the workspace changes, so the answer cannot be one that was
    // fixed when the app was made. Only the beta is installed then, which shows that one matching
    // identifier out of several is enough.
    EXPECT_FALSE(app->isInstalled());
    workspace->setInstalled({QStringLiteral("org.example.editor-beta"), QStringLiteral("Editor Beta")});
    EXPECT_TRUE(app->isInstalled());
    // The shared workspace outlives the test, so it is taken out again before another test can
    // find it.
    platform::Workspace::setShared(nullptr);
}

} // namespace
