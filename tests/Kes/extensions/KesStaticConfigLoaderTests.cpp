// The program's static configuration loader over the configuration module: which package files are
// Config files, how their bytes become text, and snippet text through KesPackage with the real loader.

#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/shell/core/KesErrors.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

KesPackageFilePtr file(const QString &path, const QByteArray &bytes)
{
    return std::make_shared<KesPackageFile>(path, bytes, false);
}

QByteArray encoded(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

class StaticConfigLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { KesExtensionStaticConfigLoader::setShared(m_loader); }
    void TearDown() override { KesExtensionStaticConfigLoader::setShared(nullptr); }

    std::shared_ptr<KesTamberStaticConfigLoader> m_loader = std::make_shared<KesTamberStaticConfigLoader>();
};

TEST_F(StaticConfigLoaderTest, OnlyTopLevelConfigFilesAreCandidates)
{
    for (const auto &[path, expected] : {std::pair{"Config", true},
                                         {"Config.json", true},
                                         {"Config.yaml", true},
                                         {"Config.js", true},
                                         {"config.json", false},
                                         {"sub/Config.json", false},
                                         {"Config.tar.gz", false},
                                         {"MyConfig.json", false}}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(KesExtensionStaticConfigLoader::isConfigCandidatePath(QString::fromUtf8(path)), expected);
    }
    QString message;
    const std::optional<QVariantMap> config = m_loader->loadStaticConfigFromCandidates(
        {file("Config.json", R"({"Name": "A"})"), file("Config.yaml", "Show As: icon\n"),
         file("config.json", R"({"Name": "ignored"})"), file("sub/Config.json", R"({"Name": "ignored"})")},
        &message);
    ASSERT_TRUE(config) << message.toStdString();
    EXPECT_EQ(*config, (QVariantMap{{"name", "A"}, {"show as", "icon"}}));
}

TEST_F(StaticConfigLoaderTest, DecodesConfigTextLosslesslyOrNotAtAll)
{
    const QString text = QString::fromUtf16(u"name: Caf\u00e9 \u2615\n");
    const QVariantMap expected{{"name", QString::fromUtf16(u"Caf\u00e9 \u2615")}};
    const std::pair<const char *, QByteArray> readable[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with BOM", encoded(text, QStringConverter::Utf8)},
        {"UTF-16LE with BOM", encoded(text, QStringConverter::Utf16LE)},
        {"UTF-16BE with BOM", encoded(text, QStringConverter::Utf16BE)},
        {"UTF-32LE with BOM", encoded(text, QStringConverter::Utf32LE)},
    };
    for (const auto &[what, bytes] : readable) {
        SCOPED_TRACE(what);
        QString message;
        const std::optional<QVariantMap> config =
            m_loader->loadStaticConfigFromCandidates({file("Config.yaml", bytes)}, &message);
        ASSERT_TRUE(config) << message.toStdString();
        EXPECT_EQ(*config, expected);
    }
    // Latin-1 bytes, UTF-16 without a mark and a binary property list have no lossless decoding here.
    const std::pair<const char *, QByteArray> unreadable[] = {
        {"Latin-1", QByteArray("name: Caf\xe9\n")},
        {"UTF-16 without BOM", QStringEncoder(QStringConverter::Utf16LE)(text)},
        {"binary plist", QByteArray::fromHex("62706c6973743030d101025141516208000000000000010100000000000000"
                                             "030000000000000000000000000000000e")},
    };
    for (const auto &[what, bytes] : unreadable) {
        SCOPED_TRACE(what);
        QString message;
        EXPECT_FALSE(m_loader->loadStaticConfigFromCandidates({file("Config.plist", bytes)}, &message));
        EXPECT_EQ(message, QStringLiteral("Could not load Config.plist"));
    }
}

TEST_F(StaticConfigLoaderTest, ModuleFailuresBecomeTheMessage)
{
    QString message;
    EXPECT_FALSE(m_loader->loadStaticConfigFromCandidates(
        {file("Config.json", R"({"Name": "A"})"), file("Config.yaml", "name: B\n")}, &message));
    EXPECT_EQ(message,
              QStringLiteral("Invalid configuration: \"name\" is set in both Config.json and Config.yaml"));

    message.clear();
    EXPECT_FALSE(m_loader->validatedStaticConfig({{"options", QVariantMap()}}, &message));
    EXPECT_EQ(message,
              QStringLiteral("Invalid configuration: \"options\" must be an array of option dictionaries"));

    const std::optional<QVariantMap> validated = m_loader->validatedStaticConfig({{"Show As", 1}}, &message);
    ASSERT_TRUE(validated);
    EXPECT_EQ(validated->value(QStringLiteral("show as")).toInt(), 1);
    EXPECT_EQ(m_loader->validatedStaticConfig(*validated, &message), validated);
}

TEST_F(StaticConfigLoaderTest, SnippetTextBecomesAOneFilePackage)
{
    struct Case {
        const char *what;
        QString text;
        QString suffix;
        const char *path;
        bool executable;
    };
    const Case cases[] = {
        {"shell", QStringLiteral("#!/bin/bash\n# #kestrix.name: Upper\ntr a-z A-Z\n"), QString(), "Config.sh",
         true},
        {"javascript", QStringLiteral("// #kestrix.name: Count\nexports.action = (i) => i.text.length;\n"),
         QString(), "Config.js", false},
        {"typescript by suffix", QStringLiteral("// #kestrix.name: T\nexport const n = 1;\n"),
         QStringLiteral("ts"), "Config.ts", false},
        {"yaml", QStringLiteral("# kestrix\nname: Search\nurl: https://example.com/?q={query}\n"), QString(),
         "Config.yaml", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KesErrorPtr error;
        const KesPackageLoadResultPtr result = KesPackage::loadFromText(c.text, c.suffix, &error);
        ASSERT_TRUE(result) << KesErrorChainDescription(error).toStdString();
        const KesPackageFilePtr only = result->package()->packageFileWithPath(QString::fromUtf8(c.path));
        ASSERT_TRUE(only);
        EXPECT_EQ(only->data(), c.text.toUtf8());
        EXPECT_EQ(only->isExecutable(), c.executable);
        // The package's Config file reads back as the configuration the snippet gave.
        QString message;
        EXPECT_EQ(m_loader->loadStaticConfigFromCandidates({only}, &message),
                  m_loader->getConfigFromText(c.text, c.suffix, nullptr, nullptr, nullptr, &message));
    }
    KesErrorPtr error;
    EXPECT_FALSE(KesPackage::loadFromText(QStringLiteral("# kestrix\nhello there\n"), &error));
    EXPECT_EQ(KesErrorChainDescription(error), QStringLiteral("Specify language or interpreter"));
    EXPECT_FALSE(
        KesPackage::loadFromText(QStringLiteral("# kestrix.name: [oops\n"), QStringLiteral("yaml"), &error));
    EXPECT_TRUE(
        KesErrorChainDescription(error).startsWith(QStringLiteral("Invalid configuration: Config.yaml")))
        << KesErrorChainDescription(error).toStdString();
    EXPECT_EQ(m_loader->getConfigFromText(QStringLiteral("#!/bin/sh\n#kestrix.placeholder: \"{x}\"\n")),
              (QVariantMap{{"placeholder", "{x}"}, {"shell script file", "Config.sh"}}));
    EXPECT_FALSE(m_loader->getConfigFromText(QString()));
}

} // namespace
