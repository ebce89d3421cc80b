#include "Kes/extensions/KesAuthSecret.h"

#include <gtest/gtest.h>

namespace {

TEST(KesAuthSecret, StoredFormsReadBackAsTheyWereMade)
{
    const QDateTime date = QDateTime::fromString("2024-05-01T12:34:56Z", Qt::ISODate);
    const struct {
        const char *name;
        KesAuthSecret secret;
        const char *stored;
    } cases[] = {
        {"bare", KesAuthSecret("tok", "", QDateTime(), std::nullopt), "tok"},
        {"label", KesAuthSecret("tok", "me@example.com", QDateTime(), std::nullopt),
         R"({"kestrix_envelope":true,"label":"me@example.com","secret":"tok"})"},
        {"everything", KesAuthSecret("tok", "me", date, 3600),
         R"({"expires_in":3600,"kestrix_envelope":true,"label":"me","secret":"tok","signed_in_at":"2024-05-01T12:34:56Z"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.secret.storedValue(), QString::fromUtf8(c.stored));
        const KesAuthSecretPtr read = KesAuthSecret::secretFromStoredValue(c.secret.storedValue());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->secret(), c.secret.secret());
        EXPECT_EQ(read->label(), c.secret.label());
        EXPECT_EQ(read->signedInDate(), c.secret.signedInDate());
        EXPECT_EQ(read->expiresInSeconds(), c.secret.expiresInSeconds());
    }
}

TEST(KesAuthSecret, ReadingTakesWhatItCanAndTheRestAsABareSecret)
{
    EXPECT_FALSE(KesAuthSecret::secretFromStoredValue(""));
    EXPECT_FALSE(KesAuthSecret::secretFromStoredValue(QString()));
    // Not an envelope: the whole text is the secret.
    for (const char *text : {R"({"kestrix_envelope":false,"secret":"x"})", R"(["a"])", "{broken"}) {
        SCOPED_TRACE(text);
        const KesAuthSecretPtr bare = KesAuthSecret::secretFromStoredValue(QString::fromUtf8(text));
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->secret(), QString::fromUtf8(text));
    }
    const KesAuthSecretPtr odd = KesAuthSecret::secretFromStoredValue(
        R"({"kestrix_envelope":true,"secret":5,"label":7,"signed_in_at":"yesterday","expires_in":"1"})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->secret(), "");
    EXPECT_TRUE(odd->label().isNull());
    EXPECT_FALSE(odd->signedInDate().isValid());
    EXPECT_FALSE(odd->expiresInSeconds());
    EXPECT_FALSE(odd->expiryDate().isValid());
    EXPECT_FALSE(odd->isExpired()) << "no expiry date, no expiry";
}

TEST(KesAuthSecret, ExpiresAMinuteEarly)
{
    const QDateTime signedIn = QDateTime::fromString("2024-05-01T12:00:00Z", Qt::ISODate);
    const KesAuthSecret secret("tok", "", signedIn, 600);
    EXPECT_EQ(secret.expiryDate(), signedIn.addSecs(600));
    EXPECT_FALSE(secret.isExpiredAt(signedIn.addSecs(539)));
    EXPECT_TRUE(secret.isExpiredAt(signedIn.addSecs(540)));
    EXPECT_TRUE(secret.isExpiredAt(signedIn.addSecs(700)));
}

TEST(KesAuthSecret, ASixtySecondLifetimeIsExpiredAtOnceASixtyOneSecondOneNot)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(KesAuthSecret("t", "", now, 60).isExpiredAt(now));
    const KesAuthSecret longer("t", "", now, 61);
    EXPECT_FALSE(longer.isExpiredAt(now));
    EXPECT_FALSE(longer.isExpiredAt(now.addMSecs(999)));
    EXPECT_TRUE(longer.isExpiredAt(now.addSecs(1)));
    // A lifetime far past what a date holds is simply a long one.
    EXPECT_FALSE(KesAuthSecret("t", "", now, 1e300).isExpiredAt(now));
    EXPECT_TRUE(KesAuthSecret("t", "", now, -1e300).isExpiredAt(now));
}

TEST(KesAuthSecret, ScriptsGetAStoredSecretUntilItExpires)
{
    const QDateTime now = QDateTime::fromString("2024-05-01T12:00:00Z", Qt::ISODate);
    const struct {
        QString stored;
        QString usable;
    } cases[] = {
        {KesAuthSecret("tok", "me", now.addSecs(-100), 600).storedValue(), "tok"},
        {KesAuthSecret("tok", "", now.addSecs(-590), 600).storedValue(), ""}, // within the minute's margin
        {KesAuthSecret("", "me", now, 600).storedValue(), ""},
        {"bare-token", "bare-token"}, // stored by hand: no lifetime, never expires
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KesAuthSecret::usableSecretOfStoredValue(c.stored, now), c.usable)
            << c.stored.toStdString();
}

} // namespace
