#include "Kes/extensions/KesAuthSecret.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QDateTime kSignedIn = QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC);

TEST(KesAuthSecret, StoresBareOrAsAnEnvelopeAndReadsBothBack)
{
    EXPECT_EQ(KesAuthSecret(QStringLiteral("tok"), {}, {}, {}).storedValue(), QStringLiteral("tok"));

    const KesAuthSecret full(QStringLiteral("tok"), QStringLiteral("me@example.com"), kSignedIn, 3600);
    const QString stored = full.storedValue();
    const QJsonObject object = QJsonDocument::fromJson(stored.toUtf8()).object();
    EXPECT_EQ(object.value("kestrix_envelope"), QJsonValue(true));
    EXPECT_EQ(object.value("secret").toString(), QStringLiteral("tok"));
    EXPECT_EQ(object.value("label").toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(object.value("signed_in_at").toString(), QStringLiteral("2024-05-01T12:34:56Z"));
    EXPECT_EQ(object.value("expires_in").toDouble(), 3600);
    EXPECT_FALSE(stored.contains(QLatin1Char(' '))) << "compact JSON";

    const KesAuthSecretPtr back = KesAuthSecret::secretFromStoredValue(stored);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->secret(), QStringLiteral("tok"));
    EXPECT_EQ(back->label(), QStringLiteral("me@example.com"));
    EXPECT_EQ(back->signedInDate(), kSignedIn);
    EXPECT_EQ(back->expiresInSeconds().toDouble(), 3600);
    EXPECT_EQ(back->expiryDate(), kSignedIn.addSecs(3600));

    // A sign-in always sets the date, so what it stores is always an envelope.
    EXPECT_TRUE(KesAuthSecret(QStringLiteral("tok"), {}, kSignedIn, {}).storedValue().startsWith('{'));
}

TEST(KesAuthSecret, ReadsWhatOtherValuesHold)
{
    EXPECT_EQ(KesAuthSecret::secretFromStoredValue(QString()), nullptr);
    EXPECT_EQ(KesAuthSecret::secretFromStoredValue(QStringLiteral("")), nullptr);

    struct Case {
        const char *stored;
        QString secret;
        QString label;
        bool hasDate;
        bool hasLifetime;
    };
    const Case cases[] = {
        // Plain text, and JSON that is not an envelope, are bare secrets: the whole text.
        {"plain-token", "plain-token", {}, false, false},
        {R"({"secret":"x"})", R"({"secret":"x"})", {}, false, false},
        {R"({"kestrix_envelope":1,"secret":"x"})",
         R"({"kestrix_envelope":1,"secret":"x"})",
         {},
         false,
         false},
        // Members of the wrong type are left out; a secret that is not a string is "".
        {R"({"kestrix_envelope":true,"secret":5,"label":7,"signed_in_at":"soon","expires_in":"10"})",
         "",
         {},
         false,
         false},
        {R"({"kestrix_envelope":true,"label":"","signed_in_at":"2024-05-01T12:34:56Z","expires_in":60})",
         "",
         {},
         true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const KesAuthSecretPtr secret = KesAuthSecret::secretFromStoredValue(QString::fromUtf8(c.stored));
        ASSERT_TRUE(secret);
        EXPECT_EQ(secret->secret(), c.secret);
        EXPECT_EQ(secret->label(), c.label);
        EXPECT_EQ(secret->signedInDate().isValid(), c.hasDate);
        EXPECT_EQ(secret->expiresInSeconds().isValid(), c.hasLifetime);
        if (!c.hasDate || !c.hasLifetime) {
            EXPECT_FALSE(secret->isExpired()) << "without date and lifetime a secret never expires";
        }
    }
}

TEST(KesAuthSecret, CountsAsExpiredFromSixtySecondsBeforeItsExpiry)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(KesAuthSecret(QStringLiteral("t"), {}, now, 60).isExpiredAt(now));
    const KesAuthSecret longer(QStringLiteral("t"), {}, now, 61);
    EXPECT_FALSE(longer.isExpiredAt(now));
    EXPECT_FALSE(longer.isExpiredAt(now.addMSecs(999)));
    EXPECT_TRUE(longer.isExpiredAt(now.addSecs(1)));
    EXPECT_TRUE(KesAuthSecret(QStringLiteral("t"), {}, now.addSecs(-7200), 3600).isExpiredAt(now));
    // A lifetime far past what a date holds is simply a long one.
    EXPECT_FALSE(KesAuthSecret(QStringLiteral("t"), {}, now, 1e300).isExpiredAt(now));
}

} // namespace
