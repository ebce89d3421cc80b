/*
 * Plays the updater's side against a real updates controller and checks how it answers. Control
 * runs both ways: a test reports finds, progress and errors through the fake updater, its driver
 * or the controller's own delegate methods, and the requests the controller makes land in the
 * fake's list of calls. The status links the two, since titles, descriptions and the effect of
 * performInstall() follow from it. Defaults and fake settings that shape the start must be in
 * place before make(). Clock, build number and version come from the environment, so results do
 * not depend on the machine.
 */
#include "Kes/updates/KesUpdatesController.h"

#include "KesFakeUpdater.h"
#include "Platform/notification/NotificationCenter.h"
#include "TestSupport.h"
#include "XVKit/XVDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Stands for the present in the controller, so a recorded check date can be compared for equality
// and ages can be set up by subtraction.
const QDateTime kNow = QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC);
constexpr qint64 kBuild = 1234;

// A feed item whose version is the build number as text and whose display string is the version
// users read. The effective date travels in the properties under its feed name. The last two
// arguments make an item that only informs and points to a page.
KesAppcastItemPtr item(const QString &version, const QString &display, bool informational = false,
                       const QUrl &infoUrl = {})
{
    auto result = std::make_shared<KesAppcastItem>();
    result->versionString = version;
    result->displayVersionString = display;
    result->itemDescription = QStringLiteral("<p>Notes</p>");
    result->propertiesDictionary.insert(QStringLiteral("hv:effectiveDate"),
                                        QStringLiteral("2024-03-05T00:00:00Z"));
    result->informationOnlyUpdate = informational;
    result->infoUrl = infoUrl;
    return result;
}

class KesUpdatesControllerTest : public ::testing::Test {
protected:
    // The stored check, found version, shown version and override each change how a controller
    // behaves, so every test begins without them.
    void SetUp() override
    {
        for (const QString &key :
             {KesUpdatesController::LastUpdateInfoDateKey, KesUpdatesController::LastUpdateFoundVersionKey,
              KesUpdatesController::LastUpdateShownVersionKey, KesUpdatesController::AppcastOverrideURLKey,
              KesUpdatesController::BetaUpdatesKey, KesUpdatesController::DidRestartToUpdateKey})
            XVDefaults::defaults().removeObjectForKey(key);
    }

    // Builds a controller around whatever the updater member holds when the environment asks for
    // it. A test may therefore put in a new fake first, as the loops below do.
    std::shared_ptr<KesUpdatesController> make()
    {
        KesUpdatesController::Environment environment;
        environment.makeUpdater = [this] {
            return updater;
        };
        environment.now = [] {
            return kNow;
        };
        // Collects addresses in place of opening them, so a test can tell which ones would have
        // been opened.
        environment.openUrl = [this](const QUrl &url) {
            opened << url;
        };
        environment.buildNumber = [] {
            return kBuild;
        };
        environment.shortVersion = [] {
            return QStringLiteral("5.1");
        };
        environment.displayName = [] {
            return QStringLiteral("Kestrix");
        };
        return KesUpdatesController::create(environment);
    }

    std::shared_ptr<KesFakeUpdater> updater = std::make_shared<KesFakeUpdater>();
    QList<QUrl> opened;
};

TEST_F(KesUpdatesControllerTest, FirstStartWaitsAndMayCheck)
{
    const auto controller = make();
    EXPECT_EQ(controller->status(), QStringLiteral("waiting"));
    EXPECT_TRUE(controller->canCheckForUpdates());
    // A plain start consists of exactly these two calls in this order, and no check is started by
    // itself.
    EXPECT_EQ(updater->calls, (QStringList{"clearFeedURL", "start"}));
    updater->setInSession(true);
    EXPECT_FALSE(controller->canCheckForUpdates());
    // The request is dropped while a session runs; the unchanged list shows that it did not reach
    // the updater.
    controller->checkForUpdates();
    EXPECT_EQ(updater->calls, (QStringList{"clearFeedURL", "start"})) << "no second session while one runs";
}

TEST_F(KesUpdatesControllerTest, StartStatusFollowsTheLastCheck)
{
    // One start: the build remembered from an earlier find, the age of the last check, whether
    // automatic checks are on, and the status and updater calls that must follow.
    struct Case {
        const char *name;
        qint64 found;
        int hoursAgo;
        bool automatic;
        const char *status;
        QStringList calls;
    };
    const QStringList plain{"clearFeedURL", "start"};
    // With build 1234 remembered and automatic checks on, a check one hour old still counts as
    // current, and one 48 hours old does not. A remembered 1235 is newer than the running build,
    // so the status stays waiting and a background check follows the start. With automatic checks
    // off the status is waiting in both cases and nothing is asked of the updater.
    const QList<Case> cases{
        {"checked an hour ago", kBuild, 1, true, "current", plain},
        {"checked two days ago", kBuild, 48, true, "waiting", plain},
        {"automatic checks off", kBuild, 1, false, "waiting", plain},
        {"newer build found earlier",
         kBuild + 1,
         1,
         true,
         "waiting",
         {"clearFeedURL", "start", "backgroundCheck"}},
        {"newer build, checks off", kBuild + 1, 1, false, "waiting", plain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case keeps the calls and settings of the previous round out of this
        // one. The two defaults are overwritten each time and must be written before make().
        updater = std::make_shared<KesFakeUpdater>();
        updater->checksAutomatically = c.automatic;
        XVDefaults::defaults().setInteger(c.found, KesUpdatesController::LastUpdateFoundVersionKey);
        XVDefaults::defaults().setObject(kNow.addSecs(-3600 * c.hoursAgo),
                                         KesUpdatesController::LastUpdateInfoDateKey);
        const auto controller = make();
        EXPECT_EQ(controller->status(), QString::fromUtf8(c.status));
        EXPECT_EQ(updater->calls, c.calls);
    }
}

TEST_F(KesUpdatesControllerTest, NotifyPolicyWaitsForTheUserThenInstalls)
{
    const auto controller = make();
    controller->setUpdatesPolicy(QStringLiteral("notify"));
    int notifications = 0;
    // Observed only after the policy is set, so the count covers the find alone. Date, version and
    // status all change with it, yet listeners must hear of it once.
    platform::NotificationObservation observation(KesUpdatesControllerStatusChangedNotification,
                                                  controller.get(),
                                                  [&](const platform::Notification &) { ++notifications; });

    // Dismiss ends the updater's session, while the controller keeps the item and can describe it
    // from then on.
    EXPECT_EQ(updater->findUpdate(item(QStringLiteral("1300"), QStringLiteral("5.2")), false),
              KesUpdateChoice::Dismiss);
    EXPECT_EQ(controller->status(), QStringLiteral("available"));
    EXPECT_EQ(notifications, 1);
    // The text "1300" has become a number here, which is what allows it to be compared with the
    // build.
    EXPECT_EQ(controller->availableVersion(), QVariant(qint64(1300)));
    EXPECT_EQ(controller->lastUpdateInfoDate(), kNow);
    EXPECT_EQ(controller->availableEffectiveDate(), QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(controller->availableReleaseNotes(), QStringLiteral("<p>Notes</p>"));
    EXPECT_TRUE(controller->showSubtleNotification());
    EXPECT_EQ(controller->titleString(), QStringLiteral("Kestrix Update Available"));
    EXPECT_EQ(controller->actionButtonTitle(), QStringLiteral("Install Update"));
    EXPECT_EQ(controller->availableEntityDescription(false), QStringLiteral("Kestrix 5.2 is now available."));
    EXPECT_EQ(controller->availableEntityDescription(true),
              QStringLiteral("Kestrix 5.2 is now available (you have 5.1)."));
    EXPECT_EQ(controller->titleSymbolName(), QStringLiteral("arrow.down.circle.fill"));

    // Showing the notes stores 1300 as the version last seen. That quiets the notification, though
    // the update itself stays available.
    controller->didShowReleaseNotes();
    EXPECT_FALSE(controller->showSubtleNotification());
    EXPECT_EQ(XVDefaults::defaults().integerForKey(KesUpdatesController::LastUpdateShownVersionKey), 1300);

    updater->calls.clear();
    // The earlier find was already answered with Dismiss, so there is nothing left to accept. The
    // controller remembers the wanted version, 1300, and asks the updater for a new check.
    controller->performInstall();
    EXPECT_EQ(updater->calls, QStringList{"check"});
    EXPECT_EQ(controller->installRequestedVersion(), 1300);
    // The second find of the same version is answered with Install although the policy is still
    // notify. The remembered request is used up by this, so it does not decide over a later find.
    EXPECT_EQ(updater->findUpdate(item(QStringLiteral("1300"), QStringLiteral("5.2")), true),
              KesUpdateChoice::Install);
    EXPECT_FALSE(controller->installRequestedVersion());

    // The download, extraction and the wait for the relaunch, as the user sees them.
    updater->driver()->showDownloadInitiated();
    EXPECT_EQ(controller->status(), QStringLiteral("downloading"));
    EXPECT_EQ(controller->downloadProgressString(), QString("")) << "length not known yet";
    updater->driver()->showDownloadDidReceiveExpectedContentLength(2500000);
    // Each call reports the bytes of one piece, not the total so far: 1000000 plus 200000 gives
    // the 1.2 MB shown.
    updater->driver()->showDownloadDidReceiveData(1000000);
    updater->driver()->showDownloadDidReceiveData(200000);
    EXPECT_EQ(controller->downloadProgressString(), QStringLiteral("Downloaded 1.2 MB of 2.5 MB…"));
    updater->driver()->showDownloadDidStartExtractingUpdate();
    // The share is cut off to whole percent, so 0.456 reads 45 and not 46.
    updater->driver()->showExtractionReceivedProgress(0.456);
    EXPECT_EQ(controller->status(), QStringLiteral("extracting"));
    EXPECT_EQ(controller->extractionProgressString(), QStringLiteral("Extracted 45%…"));
    // Left empty until the reply is called, which separates "not answered yet" from any of the
    // choices.
    std::optional<KesUpdateChoice> relaunch;
    updater->driver()->showReadyToInstallAndRelaunch([&](KesUpdateChoice choice) { relaunch = choice; });
    EXPECT_EQ(controller->status(), QStringLiteral("installed"));
    EXPECT_EQ(controller->actionButtonTitle(), QStringLiteral("Relaunch"));
    EXPECT_EQ(controller->titleString(), QStringLiteral("Kestrix Update Ready"));
    EXPECT_EQ(controller->availableEntityDescription(true),
              QStringLiteral("Relaunch to use Kestrix 5.2 (you have 5.1)."));
    // With the update ready, the same method answers the held reply and does not begin another
    // check. The reply is let go afterwards, so it is given only once.
    controller->performInstall();
    EXPECT_EQ(relaunch, KesUpdateChoice::Install);
    EXPECT_FALSE(controller->holdsUpdateReply());
    updater->driver()->showInstallingUpdate(false, [] {});
    EXPECT_EQ(controller->status(), QStringLiteral("installing"));
}

TEST_F(KesUpdatesControllerTest, AutoPolicyInstallsAtOnceFromTheConfiguredFeed)
{
    const auto controller = make();
    controller->setUpdatesPolicy(QStringLiteral("auto"));
    // The same find that waits under notify is accepted here at once. The status never passes
    // through available, so no offer flashes up before the installation.
    EXPECT_EQ(updater->findUpdate(item(QStringLiteral("1300"), QStringLiteral("5.2")), false),
              KesUpdateChoice::Install);
    EXPECT_EQ(controller->status(), QStringLiteral("waiting")) << "no available state in between";
}

// The override feed is a plain setting: whoever writes it must not get an update installed unasked.
TEST_F(KesUpdatesControllerTest, AutoPolicyWaitsForTheUserWithAnOverriddenFeed)
{
    // Set before the controller is made, so the override is in force from the start.
    XVDefaults::defaults().setString(QStringLiteral("https://other.invalid/feed.xml"),
                                     KesUpdatesController::AppcastOverrideURLKey);
    const auto controller = make();
    controller->setUpdatesPolicy(QStringLiteral("auto"));
    EXPECT_TRUE(controller->usesFeedOverride());
    EXPECT_EQ(controller->feedUrlStringForUpdater(), QStringLiteral("https://other.invalid/feed.xml"));
    EXPECT_EQ(updater->findUpdate(item(QStringLiteral("1300"), QStringLiteral("5.2")), false),
              KesUpdateChoice::Dismiss);
    EXPECT_EQ(controller->status(), QStringLiteral("available"));
    // The user's own request lifts the restriction: the next find of this version is accepted even
    // though the feed is still the overridden one.
    controller->performInstall();
    EXPECT_EQ(updater->findUpdate(item(QStringLiteral("1300"), QStringLiteral("5.2")), true),
              KesUpdateChoice::Install);
}

TEST_F(KesUpdatesControllerTest, InstallRequestWaitsForTheBackgroundSession)
{
    const auto controller = make();
    EXPECT_EQ(updater->findUpdate(item(QStringLiteral("1300"), QStringLiteral("5.2")), false),
              KesUpdateChoice::Dismiss);
    // The session that reported the find is still running, so the install request cannot start its
    // check yet and has to be kept.
    updater->setInSession(true);
    updater->calls.clear();
    controller->performInstall();
    // Lets the event loop run, to show that the request really waits and is not merely queued for
    // the next turn.
    kestest::pumpFor(20);
    EXPECT_TRUE(updater->calls.isEmpty());
    updater->setInSession(false);
    EXPECT_TRUE(updater->calls.isEmpty()) << "never inside the updater's change report";
    // The check is started from the event loop after the session has ended, so the test has to
    // pump until it appears. The further short wait would reveal a second check for the same
    // request.
    ASSERT_TRUE(kestest::pumpUntil([&] { return !updater->calls.isEmpty(); }));
    kestest::pumpFor(20);
    EXPECT_EQ(updater->calls, QStringList{"check"});
    EXPECT_TRUE(controller->installCheckSessionActive());
    // The cycle ends without the update having been found again. The request must not survive
    // this, or a later background find could be installed on the strength of an old click.
    updater->delegate()->updaterDidFinishUpdateCycle(nullptr);
    EXPECT_FALSE(controller->installRequestedVersion());
    EXPECT_FALSE(controller->installCheckSessionActive());
}

TEST_F(KesUpdatesControllerTest, InformationalUpdatesOpenOnlyWebPages)
{
    struct Case {
        const char *url;
        bool opens;
    };
    // Only https is opened. Plain http is refused here, although links in the release notes may
    // use it. The install link is refused despite the https address in its query, as are a local
    // file and an empty address.
    for (const Case &c : QList<Case>{{"https://example.invalid/news", true},
                                     {"http://example.invalid/news", false},
                                     {"kestrix://install?url=https://example.invalid/x.kestrixext", false},
                                     {"file:///etc/passwd", false},
                                     {"", false}}) {
        SCOPED_TRACE(c.url);
        updater = std::make_shared<KesFakeUpdater>();
        opened.clear();
        const auto controller = make();
        // Even the automatic policy does not install an item that only informs; the find is
        // answered with Dismiss and the action becomes "Learn More…".
        controller->setUpdatesPolicy(QStringLiteral("auto"));
        EXPECT_EQ(updater->findUpdate(item(QStringLiteral("1300"), QStringLiteral("5.2"), true,
                                           QUrl(QString::fromUtf8(c.url))),
                                      false),
                  KesUpdateChoice::Dismiss);
        EXPECT_EQ(controller->actionButtonTitle(), QStringLiteral("Learn More…"));
        // Emptied so that the last check of the round can show that the action goes to the page
        // alone and never asks the updater for anything.
        updater->calls.clear();
        controller->performInstall();
        EXPECT_EQ(opened, c.opens ? QList<QUrl>{QUrl(QString::fromUtf8(c.url))} : QList<QUrl>{});
        EXPECT_TRUE(updater->calls.isEmpty());
    }
}

TEST_F(KesUpdatesControllerTest, NotFoundAndFailuresAsTheUserSeesThem)
{
    const auto controller = make();
    updater->driver()->showUserInitiatedUpdateCheck([] {});
    EXPECT_EQ(controller->status(), QStringLiteral("checking"));
    // While checking there is no update to describe, so the texts answer with a question mark and
    // the symbol with an empty name.
    EXPECT_EQ(controller->titleString(), QStringLiteral("?"));
    EXPECT_EQ(controller->actionButtonTitle(), QStringLiteral("?"));
    EXPECT_EQ(controller->availableEntityDescription(true), QStringLiteral("?"));
    EXPECT_EQ(controller->titleSymbolName(), QString(""));
    EXPECT_FALSE(controller->canCheckForUpdates());

    // Finding nothing arrives as an error but is a normal result: the status becomes current, and
    // the recovery suggestion supplies the text for the user.
    const KesErrorPtr none =
        KesError::make(KesUpdaterErrorDomain, KesUpdaterNoUpdateError,
                       {{KesLocalizedRecoverySuggestionKey, QStringLiteral("You have the newest.")}});
    controller->updaterDidNotFindUpdate(none);
    EXPECT_EQ(controller->status(), QStringLiteral("current"));
    EXPECT_EQ(controller->informationalString(), QStringLiteral("You have the newest."));

    // The deepest URL-loading or updater error below the top one is the one shown.
    const KesErrorPtr network = KesError::make(
        KesURLErrorDomain, -1004, {{KesLocalizedDescriptionKey, QStringLiteral("Could not connect.")}});
    // A chain of three: updater error 2, then an error of another domain, then the loading error
    // -1004. The search has to pass through the middle one, which is of neither kind, and the
    // innermost text replaces "Feed failed."
    const KesErrorPtr wrapped = KesError::make(
        KesUpdaterErrorDomain, 2,
        {{KesLocalizedDescriptionKey, QStringLiteral("Feed failed.")},
         {KesUnderlyingErrorKey,
          QVariant::fromValue(KesError::make(QStringLiteral("Other"), 7,
                                             {{KesUnderlyingErrorKey, QVariant::fromValue(network)}}))}});
    // The controller acknowledges the error itself before returning, so the updater is not kept
    // waiting for the user.
    bool acknowledged = false;
    controller->showUpdaterError(wrapped, [&] { acknowledged = true; });
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(controller->status(), QStringLiteral("error"));
    EXPECT_EQ(controller->lastErrorDisplayString(), QStringLiteral("Could not connect."));
    // An empty description would leave the user with a blank line, so the error's code is shown,
    // here 17.
    controller->showUpdaterError(
        KesError::make(KesUpdaterErrorDomain, 17, {{KesLocalizedDescriptionKey, QString("")}}), [] {});
    EXPECT_EQ(controller->lastErrorDisplayString(), QStringLiteral("17"));
    EXPECT_TRUE(controller->canCheckForUpdates());
    controller->showUserInitiatedUpdateCheck([] {});
    EXPECT_FALSE(controller->lastErrorDisplayString()) << "the next user check clears the error";
}

TEST_F(KesUpdatesControllerTest, PolicyAndDelegateAnswers)
{
    const auto controller = make();
    struct Case {
        const char *policy;
        bool checks;
        bool downloads;
    };
    // The three policies are no more than the updater's two switches: off sets neither, notify
    // only the checks, auto both. Reading the policy back derives it from them again.
    for (const Case &c : QList<Case>{{"off", false, false}, {"notify", true, false}, {"auto", true, true}}) {
        SCOPED_TRACE(c.policy);
        controller->setUpdatesPolicy(QString::fromUtf8(c.policy));
        EXPECT_EQ(updater->checksAutomatically, c.checks);
        EXPECT_EQ(updater->downloadsAutomatically, c.downloads);
        EXPECT_EQ(controller->updatesPolicy(), QString::fromUtf8(c.policy));
    }
    // An unknown name changes nothing, so the policy is still auto from the last round of the
    // loop.
    controller->setUpdatesPolicy(QStringLiteral("sometimes"));
    EXPECT_EQ(controller->updatesPolicy(), QStringLiteral("auto"));

    // Without an override the controller names no feed of its own and leaves the choice to the
    // updater.
    EXPECT_FALSE(controller->feedUrlStringForUpdater());
    EXPECT_TRUE(controller->allowedChannelsForUpdater().isEmpty());
    // The setting is read each time the updater asks, so switching beta versions on takes effect
    // without a new controller.
    XVDefaults::defaults().setBool(true, KesUpdatesController::BetaUpdatesKey);
    EXPECT_EQ(controller->allowedChannelsForUpdater(), QSet<QString>{QStringLiteral("Beta")});
    const QList<QVariantMap> parameters = controller->feedParametersForUpdater(false);
    QStringList keys;
    for (const QVariantMap &parameter : parameters)
        keys << parameter.value(QStringLiteral("key")).toString();
    // Both the set of names and their order are fixed by this comparison, so a parameter added to
    // the feed request has to be added here too.
    EXPECT_EQ(keys, (QStringList{"appInstallId", "edition", "channel", "osVersion", "versionString",
                                 "versionNumber", "languages"}));

    EXPECT_TRUE(controller->updaterMayPerformUpdateCheck());
    EXPECT_EQ(controller->feedUrl(), QUrl(QStringLiteral("https://updates.invalid/feed.xml")));
    // False lets the relaunch go ahead at once. The same call also records in the defaults that
    // the application is restarting for an update, which is checked next.
    EXPECT_FALSE(controller->updaterShouldPostponeRelaunchForUpdate(nullptr));
    EXPECT_TRUE(XVDefaults::defaults().boolForKey(KesUpdatesController::DidRestartToUpdateKey));

    bool installedNow = false;
    // True means that the controller takes charge of the handler it was given. The update counts
    // as installed from then on, and performInstall() runs the handler once and lets it go.
    EXPECT_TRUE(controller->updaterWillInstallUpdateOnQuit(nullptr, [&] { installedNow = true; }));
    EXPECT_EQ(controller->status(), QStringLiteral("installed"));
    controller->performInstall();
    EXPECT_TRUE(installedNow);
    EXPECT_FALSE(controller->holdsImmediateInstallation());
}

TEST_F(KesUpdatesControllerTest, VersionAndDateOfFeedItems)
{
    // The expected number and date for one item. An invalid date value means that the property is
    // absent, which is not the same as present but unusable.
    struct Case {
        const char *version;
        qint64 number;
        QVariant date;
        std::optional<QDateTime> expected;
    };
    // The number is made of the digits at the front: "1301.2 beta" gives 1301, while "v2" and an
    // empty text have none there and give 0. A text that is no date and a plain number such as 42
    // both give no date.
    const QList<Case> cases{
        {"1300", 1300, QStringLiteral("2024-03-05T00:00:00Z"),
         QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC)},
        {"1301.2 beta", 1301, QStringLiteral("not a date"), std::nullopt},
        {"v2", 0, QVariant(), std::nullopt},
        {"", 0, QVariant(42), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        auto feedItem = std::make_shared<KesAppcastItem>();
        feedItem->versionString = QString::fromUtf8(c.version);
        if (c.date.isValid())
            feedItem->propertiesDictionary.insert(QStringLiteral("hv:effectiveDate"), c.date);
        // Both functions are static and work on the item alone, so no controller is made in this
        // test.
        EXPECT_EQ(KesUpdatesController::versionNumberFromAppcastItem(feedItem), c.number);
        EXPECT_EQ(KesUpdatesController::effectiveDateFromAppcastItem(feedItem), c.expected);
    }
}

TEST_F(KesUpdatesControllerTest, StartFailureKeepsTheControllerUsable)
{
    // Set before make(), because the updater is started while the controller is being created.
    updater->startError = KesError::make(KesUpdaterErrorDomain, 3);
    const auto controller = make();
    EXPECT_EQ(controller->status(), QStringLiteral("waiting"));
    // A failed start shows no error and does not lock the controller: the user's check is still
    // passed on to the updater.
    controller->checkForUpdates();
    EXPECT_EQ(updater->calls.last(), QStringLiteral("check"));
}

} // namespace
