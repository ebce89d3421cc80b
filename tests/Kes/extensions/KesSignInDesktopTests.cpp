// A sign-in whose secret goes to the session's keyring (the Secret Service), read back as the settings
// read it, and gone again after signing out.

#include "SignInFixture.h"

#include <QCoreApplication>

namespace {

class KesSignInDesktopTest : public signintest::SignInFixture {
protected:
    KesSignInDesktopTest() { m_desktopKeyring = true; }
};

TEST_F(KesSignInDesktopTest, TheKeyringKeepsTheSignedInEnvelope)
{
    const QByteArray script = R"(
        auth: async (info, flow) => {
            const values = await flow('https://service.example/a', {state: 'st-d'}, ['code', 'state']);
            return {secret: 'tok-' + values.code, label: 'me@example.com', expiresIn: 7200};
        })";
    // A callback with a wrong state ends the attempt at once and leaves the keyring without a secret.
    KesResolvedActionItemPtr item = itemWithScript(script);
    ASSERT_TRUE(item);
    begin(item);
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_coordinator->isAuthInProgress(); }));
    // The loopback round trip is the headless tests' (their client is not part of this binary).
    QUrl redirect = m_coordinator->redirectUrlForTarget(*item);
    EXPECT_EQ(m_coordinator->handleCallbackUrl(QUrl(redirect.toString() + "?code=evil&state=st-x"))
                  .value("error")
                  .toString(),
              "Unexpected value for 'state'");
    ASSERT_TRUE(waitForFinalResult());
    EXPECT_EQ(finalReason(), "auth: fail");
    EXPECT_FALSE(item->currentAuthSecret());

    // A new attempt then signs in.
    m_results.clear();
    item = itemWithScript(script);
    ASSERT_TRUE(item);
    begin(item);
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_coordinator->isAuthInProgress(); }));
    redirect = m_coordinator->redirectUrlForTarget(*item);
    EXPECT_TRUE(m_coordinator->handleCallbackUrl(QUrl(redirect.toString() + "?code=k3y&state=st-d"))
                    .value("status")
                    .toBool());
    ASSERT_TRUE(waitForFinalResult());
    ASSERT_EQ(m_results.at(1)->status(), KesExecutionStatusSuccess) << finalReason().toStdString();

    const KesAuthSecretPtr secret = item->currentAuthSecret();
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->secret(), "tok-k3y");
    EXPECT_EQ(secret->label(), "me@example.com");
    EXPECT_TRUE(secret->signedInDate().isValid());
    EXPECT_TRUE(item->isSignedIn());

    bool signedOut = false;
    item->signOutWithCompletion([&] { signedOut = true; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return signedOut; }));
    EXPECT_FALSE(item->currentAuthSecret());
}

} // namespace
