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
    const KesResolvedActionItemPtr item = itemWithScript(R"(
        auth: async (info, flow) => {
            const values = await flow('https://service.example/a', {state: 'st-d'}, ['code', 'state']);
            return {secret: 'tok-' + values.code, label: 'me@example.com', expiresIn: 7200};
        })");
    ASSERT_TRUE(item);
    begin(item);
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_coordinator->isAuthInProgress(); }));
    // The loopback round trip is the headless tests' (their client is not part of this binary).
    const QUrl redirect = m_coordinator->redirectUrlForTarget(*item);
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
