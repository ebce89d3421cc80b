// The parser's static part with the program's configuration loader: which files count as Config files,
// the signature policies and the identifier rules.

#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/shell/core/KesErrors.h"

#include <gtest/gtest.h>

namespace {

class KesExtensionParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
    }
    void TearDown() override { KesExtensionStaticConfigLoader::setShared(nullptr); }

    static KesPackageListingPtr package(const QList<std::pair<QString, QByteArray>> &files)
    {
        auto package = std::make_shared<KesPackage>();
        for (const auto &[path, data] : files)
            EXPECT_TRUE(package->addEntryWithPath(path, data, false));
        return package;
    }
    static std::string text(const KesErrorPtr &error)
    {
        return error ? error->localizedDescription().toStdString() : std::string("(no error)");
    }
};

TEST_F(KesExtensionParserTest, RefusesPackagesWithoutATopLevelConfig)
{
    const struct {
        KesPackageListingPtr package;
        const char *message;
    } cases[] = {
        {nullptr, "No package files"},
        {std::make_shared<KesPackage>(), "Empty package"},
        {package({{"main.js", "x"}}), "No Config file found."},
        {package({{"sub/Config.json", R"({"Name": "A"})"}, {"config.json", R"({"Name": "A"})"}}),
         "No Config file found."},
    };
    for (const auto &c : cases) {
        KesErrorPtr error;
        EXPECT_FALSE(KesExtensionParser::staticDescriptorFromPackage(c.package, QString(),
                                                                     KesSignaturePolicyStrict, &error));
        EXPECT_EQ(text(error), c.message);
    }
}

TEST_F(KesExtensionParserTest, ReadsConfigAndIdentifier)
{
    KesErrorPtr error;
    const auto source = package({{"Config.json", R"({"Name": "Alpha", "Identifier": "com.example.alpha"})"}});
    const auto first = KesExtensionParser::staticDescriptorFromPackage(source, QStringLiteral("alpha"),
                                                                       KesSignaturePolicyStrict, &error);
    ASSERT_TRUE(first) << text(error);
    EXPECT_EQ(first->identifier(), QStringLiteral("com.example.alpha"));
    EXPECT_EQ(first->localizedName(), QStringLiteral("Alpha"));
    EXPECT_FALSE(first->signatureResult()->isVerified());
    const auto second = KesExtensionParser::staticDescriptorFromPackage(source, QStringLiteral("alpha"),
                                                                        KesSignaturePolicyStrict, &error);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->config(), second->config());
}

TEST_F(KesExtensionParserTest, InvalidSignatureIsRefusedStrictlyAndUnverifiedTolerantly)
{
    const auto source =
        package({{"Config.json", R"({"Name": "Alpha"})"}, {"_Signature.plist", "not a plist"}});
    KesErrorPtr error;
    EXPECT_FALSE(
        KesExtensionParser::staticDescriptorFromPackage(source, QString(), KesSignaturePolicyStrict, &error));
    EXPECT_EQ(text(error), "Package has signature but it is invalid");
    const auto tolerant = KesExtensionParser::staticDescriptorFromPackage(source, QString(),
                                                                          KesSignaturePolicyTolerant, &error);
    ASSERT_TRUE(tolerant) << text(error);
    EXPECT_EQ(tolerant->signatureResult()->state(), KesPackageSignatureState::Invalid);
    EXPECT_FALSE(tolerant->signatureResult()->isVerified());
    EXPECT_TRUE(tolerant->identifier().startsWith(QStringLiteral("app.kestrix.autoid.")));
}

TEST_F(KesExtensionParserTest, ReservedIdentifiersOnlyWhenAllowed)
{
    const auto source = package({{"Config.json", R"({"Name": "Alpha", "Identifier": "app.kestrix.alpha"})"}});
    KesErrorPtr error;
    EXPECT_FALSE(
        KesExtensionParser::staticDescriptorFromPackage(source, QString(), KesSignaturePolicyStrict, &error));
    EXPECT_NE(text(error).find("app.kestrix."), std::string::npos) << text(error);
    const auto allowed = KesExtensionParser::staticDescriptorFromPackage(
        source, QString(), KesSignaturePolicyStrict, true, &error);
    ASSERT_TRUE(allowed) << text(error);
    EXPECT_EQ(allowed->identifier(), QStringLiteral("app.kestrix.alpha"));
}

} // namespace
