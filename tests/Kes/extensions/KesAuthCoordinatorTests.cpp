/*
 * Drives KesAuthCoordinator through whole sign-ins: a test begins one for a target, delivers a
 * callback address directly or over the local HTTP server, and checks the returned map, the page
 * and what the target was told. The fixture owns the server, the coordinator and a default target,
 * and collects the statuses passed to the completion. A sign-in must be begun before a callback
 * can complete it, and it stays current until it completes, fails, is cancelled or is replaced.
 * The last test checks comparison and page building without a running server.
 */
#include "Kes/extensions/KesAuthCoordinator.h"

#include "Kes/extensions/FakeAuthFlowTarget.h"
#include "Kes/extensions/HttpTestClient.h"
#include "Kes/extensions/KesHttpServer.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "../layout/KesFakeProviders.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs sign-ins of resolved action items; counts cancels.
class ExecutingProvider : public FakeProvider, public KesAuthExecutor {
public:
    using FakeProvider::FakeProvider;
    void doAuthForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &, const QUrl &,
                                     Completion completion) const override
    {
        // Answers at once, as FakeAuthFlowTarget does, so the coordinator is left waiting for a
        // callback when begin() returns.
        completion(KesExecutionResult::callbackFollows());
    }
    void completeAuthWithCallbackDict(const QVariantMap &) const override {}
    // Counted on the provider, because the test reaches the sign-in through a resolved action item
    // that passes the cancel on to it.
    void cancelAuth() const override { ++cancels; }
    void failAuthWithMessage(const QString &) const override {}
    QStringList authExpectedValues() const override { return {}; }
    QVariantMap authSentParameters() const override { return {}; }
    bool isAwaitingCallback() const override { return true; }

    mutable int cancels = 0;
};

// Holds the four placeholders, with different markup around the first ones, so a test can tell
// which text landed in which place. The information part has no markup here because its text
// brings its own.
const QString kTemplate = QStringLiteral("<title>%TITLE%</title><p>%MESSAGE%</p><p>%INSTRUCTION%</p>%INFO%");

class KesAuthCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal check: if the server cannot start, the test ends here instead of failing later
        // on a port that nobody listens on.
        ASSERT_TRUE(m_server->start()) << m_server->lastError().toStdString();
        m_coordinator->registerWithServer();
    }
    void TearDown() override { m_server->stop(); }

    /// Begins a sign-in of the target and answers the results it reported.
    QList<KesExecutionStatus> begin(const KesAuthFlowTargetPtr &target)
    {
        // The list grows over all sign-ins of one test, so tests with several of them look at its
        // last entry.
        m_coordinator->beginAuthForTarget(
            target, [this](const KesExecutionResultPtr &result) { m_results.append(result->status()); });
        return m_results;
    }

    platform::ScopedRecordingSystemLog m_log;
    // Port 0 asks the system for any free port, so tests must read the real one from the server
    // after it has started.
    std::shared_ptr<KesHttpServer> m_server = std::make_shared<KesHttpServer>(0);
    // What the coordinator sees as the server, kept apart from m_server. A test can set it to null
    // to play a missing server while TearDown can still stop the real one.
    std::shared_ptr<KesHttpServer> m_serverSeen = m_server;
    // The lookup reads m_serverSeen each time it is called, so changing that field takes effect on
    // a coordinator that already exists.
    std::shared_ptr<KesAuthCoordinator> m_coordinator =
        std::make_shared<KesAuthCoordinator>([this] { return m_serverSeen; }, kTemplate);
    std::shared_ptr<FakeAuthFlowTarget> m_target = std::make_shared<FakeAuthFlowTarget>();
    QList<KesExecutionStatus> m_results;
};

// The builds are chosen as neighbours on both sides of each change: 3835 and 3836 around the move
// of the identifier from the query into the path, 3941 and 3942 around the move from the program's
// own scheme to the local server.
TEST_F(KesAuthCoordinatorTest, RedirectUrlFollowsTheBuildTheExtensionRequires)
{
    const QString port = QString::number(m_server->port());
    const struct {
        qint64 build;
        QString url;
    } cases[] = {
        {0, "kestrix://callback?kestrix_ext_id=com.example.signin"},
        {3835, "kestrix://callback?kestrix_ext_id=com.example.signin"},
        {3836, "kestrix://callback/com.example.signin/"},
        {3941, "kestrix://callback/com.example.signin/"},
        {3942, "http://localhost:" + port + "/callback/com.example.signin/auth"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.build);
        m_target->m_build = c.build;
        EXPECT_EQ(m_coordinator->redirectUrlForTarget(*m_target).toString(), c.url);
    }
}

// Goes the whole way a real sign-in goes: the address handed to the target is requested over HTTP,
// the values reach the target, and the target's final result reaches the caller.
TEST_F(KesAuthCoordinatorTest, ABrowserRequestOfTheRedirectUrlCompletesTheSignIn)
{
    // The target answers inside the call, so the first status is already there when begin()
    // returns.
    EXPECT_EQ(begin(m_target), QList<KesExecutionStatus>{KesExecutionStatusCallbackFollows});
    ASSERT_EQ(m_target->begun.size(), 1);
    EXPECT_TRUE(m_coordinator->isAuthInProgress());
    EXPECT_TRUE(m_server->handlers().contains(QStringLiteral("callback")));

    kestest::HttpTestClient browser(m_server->port());
    ASSERT_TRUE(browser.connectToServer());
    const QUrl redirect = m_target->begun.first();
    // The escaped ampersand belongs to the value: "abc%26def" must arrive as "abc&def" and not be
    // split into two parameters. The parameter "extra" is not expected by the target, yet it is
    // passed on too.
    const auto response = browser.request(browser.get(redirect.path().toUtf8() + "?code=abc%26def&extra=1"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->header("content-type").startsWith("text/html"));
    EXPECT_TRUE(response->body.contains("<title>Authorized</title>"));
    // The target's name contains angle brackets, which must be escaped before they are put into
    // the page.
    EXPECT_TRUE(response->body.contains("Example &lt;Service&gt;")) << response->body.constData();
    EXPECT_FALSE(response->body.contains("abc")) << "the page shows no callback values";

    ASSERT_EQ(m_target->completions.size(), 1);
    EXPECT_EQ(m_target->completions.first(),
              (QVariantMap{{"code", QStringLiteral("abc&def")}, {"extra", QStringLiteral("1")}}));
    // The coordinator stops waiting as soon as the values are handed over, before the script has
    // reported its final result.
    EXPECT_EQ(m_coordinator->currentTarget(), nullptr);

    // The final result ends the sign-in and is passed on.
    m_target->completion(KesExecutionResult::success());
    EXPECT_EQ(m_results,
              (QList<KesExecutionStatus>{KesExecutionStatusCallbackFollows, KesExecutionStatusSuccess}));
}

// The accepted spellings of a callback address must lead to the same identifier, method and code.
// A form that names no method counts as "auth".
TEST_F(KesAuthCoordinatorTest, ReadsTheSchemeFormsOfTheCallback)
{
    // The packed form carries a whole query string as URL-safe base64 without padding. The state
    // inside it is not compared with anything, because this target has sent none.
    const QByteArray encoded = QByteArray("code=xyz&state=s")
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const struct {
        const char *url;
        QString identifier;
        QString method;
    } cases[] = {
        {"kestrix://callback/com.example.signin?code=xyz", "com.example.signin", "auth"},
        {"kestrix://callback/com.example.signin/?code=xyz", "com.example.signin", "auth"},
        {"kestrix://callback?kestrix_ext_id=com.example.signin&code=xyz", "com.example.signin", "auth"},
        {nullptr, "com.example.signin", "auth"}, // the "ext" and "data" form, filled in below
        {"http://localhost/callback/com.example.signin/auth?code=xyz", "com.example.signin", "auth"},
    };
    for (const auto &c : cases) {
        const QUrl url = c.url ? QUrl(QString::fromUtf8(c.url))
                               : QUrl("kestrix://callback?ext=com.example.signin&data=" + encoded);
        SCOPED_TRACE(url.toString().toStdString());
        // A fresh target for each address, since a completed sign-in cannot take a second
        // callback.
        auto target = std::make_shared<FakeAuthFlowTarget>();
        begin(target);
        const QVariantMap result = m_coordinator->handleCallbackUrl(url);
        EXPECT_EQ(result.value("identifier").toString(), c.identifier);
        EXPECT_EQ(result.value("method").toString(), c.method);
        EXPECT_TRUE(result.value("status").toBool()) << result.value("error").toString().toStdString();
        ASSERT_EQ(target->completions.size(), 1);
        EXPECT_EQ(target->completions.first().value("code").toString(), QStringLiteral("xyz"));
    }

    // Not callbacks: the sign-in continues.
    auto target = std::make_shared<FakeAuthFlowTarget>();
    begin(target);
    for (const char *url :
         {"kestrix://launch/com.example.signin?code=1", "http://localhost/health/x/auth?code=1"}) {
        SCOPED_TRACE(url);
        // The map holds the error alone: an address with the wrong host or the wrong first path
        // part is turned away before an identifier or values are read from it.
        EXPECT_EQ(m_coordinator->handleCallbackUrl(QUrl(url)),
                  (QVariantMap{{"error", QStringLiteral("Not a callback url")}}));
    }
    EXPECT_TRUE(target->completions.isEmpty());
    // An unrelated address must not cost the user the sign-in that is under way.
    EXPECT_EQ(m_coordinator->currentTarget(), target);
}

// A callback with another identifier or method is reported as an error but must leave the waiting
// sign-in alone. Otherwise any page able to open such an address could end it.
TEST_F(KesAuthCoordinatorTest, IgnoresCallbacksThatNameAnotherSignIn)
{
    // Both addresses below also carry a forged state, and one an error from the service. The
    // reported error shows that identifier and method are checked before any of these values
    // count.
    m_target->m_expected = {QStringLiteral("code"), QStringLiteral("state")};
    m_target->m_sent = {{"state", QStringLiteral("s3cr3t-state")}, {"client_id", QStringLiteral("c")}};
    begin(m_target);
    const struct {
        const char *url;
        const char *error;
    } cases[] = {
        {"kestrix://callback/com.other?code=1&state=forged&error=access_denied",
         "Expected identifier 'com.example.signin', but got 'com.other'."},
        {"http://localhost/callback/com.example.signin/token?code=1&state=forged",
         "Expected method 'auth' but got 'token'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const QVariantMap result = m_coordinator->handleCallbackUrl(QUrl(QString::fromUtf8(c.url)));
        EXPECT_FALSE(result.value("status").toBool());
        EXPECT_EQ(result.value("error").toString(), QString::fromUtf8(c.error));
        // The answer also says what was expected, which helps an extension's writer find the
        // mismatch.
        EXPECT_EQ(result.value("expect_identifier").toString(), QStringLiteral("com.example.signin"));
        EXPECT_EQ(result.value("expect_method").toString(), QStringLiteral("auth"));
        EXPECT_EQ(result.value("expect_values").toStringList(), m_target->m_expected);
        // Not this sign-in's: it keeps waiting for its own callback.
        EXPECT_TRUE(m_target->completions.isEmpty());
        EXPECT_TRUE(m_target->failures.isEmpty());
        EXPECT_EQ(m_coordinator->currentTarget(), m_target);
    }

    // The failure page over the route shows the reason, escaped, and none of the values.
    kestest::HttpTestClient browser(m_server->port());
    ASSERT_TRUE(browser.connectToServer());
    // The identifier in the path decodes to "<b>other", so the error text now contains markup that
    // has to be escaped on the page. The code and the state are there to prove that values are
    // left out.
    const auto response =
        browser.request(browser.get("/callback/%3Cb%3Eother/auth?code=leaked-code&state=%22forged%22"));
    ASSERT_TRUE(response);
    // The page reports the failure in its text; the HTTP status stays 200.
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->body.contains("<title>Not Authorized</title>"));
    EXPECT_TRUE(response->body.contains("Technical information:\n<pre>\n"));
    EXPECT_TRUE(response->body.contains("&lt;b&gt;other")) << response->body.constData();
    EXPECT_FALSE(response->body.contains("<b>"));
    EXPECT_FALSE(response->body.contains("leaked-code"));
    EXPECT_FALSE(response->body.contains("forged"));
    // The state that was sent is as private as the one received, so the page must not reveal the
    // expected value either.
    EXPECT_FALSE(response->body.contains("s3cr3t"));
    EXPECT_TRUE(m_target->completions.isEmpty());
    EXPECT_TRUE(m_target->failures.isEmpty());

    // The right one still completes it.
    const QVariantMap good = m_coordinator->handleCallbackUrl(
        QUrl("kestrix://callback/com.example.signin?code=1&state=s3cr3t-state"));
    EXPECT_TRUE(good.value("status").toBool());
    // Exactly one completion: none of the refused callbacks above reached the target.
    EXPECT_EQ(m_target->completions.size(), 1);
}

// Here identifier and method are right but the values are not, so the callback belongs to this
// sign-in and ends it. Each row gives the expected names, the query, the error in the returned map
// and the message the target receives.
TEST_F(KesAuthCoordinatorTest, ACallbackOfTheSignInThatFailsTheChecksEndsItWithTheReason)
{
    const struct {
        QStringList expected;
        const char *url;
        const char *error;
        const char *failure;
    } cases[] = {
        // flow(url, {state, nonce}, ['code', 'state']) and flow(url, {state, nonce}, ['code']) alike.
        {{"code", "state"},
         "?code=1",
         "Expected a value for 'state'",
         "Sign-in failed: the callback has no state"},
        {{"code"},
         "?code=1&state=",
         "Expected a value for 'state'",
         "Sign-in failed: the callback has no state"},
        {{"code"},
         "?code=1&state=s3cr3t-statf",
         "Unexpected value for 'state'",
         "Sign-in failed: the callback's state does not match"},
        {{"code", "state"},
         "?code=1&state=s3cr3t-state-longer",
         "Unexpected value for 'state'",
         "Sign-in failed: the callback's state does not match"},
        {{"code"},
         "?code=1&state=s3cr3t-state&nonce=other",
         "Unexpected value for 'nonce'",
         "Sign-in failed: the callback's nonce does not match"},
        {{"code"},
         "?error=access_denied&state=s3cr3t-state",
         "The service answered 'access_denied'",
         "Sign-in failed: access_denied"},
        // The service's word counts only with the state it was sent.
        {{"code"},
         "?error=access_denied&state=forged",
         "Unexpected value for 'state'",
         "Sign-in failed: the callback's state does not match"},
        {{"code", "state"},
         "?state=s3cr3t-state",
         "Expected a value for 'code'",
         "Sign-in failed: the callback has no code"},
        {{"code"},
         "?code=&state=s3cr3t-state",
         "Expected a value for 'code'",
         "Sign-in failed: the callback has no code"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const auto target = std::make_shared<FakeAuthFlowTarget>();
        target->m_expected = c.expected;
        // The client_id is sent as well, yet no row is faulted for lacking it: of the parameters
        // sent, the rows show state and nonce being compared.
        target->m_sent = {{"state", QStringLiteral("s3cr3t-state")},
                          {"nonce", QStringLiteral("n0nce")},
                          {"client_id", QStringLiteral("c")}};
        begin(target);
        const QVariantMap result = m_coordinator->handleCallbackUrl(
            QUrl(QStringLiteral("kestrix://callback/com.example.signin") + QString::fromUtf8(c.url)));
        EXPECT_FALSE(result.value("status").toBool());
        // The rows also pin the order of the checks: with "error=access_denied&state=forged" the
        // state is reported and not the service's error.
        EXPECT_EQ(result.value("error").toString(), QString::fromUtf8(c.error));
        // Ended at once with the reason, its values unused, and no longer waited for.
        EXPECT_EQ(target->failures, QStringList{QString::fromUtf8(c.failure)});
        EXPECT_TRUE(target->completions.isEmpty());
        // Failing and cancelling are separate endings, and the target must be told of just one of
        // them.
        EXPECT_EQ(target->cancels, 0);
        EXPECT_EQ(m_coordinator->currentTarget(), nullptr);
        EXPECT_FALSE(m_coordinator->isAuthInProgress());
        // A later callback, even the right one, finds nothing to complete.
        EXPECT_EQ(
            m_coordinator
                ->handleCallbackUrl(QUrl("kestrix://callback/com.example.signin?code=1&state=s3cr3t-state"))
                .value("error")
                .toString(),
            QStringLiteral("No auth in progress"));
        // The correct state no longer helps, because the first callback already used up the
        // sign-in.
        EXPECT_TRUE(target->completions.isEmpty());
    }

    // The browser is told, with the service's error but without the code or the state.
    m_target->m_sent = {{"state", QStringLiteral("s3cr3t-state")}};
    // The fixture's own target was not used by the rows above, so its list of failures starts
    // empty.
    begin(m_target);
    kestest::HttpTestClient browser(m_server->port());
    ASSERT_TRUE(browser.connectToServer());
    const auto response = browser.request(
        browser.get("/callback/com.example.signin/auth?error=access_denied&state=s3cr3t-state&code=leaked"));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->body.contains("<title>Not Authorized</title>"));
    // The service's word is shown because the state matched; its quotation marks arrive escaped as
    // character references.
    EXPECT_TRUE(response->body.contains("The service answered &#39;access_denied&#39;"))
        << response->body.constData();
    EXPECT_FALSE(response->body.contains("leaked"));
    EXPECT_FALSE(response->body.contains("s3cr3t"));
    // The target gets a shorter message than the page, and gets it through the HTTP route just as
    // through a direct call.
    EXPECT_EQ(m_target->failures, QStringList{"Sign-in failed: access_denied"});
}

// The script's list of expected names does not decide whether the state is checked. A nonce that
// is absent is accepted, as here, while one that comes back with another value ends the sign-in.
TEST_F(KesAuthCoordinatorTest, TheStateAndNonceSentAreComparedWhateverTheScriptExpects)
{
    // flow(url, {state, nonce}, ['code']): only the code is listed, yet what was sent must come back.
    m_target->m_expected = {QStringLiteral("code")};
    m_target->m_sent = {{"state", QStringLiteral("s3cr3t-state")},
                        {"nonce", QStringLiteral("n0nce")},
                        {"client_id", QStringLiteral("c")}};
    begin(m_target);
    // The state that was sent completes it; the nonce usually comes back inside a token, not here.
    const QVariantMap good = m_coordinator->handleCallbackUrl(
        QUrl("kestrix://callback/com.example.signin?code=1&state=s3cr3t-state"));
    // The error text is printed on failure, so a refused callback explains itself in the test's
    // output.
    EXPECT_TRUE(good.value("status").toBool()) << good.value("error").toString().toStdString();
    EXPECT_EQ(m_target->completions.size(), 1);
    EXPECT_TRUE(m_target->failures.isEmpty());
}

TEST_F(KesAuthCoordinatorTest, AnAttemptNobodyFinishesIsCancelled)
{
    // Set before the sign-in begins, and short, so the test does not have to sit through the
    // normal waiting time.
    m_coordinator->setAttemptTimeoutMs(50);
    begin(m_target);
    ASSERT_EQ(m_coordinator->currentTarget(), m_target);
    // The time-out needs a running event loop, so the test pumps the loop instead of sleeping.
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_target->cancels > 0; }));
    EXPECT_EQ(m_target->cancels, 1);
    EXPECT_EQ(m_coordinator->currentTarget(), nullptr);
    // Running out of time is a cancel and not a completion, so the target receives no values.
    EXPECT_TRUE(m_target->completions.isEmpty());

    // One that is finished in time is not touched afterwards.
    auto second = std::make_shared<FakeAuthFlowTarget>();
    second->m_expected = {QStringLiteral("code")};
    begin(second);
    EXPECT_TRUE(m_coordinator->handleCallbackUrl(QUrl("kestrix://callback/com.example.signin?code=1"))
                    .value("status")
                    .toBool());
    // Three times the 50 ms limit, and with the loop running, so a timer left over from the
    // finished sign-in would have fired by now.
    kestest::pumpFor(150); // past its time-out
    EXPECT_EQ(second->cancels, 0);
    EXPECT_EQ(second->completions.size(), 1);
}

// Covers a callback with no sign-in, a target that does not wait yet, and a sign-in begun with the
// server stopped or missing.
TEST_F(KesAuthCoordinatorTest, WithoutASignInOrAServer)
{
    const QVariantMap idle =
        m_coordinator->handleCallbackUrl(QUrl("kestrix://callback/com.example.signin?code=1"));
    // Unlike an address that is no callback, this one is still taken apart: identifier, method and
    // values are returned beside the error.
    EXPECT_EQ(idle, (QVariantMap{{"error", QStringLiteral("No auth in progress")},
                                 {"identifier", QStringLiteral("com.example.signin")},
                                 {"method", QStringLiteral("auth")},
                                 {"values", QVariantMap{{"code", QStringLiteral("1")}}},
                                 {"status", false}}));

    // A sign-in whose script does not wait yet takes no callback and goes on.
    m_target->m_awaiting = false;
    // The sign-in becomes current although its target is not awaiting a callback; the two states
    // are separate.
    begin(m_target);
    EXPECT_EQ(m_coordinator->handleCallbackUrl(QUrl("kestrix://callback/com.example.signin?code=1"))
                  .value("error")
                  .toString(),
              QStringLiteral("No auth in progress"));
    EXPECT_TRUE(m_target->completions.isEmpty());
    // The same error as with no sign-in at all, but the target stays current and could take a
    // later callback.
    EXPECT_EQ(m_coordinator->currentTarget(), m_target);
    m_target->m_awaiting = true;

    auto second = std::make_shared<FakeAuthFlowTarget>();
    m_server->stop();
    m_coordinator->beginAuthForTarget(second, [this](const KesExecutionResultPtr &result) {
        m_results.append(result->status());
        // This check runs only if the completion is called; the status looked at below proves that
        // it was.
        EXPECT_EQ(result->failureReason(), QStringLiteral("No HTTP server"));
    });
    EXPECT_EQ(m_results.last(), KesExecutionStatusError);
    // The server is checked before the target is told anything, so a script is never started with
    // an address that could not answer.
    EXPECT_TRUE(second->begun.isEmpty());
    EXPECT_EQ(m_coordinator->currentTarget(), m_target) << "the current target stays as it was";
    // No server at all must be handled like a stopped one.
    m_serverSeen = nullptr;
    m_coordinator->beginAuthForTarget(
        second, [this](const KesExecutionResultPtr &result) { m_results.append(result->status()); });
    EXPECT_EQ(m_results.last(), KesExecutionStatusError);
    EXPECT_EQ(m_coordinator->currentTarget(), m_target);
}

// Cancelling by layout item must hit the sign-in of that item alone, and a newer sign-in must not
// be disturbed by what the older one still reports.
TEST_F(KesAuthCoordinatorTest, CancelsTheSignInAndOneThatIsReplaced)
{
    // A resolved action item is cancelled when its layout item goes; another kind of target never is.
    const auto provider = std::make_shared<ExecutingProvider>("com.example.signin", "Example");
    // The item gets the identifier "item-1", which differs from its provider's identifier, so the
    // test shows which of the two the cancel is matched against.
    const auto item =
        std::make_shared<KesResolvedActionItem>("item-1", provider->identifier(), provider, nullptr,
                                                "Example", nullptr, QString(), QString(), QString(), 1, true);
    begin(item);
    m_coordinator->cancelAuthForLayoutItemIdentifiers({QStringLiteral("other-item")});
    // An identifier of some other item leaves the sign-in waiting.
    EXPECT_EQ(provider->cancels, 0);
    m_coordinator->cancelAuthForLayoutItemIdentifiers({QStringLiteral("item-1")});
    EXPECT_EQ(provider->cancels, 1);
    EXPECT_EQ(m_coordinator->currentTarget(), nullptr);
    begin(m_target);
    // The current target is now a FakeAuthFlowTarget, which is no layout item, so a list of item
    // identifiers must not touch it.
    m_coordinator->cancelAuthForLayoutItemIdentifiers({QStringLiteral("item-1"), QString()});
    EXPECT_EQ(m_target->cancels, 0);
    // The call without identifiers cancels whatever is current, whatever its kind.
    m_coordinator->cancelAuth();
    EXPECT_EQ(m_target->cancels, 1);

    // A new sign-in while one waits: the earlier one is cancelled, so its script run still ends.
    auto first = std::make_shared<FakeAuthFlowTarget>();
    auto second = std::make_shared<FakeAuthFlowTarget>();
    begin(first);
    begin(second);
    // The replaced target is cancelled inside the second begin, without the event loop having to
    // run.
    EXPECT_EQ(first->cancels, 1);
    EXPECT_EQ(m_coordinator->currentTarget(), second);
    // The earlier run's final result does not clear the newer sign-in.
    first->completion(KesExecutionResult::generalFailureWithReason(QStringLiteral("auth: fail")));
    // The older completion may still arrive after the replacement; it must end only the sign-in it
    // was made for.
    EXPECT_EQ(m_coordinator->currentTarget(), second);
    m_coordinator->cancelAuth();
    EXPECT_EQ(second->cancels, 1);
    // After the last cancel nothing is left in progress, so a following sign-in would start with
    // nothing to replace.
    EXPECT_FALSE(m_coordinator->isAuthInProgress());
}

// Checks the answers of the comparison, not its timing, and then builds pages from small templates
// whose result can be compared as a whole.
TEST(KesAuthCoordinatorStatic, ComparesInConstantTimeAndFillsThePageOnce)
{
    EXPECT_TRUE(KesAuthCoordinator::constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_TRUE(KesAuthCoordinator::constantTimeEquals(QString(), QStringLiteral("")));
    // The unequal pairs differ in the last character, in length, and in an accent, so comparing a
    // common prefix or plain letters only would be caught.
    EXPECT_FALSE(KesAuthCoordinator::constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abd")));
    EXPECT_FALSE(KesAuthCoordinator::constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abcd")));
    EXPECT_FALSE(KesAuthCoordinator::constantTimeEquals(QStringLiteral("é"), QStringLiteral("e")));

    // A name that holds a placeholder is not filled in again.
    KesAuthCoordinator coordinator({}, QStringLiteral("[%MESSAGE%][%INFO%]"));
    // The name brings its own "%INFO%", which must stay as text, while the template's real one
    // becomes empty for a success. Filling the placeholders one after another over the whole page
    // would replace both.
    const QString page =
        coordinator.responsePageForResult({{"status", true}, {"name", QStringLiteral("%INFO% & \"x\"")}});
    EXPECT_EQ(page, QStringLiteral("[✅ Kestrix Extension \"%INFO% &amp; &quot;x&quot;\" authorized.][]"));

    // The program's own template carries every placeholder.
    const QString bundled = KesAuthCoordinator::bundledResponseTemplate();
    for (const char *placeholder : {"%TITLE%", "%MESSAGE%", "%INSTRUCTION%", "%INFO%"})
        EXPECT_TRUE(bundled.contains(QLatin1String(placeholder))) << placeholder;

    // Without a template the page has no body.
    KesAuthCoordinator bare({}, QString());
    // There is neither a server nor a sign-in here, yet the request is still answered, with status
    // 200 and without a body.
    const auto answer = bare.handleHttpRequestUrl(QUrl("http://localhost/callback/x/auth"), "GET", {}, {});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->contains("body"));
    EXPECT_EQ(answer->value("status").toInt(), 200);
}

} // namespace
