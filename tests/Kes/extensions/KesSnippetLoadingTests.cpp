#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/shell/core/KesErrors.h"

#include <gtest/gtest.h>

namespace {

/// Stands in for the configuration module: answers with what the test sets and records what it was asked.
class FakeConfigLoader : public KesExtensionStaticConfigLoader {
public:
    std::optional<QVariantMap> getConfigFromText(const QString &text, const QString &sourceSuffix,
                                                 QString *embedType, QString *fileName, bool *isExecutable,
                                                 QString *errorMessage) override
    {
        m_text = text;
        m_suffix = sourceSuffix;
        *embedType = m_embedType;
        *fileName = m_fileName;
        *isExecutable = m_executable;
        *errorMessage = m_configError;
        return m_config;
    }

    std::optional<QVariantMap> validatedStaticConfig(const QVariantMap &config,
                                                     QString *errorMessage) override
    {
        m_validated = config;
        *errorMessage = m_validationError;
        if (!m_validationError.isEmpty())
            return std::nullopt;
        return config;
    }

    std::optional<QVariantMap> loadStaticConfigFromCandidates(const QList<KesPackageFilePtr> &,
                                                              QString *errorMessage) override
    {
        *errorMessage = QStringLiteral("not used here");
        return std::nullopt;
    }

    std::optional<QVariantMap> m_config = QVariantMap{{"name", "Demo"}};
    QString m_embedType = "shell";
    QString m_fileName = "demo.sh";
    bool m_executable = true;
    QString m_configError;
    QString m_validationError;
    QString m_text;
    QString m_suffix;
    QVariantMap m_validated;
};

class KesSnippetLoadingTests : public ::testing::Test {
protected:
    void SetUp() override { KesExtensionStaticConfigLoader::setShared(m_loader); }
    void TearDown() override { KesExtensionStaticConfigLoader::setShared(nullptr); }

    QString loadError(const QString &text)
    {
        KesErrorPtr error;
        EXPECT_FALSE(KesPackage::loadFromText(text, &error));
        return KesErrorChainDescription(error);
    }

    std::shared_ptr<FakeConfigLoader> m_loader = std::make_shared<FakeConfigLoader>();
};

} // namespace

TEST(KesSnippetTextTests, RecognisesTheMarkerAnywhere)
{
    for (const auto &[text, expected] : {std::pair{"#kestrix", true},
                                         {"# KESTRIX", true},
                                         {"echo hi\n  #  # KesTrix.name: Demo", true},
                                         {"// #kestrixext", true},
                                         {"#  kestrix", false},
                                         {"kestrix", false},
                                         {"#\nkestrix", false},
                                         {"", false}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KesPackage::isCandidateSnippetText(QString::fromUtf8(text)), expected);
    }
    EXPECT_EQ(KesSnippetFileExtensions(), (QStringList{"js", "ts", "yaml", "yml"}));
}

TEST_F(KesSnippetLoadingTests, MakesAOneFilePackage)
{
    const QString text = QString::fromUtf16(u"#!/bin/sh\n# #kestrix.name: D\u00e9mo\necho hi\n");
    KesErrorPtr error;
    const KesPackageLoadResultPtr result = KesPackage::loadFromText(text, "sh", &error);
    ASSERT_TRUE(result) << KesErrorChainDescription(error).toStdString();
    EXPECT_TRUE(result->packageName().isNull());
    EXPECT_EQ(m_loader->m_text, text);
    EXPECT_EQ(m_loader->m_suffix, "sh");
    EXPECT_EQ(m_loader->m_validated, *m_loader->m_config);
    const QList<KesPackageFilePtr> files = result->package()->sortedPackageFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first()->path(), "demo.sh");
    EXPECT_EQ(files.first()->data(), text.toUtf8());
    EXPECT_TRUE(files.first()->isExecutable());
}

TEST_F(KesSnippetLoadingTests, PassesOnTheModulesRefusals)
{
    m_loader->m_embedType = "unknown";
    EXPECT_EQ(loadError("# kestrix"), "Specify language or interpreter");

    m_loader->m_embedType = "shell";
    m_loader->m_validationError = "Missing identifier";
    EXPECT_EQ(loadError("# kestrix"), "Missing identifier");

    m_loader->m_config.reset();
    m_loader->m_configError = "Unexpected token at line 2 (100%@)";
    EXPECT_EQ(loadError("# kestrix"), "Unexpected token at line 2 (100%@)");
}

TEST_F(KesSnippetLoadingTests, RefusesFileNamesThatLeaveThePackage)
{
    for (const char *name :
         {"../demo.sh", "/tmp/demo.sh", "sub/demo.sh", "..", "", "a\\b.sh", "bad\nname.sh"}) {
        SCOPED_TRACE(name);
        m_loader->m_fileName = QString::fromUtf8(name);
        EXPECT_TRUE(loadError("# kestrix").startsWith("File processing error; "))
            << loadError("# kestrix").toStdString();
    }
    m_loader->m_fileName = "big.sh";
    EXPECT_EQ(loadError(QString(KesPackage::MaxFileSize + 1, u'x')),
              "File processing error; File is too large (1048577 bytes, max 1048576): big.sh");
}

TEST(KesSnippetLoadingWithoutLoaderTests, FailsWithoutAConfigurationLoader)
{
    KesErrorPtr error;
    EXPECT_FALSE(KesPackage::loadFromText("# kestrix", &error));
    EXPECT_TRUE(error);
}
