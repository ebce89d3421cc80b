// The table-driven configuration loader and the base configuration of an extension.

#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesExtensionConfigProcessor.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using C = KesConfigValueClass;

class MemoryReader : public KesPackageReading {
public:
    explicit MemoryReader(QStringList paths) : m_paths(std::move(paths)) {}
    KesPackageFilePtr packageFileWithPath(const QString &path) const override
    {
        return m_paths.contains(path) ? std::make_shared<KesPackageFile>(path, QByteArray(), false) : nullptr;
    }
    bool containsFileWithPath(const QString &path) const override { return m_paths.contains(path); }
    std::optional<QByteArray> contentsOfFileWithPath(const QString &) const override { return std::nullopt; }

private:
    QStringList m_paths;
};

class ConfigLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        HVAppInfo::resetForTesting();
        KesExtensionConfigLoader::setPreferredLanguagesForTesting(
            {QStringLiteral("fr-CA"), QStringLiteral("en")});
    }
    void TearDown() override
    {
        KesExtensionConfigLoader::setPreferredLanguagesForTesting({});
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    /// The load's joined messages, or "" when it succeeded.
    QString load(const QVariant &dict, const QVariant &fallback, const KesConfigManifest &manifest,
                 KesConfigDictionaryTarget *target, KesPackageReadingPtr reader = nullptr)
    {
        KesErrorPtr error;
        const bool ok =
            KesExtensionConfigLoader::loadFromDict(dict, fallback, target, reader, &error, manifest);
        EXPECT_EQ(ok, error == nullptr);
        return ok ? QString() : KesErrorChainDescription(error);
    }

    /// A descriptor over a configuration given in display spellings.
    static std::shared_ptr<KesExtensionDescriptor> descriptor(const QVariantMap &config,
                                                              bool signedAndVerified = false)
    {
        return std::make_shared<KesExtensionDescriptor>(
            KesTransform::dictionaryWithStandardizedKeys(config),
            KesPackageSignatureResult::resultWithState(
                signedAndVerified ? KesPackageSignatureState::Verified : KesPackageSignatureState::Unsigned));
    }

    static QString baseError(const std::shared_ptr<KesExtensionDescriptor> &d, bool allowReserved = false)
    {
        KesErrorPtr error;
        const bool ok =
            KesExtensionConfigProcessor::loadBaseConfigIntoDescriptor(d.get(), allowReserved, &error);
        EXPECT_EQ(ok, error == nullptr);
        return ok ? QString() : KesErrorChainDescription(error);
    }

    // The build's resources, so that the configuration module loads.
    platform::ScopedMainBundle m_bundle{std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), KesAppInfo::className()},
                    {QStringLiteral("CFBundleVersion"), QStringLiteral("4100")}},
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrix"))};
};

TEST_F(ConfigLoaderTest, RowsTakeTheFirstSourceThatHasTheKey)
{
    const KesConfigManifest manifest = {{C::String, "title", "Title", KesConfigLoaderRequired},
                                        {C::String, "subtitle", "Sub Title", KesConfigLoaderRequired}};
    KesConfigDictionaryTarget target;
    // Invalid in the dictionary, valid in the fallback: the fallback is not consulted.
    EXPECT_EQ(load(QVariantMap{{"title", 5}}, QVariantMap{{"title", "ok"}, {"sub title", "from fallback"}},
                   manifest, &target),
              QStringLiteral("title must be a string"));
    EXPECT_EQ(target.value("subtitle"), QStringLiteral("from fallback"));
    EXPECT_FALSE(target.contains("title"));

    KesConfigDictionaryTarget missing;
    EXPECT_EQ(load(QVariantMap(), QVariant(), manifest, &missing),
              QStringLiteral("title is missing; sub title is missing"));
    EXPECT_EQ(load(QVariantList(), QVariant(), manifest, &missing),
              QStringLiteral("Expected a dictionary, got QVariantList instead."));
}

TEST_F(ConfigLoaderTest, LoadsEachValueClassWithItsFlags)
{
    const auto reader = std::make_shared<MemoryReader>(QStringList{QStringLiteral("icon.svg")});
    struct Case {
        const char *what;
        KesConfigManifestRow row;
        QVariant value;
        QVariant loaded;     ///< invalid: nothing stored
        const char *message; ///< "" for none
    };
    const QVariantMap localized{{"en", "Hello"}, {"fr", "Bonjour"}};
    const Case cases[] = {
        {"localizable takes the preferred language",
         {C::String, "p", "K", KesConfigLoaderLocalizable},
         localized,
         QStringLiteral("Bonjour"),
         ""},
        {"english only",
         {C::String, "p", "K", KesConfigLoaderLocalizable | KesConfigLoaderEnglishOnly},
         localized,
         QStringLiteral("Hello"),
         ""},
        {"no english, no preferred language",
         {C::String, "p", "K", KesConfigLoaderLocalizable},
         QVariantMap{{"de", "Hallo"}},
         QVariant(),
         "k must be a string"},
        {"dictionary without the flag",
         {C::String, "p", "K", 0},
         localized,
         QVariant(),
         "k must be a string"},
        {"empty string", {C::String, "p", "K", 0}, QString(""), QVariant(), "k must not be an empty string"},
        {"empty string allowed",
         {C::String, "p", "K", KesConfigLoaderAllowEmptyString},
         QString(""),
         QString(""),
         ""},
        {"English only composes",
         {C::String, "p", "K", KesConfigLoaderEnglishOnly},
         QString::fromUtf16(u"Cafe\u0301"),
         QString::fromUtf16(u"Caf\u00e9"),
         ""},
        {"package file present",
         {C::String, "p", "K", KesConfigLoaderPackageFile},
         QString("icon.svg"),
         QString("icon.svg"),
         ""},
        {"package file missing",
         {C::String, "p", "K", KesConfigLoaderPackageFile},
         QString("gone.svg"),
         QVariant(),
         "No such package file \"gone.svg\" for k"},
        {"empty array", {C::Array, "p", "K", 0}, QVariantList(), QVariant(), "k array is empty"},
        {"empty array allowed",
         {C::Array, "p", "K", KesConfigLoaderAllowEmptyArray},
         QVariantList(),
         QVariantList(),
         ""},
        {"not an array", {C::Array, "p", "K", 0}, QString("x"), QVariant(), "k must be an array"},
        {"string array stops at the first bad element",
         {C::Array, "p", "K", KesConfigLoaderStringArray},
         QVariantList{"a", "", 7},
         QVariant(),
         "k must not be an empty string"},
        {"standardized elements",
         {C::Array, "p", "K", KesConfigLoaderStringArray | KesConfigLoaderStandardizeElements},
         QVariantList{"Show As", "copyResult"},
         QVariantList{"show as", "copy result"},
         ""},
        {"set keeps each element once",
         {C::Set, "p", "K", KesConfigLoaderStringArray},
         QVariantList{"a", "b", "a"},
         QVariantList{"a", "b"},
         ""},
        {"number", {C::Number, "p", "K", 0}, 3, 3, ""},
        {"number given a string is skipped silently",
         {C::Number, "p", "K", KesConfigLoaderRequired},
         QString("3"),
         QVariant(),
         ""},
        {"inverted boolean", {C::Number, "p", "K", KesConfigLoaderInvertBool}, true, 0, ""},
        {"object as it is", {C::Object, "p", "K", 0}, QVariantList{1}, QVariantList{1}, ""},
        {"regexp row given a string",
         {C::Object, "p", "K", KesConfigLoaderScriptRegExp},
         QString("^a"),
         QString("^a"),
         ""},
        {"other class checked by kind",
         {C::Dictionary, "p", "K", 0},
         QString("x"),
         QVariant(),
         "k has the wrong type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KesConfigDictionaryTarget target;
        EXPECT_EQ(load(QVariantMap{{"k", c.value}}, QVariant(), {c.row}, &target, reader),
                  QString::fromUtf8(c.message));
        EXPECT_EQ(target.value("p"), c.loaded);
    }
    KesConfigDictionaryTarget noReader;
    EXPECT_EQ(load(QVariantMap{{"k", "icon.svg"}}, QVariant(),
                   {{C::String, "p", "K", KesConfigLoaderPackageFile}}, &noReader),
              QStringLiteral("No package files available to validate k"));
}

TEST_F(ConfigLoaderTest, EnglishTextSettingAndLanguageKeys)
{
    EXPECT_EQ(KesExtensionConfigLoader::preferredLanguageKeys(), (QStringList{"fr ca", "fr", "en"}));
    KesExtensionConfigLoader::setPreferredLanguagesForTesting(
        {QStringLiteral("zh-Hant-TW"), QStringLiteral("en-GB")});
    EXPECT_EQ(KesExtensionConfigLoader::preferredLanguageKeys(),
              (QStringList{"zh hant tw", "zh hant", "zh", "en gb", "en"}));

    KesExtensionConfigLoader::setPreferredLanguagesForTesting(
        {QStringLiteral("fr-CA"), QStringLiteral("en")});
    const auto d = descriptor({{"Name", QVariantMap{{"en", "Hello"}, {"fr", "Bonjour"}}}});
    ASSERT_EQ(baseError(d), QString());
    EXPECT_EQ(d->localizedName(), QStringLiteral("Bonjour"));
    EXPECT_EQ(d->canonicalName(), QStringLiteral("Hello"));
    XVDefaults::defaults().setObject(true, QStringLiteral("UseEnglishText"));
    const auto english = descriptor({{"Name", QVariantMap{{"en", "Hello"}, {"fr", "Bonjour"}}}});
    ASSERT_EQ(baseError(english), QString());
    EXPECT_EQ(english->localizedName(), QStringLiteral("Hello"));
}

TEST_F(ConfigLoaderTest, BaseConfigurationChecks)
{
    const QString reservedMessage = QStringLiteral("Identifier may not start with 'app.kestrix.'");
    struct Case {
        const char *what;
        QVariantMap config;
        bool signedAndVerified;
        const char *message;
    };
    const QVariantMap named{{"Name", "Demo"}};
    const Case cases[] = {
        {"no name", {{"Identifier", "x.y"}}, false, "name is missing; name is missing"},
        {"name without english",
         {{"Name", QVariantMap{{"de", "Hallo"}}}},
         false,
         "name must be a string; name must be a string"},
        {"reserved prefix", {{"Name", "A"}, {"Identifier", "app.kestrix.example"}}, false, ""},
        {"reserved prefix in capitals", {{"Name", "A"}, {"Identifier", "App.Kestrix.Example"}}, false, ""},
        {"signed without identifier", named, true, "Signed extensions must define 'identifier'."},
        {"identifier with a slash", {{"Name", "A"}, {"Identifier", "com.x/../y"}}, false, "bad identifier"},
        {"identifier with a space", {{"Name", "A"}, {"Identifier", "com.x y"}}, false, "bad identifier"},
        {"identifier of dots", {{"Name", "A"}, {"Identifier", ".."}}, false, "bad identifier"},
        {"identifier too long",
         {{"Name", "A"}, {"Identifier", QString(201, QLatin1Char('a'))}},
         false,
         "bad identifier"},
        {"empty entitlements",
         {{"Name", "A"}, {"Entitlements", QVariantList()}},
         false,
         "entitlements array is empty"},
        {"entitlement not a string",
         {{"Name", "A"}, {"Entitlements", QVariantList{"network", 5}}},
         false,
         "entitlements must be a string"},
        {"newer program build",
         {{"Name", "A"}, {"Kestrix Version", 5000}},
         false,
         "This extension is not compatible with this version of Kestrix. Please update to the latest version "
         "of "
         "Kestrix."},
        {"newer system",
         {{"Name", "A"}, {"MacOS Version", "26.1"}},
         false,
         "This extension requires macOS version 26.1 or above."},
        {"dynamic with network",
         {{"Name", "A"}, {"Entitlements", QVariantList{"dynamic", "network"}}},
         false,
         "The 'dynamic' and 'network' entitlements are not allowed together."},
        {"dynamic with a static script",
         {{"Name", "A"},
          {"Entitlements", QVariantList{"dynamic"}},
          {"Actions", QVariantList{QVariantMap{{"Shell Script", "ls"}}}}},
         false,
         "The 'dynamic' and 'script' entitlements are not allowed together."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto d = descriptor(c.config, c.signedAndVerified);
        const QString message = baseError(d);
        if (QString::fromUtf8(c.message) == QLatin1String("bad identifier"))
            EXPECT_TRUE(message.startsWith(QStringLiteral("Identifier \""))) << message.toStdString();
        else if (QString::fromUtf8(c.what).startsWith(QLatin1String("reserved")))
            EXPECT_EQ(message, reservedMessage);
        else
            EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
    // The program's own extensions may use the reserved prefix.
    EXPECT_EQ(baseError(descriptor({{"Name", "A"}, {"Identifier", "app.kestrix.example"}}), true), QString());
}

TEST_F(ConfigLoaderTest, DerivedBaseValues)
{
    const auto d =
        descriptor({{"Name", "Word Count"}, {"Actions", QVariantList{QVariantMap{{"Shell Script", "wc"}}}}});
    ASSERT_EQ(baseError(d), QString());
    EXPECT_TRUE(d->identifier().startsWith(QStringLiteral("app.kestrix.autoid.word-count.")))
        << d->identifier().toStdString();
    EXPECT_EQ(d->identifier().size(), QStringLiteral("app.kestrix.autoid.word-count.").size() + 8);
    EXPECT_TRUE(KesExtensionConfigProcessor::identifierIsAutoGenerated(d->identifier()));
    EXPECT_EQ(KesExtensionConfigProcessor::autoIdentifierForCanonicalName(QStringLiteral("Word Count")),
              d->identifier());
    EXPECT_EQ(d->requiredSoftwareVersion(), 4100);
    EXPECT_EQ(d->entitlements(), QStringList{QStringLiteral("script")});
    XVDefaults::defaults().setObject(true, QStringLiteral("AllowDynamicScriptExtensions"));
    EXPECT_EQ(baseError(descriptor(
                  {{"Name", "A"}, {"Entitlements", QVariantList{"dynamic"}}, {"Shell Script", "ls"}})),
              QString());

    for (const auto &[required, ok] : {std::pair{"13.10", true},
                                       {"26", true},
                                       {"26.0.0", true},
                                       {"26.0.1", false},
                                       {"26.10", false},
                                       {"27", false}}) {
        SCOPED_TRACE(required);
        const auto v = descriptor({{"Name", "A"}, {"MacOS Version", required}});
        EXPECT_EQ(baseError(v).isEmpty(), ok);
    }
    EXPECT_GT(KesExtensionConfigProcessor::compareVersions(QStringLiteral("13.10"), QStringLiteral("13.5.0")),
              0);
    EXPECT_EQ(KesExtensionConfigProcessor::compareVersions(QStringLiteral("13"), QStringLiteral("13.0.0")),
              0);
    EXPECT_TRUE(KesExtensionConfigProcessor::configDeclaresStaticScripts(
        QVariantList{QVariantMap{{"submenu", QVariantList{QVariantMap{{"applescript file", "a.scpt"}}}}}}));
    EXPECT_FALSE(KesExtensionConfigProcessor::configDeclaresStaticScripts(QVariantMap{{"javascript", "x"}}));
}

TEST_F(ConfigLoaderTest, KeyTransformKeepsArraysInArrays)
{
    const QVariantMap in{{"Show As", QVariantMap{{"Flip X", 1}}},
                         {"Actions", QVariantList{QVariantMap{{"Shell Script", "ls"}},
                                                  QVariantList{QVariantMap{{"A B", 1}}}}}};
    const QVariantMap out = KesTransform::dictionaryWithStandardizedKeys(in);
    EXPECT_EQ(out, (QVariantMap{{"show as", QVariantMap{{"flip x", 1}}},
                                {"actions", QVariantList{QVariantMap{{"shell script", "ls"}},
                                                         QVariantList{QVariantMap{{"A B", 1}}}}}}));
}

} // namespace
