// Links and paths found in selected text: which list each lands in, where it stands in the text (UTF-16
// units), the path rules, and which configured extra schemes reach the link module.

#include "Kes/capture/KesUrlExtractor.h"

#include "Kes/runtime/KesJSHelper.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

class KesUrlExtractorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_defaults =
            std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());
        XVDefaults::setDefaultsForTesting(m_defaults);
        KesUrlExtractor::resetForTesting();
    }
    void TearDown() override { KesUrlExtractor::resetForTesting(); }
    std::shared_ptr<platform::UserDefaults> m_defaults;
};

TEST_F(KesUrlExtractorTest, SortsLinksByKindWithTheirRanges)
{
    // "é" and the emoji before the links make UTF-16 positions differ from code-point positions.
    const QString text = QStringLiteral("é😀 see example.com or mail mailto:me@example.org");
    const KesExtractedUrls result = KesUrlExtractor::urlsInString(text);
    ASSERT_EQ(result.value(KesUrlType::Web).size(), 1);
    const KesUrlMatch web = result.value(KesUrlType::Web).first();
    EXPECT_EQ(web.url, QUrl(QStringLiteral("https://example.com")));
    EXPECT_EQ(web.location, text.indexOf(QStringLiteral("example.com")));
    EXPECT_EQ(web.length, 11);
    ASSERT_EQ(result.value(KesUrlType::Mail).size(), 1);
    EXPECT_EQ(result.value(KesUrlType::Mail).first().url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(result.value(KesUrlType::Mail).first().location, text.indexOf(QStringLiteral("mailto:")));
    // The other-URLs list exists once a link was accepted, even when empty.
    ASSERT_TRUE(result.contains(KesUrlType::Other));
    EXPECT_TRUE(result.value(KesUrlType::Other).isEmpty());
    EXPECT_FALSE(result.contains(KesUrlType::File));
}

TEST_F(KesUrlExtractorTest, NothingFoundGivesAnEmptyResult)
{
    EXPECT_TRUE(KesUrlExtractor::urlsInString(QStringLiteral("just some words")).isEmpty());
    EXPECT_TRUE(KesUrlExtractor::urlsInString(QString()).isEmpty());
}

TEST_F(KesUrlExtractorTest, KeepsOnlyPathsThatExist)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    qputenv("HOME", home.path().toUtf8());

    const struct {
        const char *text;
        int files;
        const char *path; // expected local path of the first entry
    } cases[] = {
        {"/tmp", 1, "/tmp"},
        {"/tmp and more words", 0, nullptr}, // runs to the end: "/tmp and more words" does not exist
        {"x/tmp", 0, nullptr},               // must start the text or follow white space
        {"at /tmp/../tmp", 1, "/tmp"},       // dot-dot resolved
        {"a /nonexistent-kes-path", 0, nullptr},
        {"file:///tmp", 1, "/tmp"},
        {"~/Documents", 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const KesExtractedUrls result = KesUrlExtractor::urlsInString(QString::fromUtf8(c.text));
        const QList<KesUrlMatch> files = result.value(KesUrlType::File);
        ASSERT_EQ(files.size(), c.files);
        if (c.path) {
            EXPECT_EQ(files.first().url.toLocalFile(), QString::fromUtf8(c.path));
        }
    }
    const QList<KesUrlMatch> documents =
        KesUrlExtractor::urlsInString(QStringLiteral("~/Documents")).value(KesUrlType::File);
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents.first().url.toLocalFile(), home.path() + QStringLiteral("/Documents"));
    EXPECT_EQ(documents.first().location, 0);
    EXPECT_EQ(documents.first().length, 11);
}

TEST_F(KesUrlExtractorTest, AcceptsOnlyPlainSchemeNames)
{
    const QVariantList entries = {QStringLiteral("myapp"),
                                  QStringLiteral("x-callback"),
                                  QStringLiteral("a');alert(1);('"), // would break out of source text
                                  QStringLiteral("Upper"),
                                  QStringLiteral("1abc"),
                                  QStringLiteral("a+b"), // a URL scheme, but the link module throws on it
                                  QStringLiteral("trailing-"),
                                  42,
                                  QStringLiteral("myapp")};
    EXPECT_EQ(KesUrlExtractor::acceptedSchemes(entries),
              (QStringList{QStringLiteral("myapp"), QStringLiteral("x-callback")}));
}

TEST_F(KesUrlExtractorTest, ConfiguredSchemesAreLinksOfTheOtherKind)
{
    // The link module takes schemes only before its first search: searches made earlier, by the
    // extractor with another list and by another caller of the module, must not hide the list.
    EXPECT_TRUE(
        KesUrlExtractor::urlsInString(QStringLiteral("kesapp://item/1")).value(KesUrlType::Other).isEmpty());
    ASSERT_TRUE(KesJSHelper::callArrayFunction(QStringLiteral("find"), QStringLiteral("linkifyjs"),
                                               {QStringLiteral("example.com")}));
    KesUrlExtractor::resetForTesting();

    // Bad entries beside the good one must not stop link finding; the list is read on first use.
    m_defaults->setObject(QVariantList{QStringLiteral("bad scheme'"), QStringLiteral("kesapp")},
                          QStringLiteral("OtherURLSchemes"));
    const QString text = QStringLiteral("open kesapp://item/1 and example.org");
    const KesExtractedUrls result = KesUrlExtractor::urlsInString(text);
    ASSERT_EQ(result.value(KesUrlType::Other).size(), 1);
    EXPECT_EQ(result.value(KesUrlType::Other).first().url, QUrl(QStringLiteral("kesapp://item/1")));
    EXPECT_EQ(result.value(KesUrlType::Other).first().location, 5);
    EXPECT_EQ(result.value(KesUrlType::Web).size(), 1);
}

} // namespace
