// A sign-in from end to end inside the program: an extension's `auth` calls `flow`, the page opens in
// the (fake) browser, a browser requests the redirect URL over loopback, the coordinator checks the
// callback, the promise settles and the secret lands in the keychain (in memory) as an envelope.

#include "SignInFixture.h"

#include "XVKit/XVExtensions.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using KesExtensionSignInTest = signintest::SignInFixture;

// The callback for another extension is sent before the right one, in the same run, so the test
// shows both that it is turned away and that the waiting flow can still be completed afterwards.
TEST_F(KesExtensionSignInTest, AFullSignInStoresTheEnvelopeAndSurvivesACallbackForAnotherExtension)
{
    // Two values are not strings on purpose: the parameter n is 5 and the last expected value is
    // 7. The checks below find neither, since the page's query has no n and the item expects just
    // code and state. The state is put together inside the script, so st-r4nd0m in the page's
    // query comes from running it.
    const KesResolvedActionItemPtr item = itemWithScript(R"(
        auth: async (info, flow) => {
            const values = await flow('https://service.example/authorize',
                                      {client_id: 'cid', state: 'st-' + 'r4nd0m', redirect_uri: info.redirect,
                                       n: 5},
                                      ['code', 'state', 7]);
            return {secret: 'tok-' + values.code, expiresIn: 3600,
                    label: [info.name, info.identifier, info.username, info.password].join('|')};
        })");
    ASSERT_TRUE(item);
    begin(item);
    // The first result only says that a callback will follow. The outcome comes as a second
    // result, which is why it is read at index 1 here and in the tests below.
    ASSERT_EQ(m_results.size(), 1);
    EXPECT_EQ(m_results.first()->status(), KesExecutionStatusCallbackFollows);

    // The service's page, with the string parameters only, in the browser.
    const QUrl page = openedPage();
    const QVariantMap query = XVExtensions::queryDictionary(page);
    EXPECT_EQ(page.host(), "service.example");
    EXPECT_EQ(query.value("state").toString(), "st-r4nd0m");
    // The script passes info.redirect on unchanged, so this compares the URL given to the script
    // with the one the coordinator works out for the item. If they differed, the browser would be
    // sent back to an address the coordinator does not expect.
    EXPECT_EQ(query.value("redirect_uri").toString(), m_coordinator->redirectUrlForTarget(*item).toString());
    EXPECT_FALSE(query.contains("n")) << "a number is left out";
    // Polled rather than checked at once, because an opened page alone does not show that the
    // coordinator is already waiting for the callback.
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_coordinator->isAuthInProgress(); }));
    EXPECT_EQ(item->authExpectedValues(), (QStringList{"code", "state"}));

    // A callback that names another extension is not this sign-in's: ignored, the flow keeps waiting.
    const QByteArray forged = callBack("/callback/com.example.other/auth", "code=evil&state=st-r4nd0m");
    // This request carries the right state, so the extension identifier in the path is all that
    // tells it apart from the real one. The answer must not repeat the code it was sent either.
    EXPECT_TRUE(forged.contains("<title>Not Authorized</title>")) << forged.constData();
    EXPECT_FALSE(forged.contains("evil"));
    EXPECT_TRUE(m_coordinator->isAuthInProgress());
    // Still the one early result: the foreign callback has neither failed nor finished the
    // attempt.
    EXPECT_EQ(m_results.size(), 1);

    const QByteArray page2 = callBack(item, "code=c0de&state=st-r4nd0m");
    EXPECT_TRUE(page2.contains("<title>Authorized</title>")) << page2.constData();
    ASSERT_TRUE(waitForFinalResult());
    EXPECT_EQ(m_results.at(1)->status(), KesExecutionStatusSuccess) << finalReason().toStdString();
    EXPECT_EQ(m_coordinator->currentTarget(), nullptr);
    // The label checked below contains typed-pw, so the script could still read the password while
    // it ran, and the clearing takes effect by the time of the final result.
    EXPECT_EQ(item->ephemeralAuthPassword(), "") << "the typed password is cleared";

    // The keychain holds the envelope.
    const QJsonObject envelope = QJsonDocument::fromJson(storedSecret().toUtf8()).object();
    EXPECT_EQ(envelope.value("kestrix_envelope"), QJsonValue(true));
    // The script returns 'tok-' + values.code, so with code=c0de in the callback the stored secret
    // shows that the value went from the query through the promise into the script and on to the
    // keychain.
    EXPECT_EQ(envelope.value("secret").toString(), "tok-c0de");
    EXPECT_EQ(envelope.value("expires_in").toDouble(), 3600);
    // The script joins name, identifier, username and password with a bar, so this one comparison
    // covers four fields of info and their order.
    EXPECT_EQ(envelope.value("label").toString(), "Sign Name|com.example.signin|me@example.com|typed-pw");
    const QDateTime signedIn = QDateTime::fromString(envelope.value("signed_in_at").toString(), Qt::ISODate);
    EXPECT_LE(qAbs(signedIn.secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_TRUE(item->isSignedIn());
    EXPECT_FALSE(item->isAwaitingCallback());
}

// The program has to add a state by itself when the script gives none, and has to demand it back
// although the script lists only code among the values it expects.
TEST_F(KesExtensionSignInTest, AFlowWithoutAStateGetsOneAForgedCallbackCannotGive)
{
    // The script sends no state and expects only the code.
    const QByteArray script = R"(
        auth: async (info, flow) => {
            const values = await flow('https://service.example/authorize',
                                      {client_id: 'cid', redirect_uri: info.redirect}, ['code']);
            return {secret: 'tok-' + values.code};
        })";
    // Someone who knows the redirect URL but not the program's state completes nothing: the attempt
    // ends, and no code of theirs is stored.
    for (const QByteArray query :
         {QByteArray("code=evil"), QByteArray("code=evil&state="), QByteArray("code=evil&state=cut")}) {
        // The queries cover a state that is missing, empty and wrong. Each gets an item of its own
        // and a cleared result list, so the outcome is again the second result.
        SCOPED_TRACE(query.constData());
        m_results.clear();
        const KesResolvedActionItemPtr item = itemWithScript(script);
        ASSERT_TRUE(item);
        begin(item);
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_coordinator->isAuthInProgress(); }));
        const QByteArray forged = callBack(item, query);
        // Here the path names the right extension, so unlike a callback for another one this
        // request does end the attempt, as the final result below shows.
        EXPECT_TRUE(forged.contains("<title>Not Authorized</title>")) << forged.constData();
        ASSERT_TRUE(waitForFinalResult());
        // The script does not catch the rejection, so its promise fails and the result carries
        // this general reason, not the message the flow was rejected with.
        EXPECT_EQ(finalReason(), "auth: fail");
        EXPECT_TRUE(storedSecret().isEmpty());
    }

    m_results.clear();
    const KesResolvedActionItemPtr item = itemWithScript(script);
    ASSERT_TRUE(item);
    begin(item);
    // The three attempts above opened a page each, so this sign-in's page is the fourth. The state
    // is read from its query, the place where the service would find it too.
    const QString state = XVExtensions::queryDictionary(openedPage(4)).value("state").toString();
    EXPECT_EQ(state.size(), 32) << state.toStdString();
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_coordinator->isAuthInProgress(); }));
    // The state goes back exactly as it was read from the page. Together with the cases above this
    // shows that the state alone decides between the two outcomes.
    const QByteArray page = callBack(item, "code=c0de&state=" + state.toLatin1());
    EXPECT_TRUE(page.contains("<title>Authorized</title>")) << page.constData();
    ASSERT_TRUE(waitForFinalResult());
    EXPECT_EQ(m_results.at(1)->status(), KesExecutionStatusSuccess) << finalReason().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(storedSecret().toUtf8()).object().value("secret").toString(),
              "tok-c0de");
}

// The callback's reason has to reach the script as the message of the rejected promise, and a
// failed flow must leave nothing behind that hinders the next one.
TEST_F(KesExtensionSignInTest, AFailedCallbackRejectsTheFlowWithItsReasonAndANewFlowWorks)
{
    // The script turns a rejection into its secret, so that what it saw is what gets stored.
    const QByteArray script = R"(
        auth: async (info, flow) => {
            try {
                const values = await flow('https://service.example/authorize', {state: 'st-1'}, ['code']);
                return 'tok-' + values.code;
            } catch (e) {
                return 'rejected: ' + e.message;
            }
        })";
    // The first row has a code but the wrong state, the second the right state but an error from
    // the service, and the third is in order. The three secrets differ, so one left over from an
    // earlier row could not pass for the expected one.
    const struct {
        const char *query;
        const char *secret;
    } cases[] = {
        {"code=evil&state=st-guess", "rejected: Sign-in failed: the callback's state does not match"},
        {"error=access_denied&state=st-1", "rejected: Sign-in failed: access_denied"},
        {"code=c0de&state=st-1", "tok-c0de"},
    };
    // The rows share the coordinator, so the good one at the end runs after two flows that failed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        m_results.clear();
        const KesResolvedActionItemPtr item = itemWithScript(script);
        ASSERT_TRUE(item);
        begin(item);
        ASSERT_TRUE(kestest::pumpUntil([&] { return m_coordinator->isAuthInProgress(); }));
        callBack(item, c.query);
        // At once, not after a time-out: the fixture's coordinator has the ten-minute one.
        ASSERT_TRUE(waitForFinalResult());
        // Success in the rejected rows too: the script catches the error and returns a text, and a
        // returned text counts as a secret whatever it says.
        ASSERT_EQ(m_results.at(1)->status(), KesExecutionStatusSuccess) << finalReason().toStdString();
        const KesAuthSecretPtr secret = KesAuthSecret::secretFromStoredValue(storedSecret());
        ASSERT_TRUE(secret);
        EXPECT_EQ(secret->secret(), c.secret);
        // Both the item and the coordinator must have let go of the sign-in after a rejection as
        // well as after a success, or the next row would begin with an old one still pending.
        EXPECT_FALSE(item->isAwaitingCallback());
        EXPECT_EQ(m_coordinator->currentTarget(), nullptr);
    }
}

// One run has room for one waiting flow, so a second call to flow has to settle the first promise
// instead of leaving it open. The script awaits both, so it would never finish if the first stayed
// pending.
TEST_F(KesExtensionSignInTest, ASecondFlowCallRejectsTheFirstPromise)
{
    // The first promise gets its handlers at once, which turns a rejection into plain text that
    // can be joined later. The calls also show that the parameters and the expected values may be
    // left out.
    const KesResolvedActionItemPtr item = itemWithScript(R"(
        auth: async (info, flow) => {
            const first = flow('https://service.example/one').then(() => 'resolved', (e) => e.message);
            const second = flow('https://service.example/two', {}, ['code']);
            return (await first) + ':' + (await second).code;
        })");
    ASSERT_TRUE(item);
    begin(item);
    // Both calls open their page, and the second page belongs to the flow that is still waiting.
    EXPECT_EQ(openedPage(2).path(), "/two");
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_coordinator->isAuthInProgress(); }));
    // The second flow's own state, which the program gave it.
    callBack(item, "code=z&state=" +
                       XVExtensions::queryDictionary(openedPage(2)).value("state").toString().toLatin1());
    ASSERT_TRUE(waitForFinalResult());
    ASSERT_EQ(m_results.at(1)->status(), KesExecutionStatusSuccess) << finalReason().toStdString();
    // The first half is the message of the replaced flow's rejection, Cancelled, and the second is
    // the code from the callback, z, which gives Cancelled:z.
    EXPECT_EQ(KesAuthSecret::secretFromStoredValue(storedSecret())->secret(), "Cancelled:z");
}

// Cancelling goes through the script: the waiting promise is rejected, the script ends with an
// error of its own, and only then does the run give its final result.
TEST_F(KesExtensionSignInTest, CancellingRejectsTheWaitingPromise)
{
    // The script throws a new error from its catch block. Its text, beginning with 'ended: ', does
    // not show up in the result, where the reason is just the general one.
    const KesResolvedActionItemPtr item = itemWithScript(R"(
        auth: async (info, flow) => {
            try { await flow('https://service.example/a'); } catch (e) { throw new Error('ended: ' + e.message); }
        })");
    ASSERT_TRUE(item);
    begin(item);
    // Cancelling before the coordinator waits for a callback would not test the rejection of a
    // waiting promise.
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_coordinator->isAuthInProgress(); }));
    m_coordinator->cancelAuth();
    ASSERT_TRUE(waitForFinalResult());
    EXPECT_EQ(finalReason(), "auth: fail");
    // The typed password is cleared after a cancelled sign-in just as after a completed one.
    EXPECT_EQ(item->ephemeralAuthPassword(), "");
    EXPECT_FALSE(item->isAwaitingCallback());
    EXPECT_TRUE(storedSecret().isEmpty());
}

// A bad address has to make flow throw at the call itself. The script does not await flow, so its
// catch block sees only such errors; a promise rejected later would be recorded as 'no error'.
TEST_F(KesExtensionSignInTest, FlowRefusesWhatIsNoWebPage)
{
    // This auth is an ordinary function that returns a string, so the messages come back as the
    // secret and can be compared in one piece.
    const KesResolvedActionItemPtr item = itemWithScript(R"(
        auth: (info, flow) => {
            const messages = [];
            for (const url of [5, 'not a url', 'file:///etc/passwd', 'kestrix://install-zip?data=x']) {
                try { flow(url); messages.push('no error'); } catch (e) { messages.push(e.message); }
            }
            return messages.join('\n');
        })");
    ASSERT_TRUE(item);
    begin(item);
    // There is no wait for a sign-in in progress here, because none of the four calls gets as far
    // as starting one.
    ASSERT_TRUE(waitForFinalResult());
    ASSERT_EQ(m_results.at(1)->status(), KesExecutionStatusSuccess) << finalReason().toStdString();
    // One message for each input, in order: the number 5 is no string, 'not a url' cannot be used
    // as a URL, and the last two are URLs whose scheme is neither http nor https.
    EXPECT_EQ(KesAuthSecret::secretFromStoredValue(storedSecret())->secret(),
              "flow: Expected URL string argument\nflow: Bad url or params\n"
              "flow: Expected an http or https URL\nflow: Expected an http or https URL");
    // Both of the workspace's records are checked, so a refused address was not opened by either
    // way.
    EXPECT_TRUE(m_workspace->openedWithApplication().isEmpty());
    EXPECT_TRUE(m_workspace->openedUrls().isEmpty());
}

// These scripts never call flow, so the result depends only on what auth returns or throws, and
// after that on whether the secret can be stored.
TEST_F(KesExtensionSignInTest, WhatTheRunLeavesDecidesTheResult)
{
    // A row with a null secret expects nothing to be stored. An object without a secret and a
    // thrown error both end in an error, but with different reasons.
    const struct {
        const char *script;
        KesExecutionStatus status;
        const char *reason;
        const char *secret;
    } cases[] = {
        {"auth: () => 'plain-secret'", KesExecutionStatusSuccess, "", "plain-secret"},
        {"auth: () => ({label: 'x'})", KesExecutionStatusError, "auth: fail or no secret", nullptr},
        {"auth: () => { throw new Error('nope'); }", KesExecutionStatusError, "auth: fail", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        m_results.clear();
        const KesResolvedActionItemPtr item = itemWithScript(c.script);
        ASSERT_TRUE(item);
        begin(item);
        ASSERT_TRUE(waitForFinalResult());
        EXPECT_EQ(m_results.at(1)->status(), c.status);
        EXPECT_EQ(finalReason(), QString::fromUtf8(c.reason));
        EXPECT_EQ(item->ephemeralAuthPassword(), "");
        // The failing rows do not look at the keychain, where the first row's secret may still
        // lie.
        if (c.secret) {
            const KesAuthSecretPtr secret = KesAuthSecret::secretFromStoredValue(storedSecret());
            ASSERT_TRUE(secret);
            EXPECT_EQ(secret->secret(), c.secret);
            // A script that returns a bare string has given neither a label nor a lifetime, so
            // both must read back as unset, not as an empty or zero value made up on the way.
            EXPECT_TRUE(secret->label().isNull());
            EXPECT_TRUE(secret->signedInDate().isValid()) << "a sign-in always stores an envelope";
            EXPECT_FALSE(secret->expiresInSeconds());
        }
    }

    // A keychain that refuses the write.
    m_results.clear();
    // The script itself succeeds here, so the reason checked below can only come from the storing
    // step.
    m_keychain->setWriteFailure(platform::Keychain::Status::Failed);
    const KesResolvedActionItemPtr refused = itemWithScript("auth: () => 'another'");
    ASSERT_TRUE(refused);
    begin(refused);
    ASSERT_TRUE(waitForFinalResult());
    EXPECT_EQ(finalReason(), "auth: failed to save authsecret");
    // Lifted again so that the refusal does not outlast its own case.
    m_keychain->setWriteFailure(std::nullopt);

    // Without an exported `auth`: unknown at once, and no page opens.
    m_results.clear();
    // The script exports something, just not auth, so the package loads and it is the sign-in that
    // has nothing to run.
    const KesResolvedActionItemPtr none = itemWithScript("other: 1");
    ASSERT_TRUE(none);
    begin(none);
    // A single result and no early one that promises a callback, which is why the status is read
    // from the first entry and not from index 1.
    ASSERT_EQ(m_results.size(), 1);
    EXPECT_EQ(m_results.first()->status(), KesExecutionStatusUnknown);
    EXPECT_TRUE(m_workspace->openedWithApplication().isEmpty());
}

} // namespace
