/*
 * Checks the web links, the language summary and the feedback mail that HVSupportUtils builds from
 * the values of HVAppInfo. SetUp() provides a fake bundle, a provider and a fixed install id, and
 * installs a handler that collects each opened URL in m_opened instead of passing it to the
 * desktop. The handler, the settings and the values HVAppInfo remembers are shared by the process,
 * so TearDown() clears all three.
 */
#include "XVKit/HVSupportUtils.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDigest.h"
#include "XVKit/XVSystemQueries.h"

#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

class SupportProvider : public HVAppInfoProvider {
public:
    QString bundleIdentifier() const override { return QStringLiteral("com.harrowind.kestrix"); }
    // Characters that a query string must escape.
    QString displayName() const override { return QStringLiteral("Kes & Co+"); }
    QString slugName() const override { return QStringLiteral("kestrix"); }
    QString twoLetterCode() const override { return QStringLiteral("kx"); }
    std::optional<QDateTime> buildDate() const override { return std::nullopt; }
    QString appSupportDirName() const override { return QStringLiteral("Kestrix"); }
    QSet<QString> urlSchemes() const override { return {}; }
};

class HVSupportUtilsTest : public ::testing::Test {
protected:
    // The slug, edition and build number here reappear in the expected links, and the short
    // version in the mail text.
    std::shared_ptr<platform::FakeBundle> m_bundle = std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), QStringLiteral("HVSupportUtilsTestProvider")},
                    {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.0")},
                    {QStringLiteral("CFBundleVersion"), QStringLiteral("1234")},
                    {QStringLiteral("HarrowindReleaseChannel"), QStringLiteral("Production")},
                    {QStringLiteral("HarrowindReleaseEdition"), QStringLiteral("Standalone")}});
    platform::ScopedMainBundle m_mainBundle{m_bundle};
    // Holds the URLs in the order they were opened, so a test can check both their number and
    // their content.
    QList<QUrl> m_opened;

    void SetUp() override
    {
        HVAppInfoProvider::registerClass(QStringLiteral("HVSupportUtilsTestProvider"),
                                         std::make_shared<SupportProvider>());
        // With the install id already stored none is generated, and the support token can be
        // worked out in advance.
        XVDefaults::setDefaultsForTesting(
            std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>(
                QStringLiteral("test"), QVariantMap{{HVAppInstallIdKey, QStringLiteral("install-id")}})));
        HVAppInfo::resetForTesting();
        // The handler captures this fixture, so it must not stay installed after the test.
        XVSetOpenURLHandler([this](const QUrl &url) { m_opened.append(url); });
    }
    void TearDown() override
    {
        // Removed while the fixture still exists; a later call would otherwise append to a list
        // that is gone.
        XVSetOpenURLHandler(nullptr);
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(nullptr);
    }
};

TEST_F(HVSupportUtilsTest, LinksCarryTheSlugEditionAndBuildAndAreOpenedThroughTheOpener)
{
    EXPECT_EQ(HVSupportUtils::makeLink(QStringLiteral("guide")).toString(),
              QStringLiteral("https://harrowind.com/link/kestrix/guide?edition=standalone&version=1234"));
    HVSupportUtils::openLink(QStringLiteral("forum"));
    // Same as opening the page "changes": only that part of the address differs from the forum
    // link.
    HVSupportUtils::openChangesLink();
    ASSERT_EQ(m_opened.size(), 2);
    EXPECT_EQ(m_opened[0].toString(),
              QStringLiteral("https://harrowind.com/link/kestrix/forum?edition=standalone&version=1234"));
    EXPECT_EQ(m_opened[1].toString(),
              QStringLiteral("https://harrowind.com/link/kestrix/changes?edition=standalone&version=1234"));
}

TEST_F(HVSupportUtilsTest, LanguagesPairTheProgramsLanguageWithTheUsers)
{
    // First comes the program's language, the user's earliest preference that it is localized in,
    // then the user's first language if that is a different one. For "it", "fr" with a French
    // localization this gives "fr,it". Region and encoding are cut off, so "de_DE.UTF-8" counts as
    // "de". The locale "C" names no language and adds nothing, just like an empty list.
    const struct {
        QStringList localizations;
        QStringList user;
        const char *expected;
    } cases[] = {
        {{QStringLiteral("en")}, {QStringLiteral("de-DE"), QStringLiteral("en-US")}, "en,de"},
        {{QStringLiteral("en")}, {QStringLiteral("en-GB")}, "en"},
        {{QStringLiteral("en"), QStringLiteral("de")}, {QStringLiteral("de_DE.UTF-8")}, "de"},
        {{QStringLiteral("en"), QStringLiteral("fr")}, {QStringLiteral("it"), QStringLiteral("fr")}, "fr,it"},
        {{QStringLiteral("en")}, {QStringLiteral("C")}, "en"},
        {{QStringLiteral("en")}, {}, "en"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(HVSupportUtils::languagesString(c.localizations, c.user), QString::fromUtf8(c.expected));
    }
}

TEST_F(HVSupportUtilsTest, TheFeedbackMailNamesTheProgramAndTheLinuxSystem)
{
    HVSupportUtils::composeFeedbackEmail();
    // An ASSERT, because first() below needs an element.
    ASSERT_EQ(m_opened.size(), 1);
    const QUrl url = m_opened.first();
    EXPECT_EQ(url, HVSupportUtils::feedbackEmailURL());
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("support@harrowind.com"));

    // The display name's "&" and "+" survive the trip through the query.
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    // Each item is decoded only after the still encoded query has been split. Decoding the whole
    // query first would turn the name's "&" into a separator and cut the subject short.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Kes & Co+"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_EQ(body, HVSupportUtils::feedbackEmailBody());

    // The token joins the provider's code, the edition's code and the first eight hex digits of
    // the SHA-256 of the install id, so the mail carries a short digest rather than the id itself.
    const QString token = QStringLiteral("kxsa-") + XVSHA256Hex(QStringLiteral("install-id")).left(8);
    EXPECT_EQ(HVSupportUtils::supportToken(), token);
    // Languages, system version and hardware model depend on the machine, so they are taken from
    // the same functions as the body. The comparison checks their places in the sentence, not
    // their values.
    const QString expected =
        QStringLiteral("Here's how I feel about Kes & Co+:\n\n\n---\nI'm using Kes & Co+ 1.0.0 (") + token +
        QLatin1Char('/') + HVSupportUtils::languagesString() + QStringLiteral(") with Linux ") +
        HVSupportUtils::systemVersionDescription() + QStringLiteral(" on ") +
        HVSupportUtils::hardwareModel() + QLatin1Char('\n');
    EXPECT_EQ(body, expected);
    // Without these two checks an empty description would pass above, because it would be missing
    // from both sides.
    EXPECT_FALSE(HVSupportUtils::systemVersionDescription().isEmpty());
    EXPECT_FALSE(HVSupportUtils::hardwareModel().isEmpty());
    // Empty but not null: there is no additional text by default, yet the caller still gets a real
    // string.
    EXPECT_TRUE(HVSupportUtils::additionalEmailBody().isEmpty());
    EXPECT_FALSE(HVSupportUtils::additionalEmailBody().isNull());
}

} // namespace
