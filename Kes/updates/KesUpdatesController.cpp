/*
 * Drives an updater and turns its callbacks into one status, with texts and flags derived from it
 * for the interface. The updater asks its questions and delivers its reports through the delegate
 * and user driver methods, which store the data and announce the change through setStatus() and
 * updateActivity(). An update that waits for the user has its session dismissed; performInstall()
 * later starts a new check, and showUpdateFound() accepts the update if the same version returns.
 * Found, shown and checked values live in user defaults and so outlast the process.
 */
#include "Kes/updates/KesUpdatesController.h"

#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/extensions/KesUpdateCheckParams.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Platform/notification/NotificationCenter.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"
#include "XVKit/XVSystemQueries.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

const QString kShowSubtleNotificationKey = QStringLiteral("showSubtleNotification");

QString text(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

platform::UserDefaults &defaults()
{
    return XVDefaults::defaults();
}

} // namespace

std::shared_ptr<KesUpdatesController> KesUpdatesController::create(Environment environment)
{
    // Construction and start() are separate because weak_from_this() works only once a shared_ptr
    // owns the object; from the constructor, the updater would get expired pointers.
    std::shared_ptr<KesUpdatesController> controller(new KesUpdatesController(std::move(environment)));
    controller->start();
    return controller;
}

KesUpdatesController::KesUpdatesController(Environment environment) : m_environment(std::move(environment)) {}

KesUpdatesController::~KesUpdatesController()
{
    if (m_updater)
        m_updater->setStateChangedHandler(nullptr);
}

void KesUpdatesController::start()
{
    m_updater = m_environment.makeUpdater();
    m_updater->setDelegate(weak_from_this());
    m_updater->setUserDriver(weak_from_this());
    m_updater->clearFeedURLFromUserDefaults();
    // isUpToDate() asks the updater for its policy and interval, so m_updater must exist by now.
    // The field is set directly, without telling observers.
    m_status = isUpToDate() ? StatusCurrent : StatusWaiting;
    // The controller holds the updater, so a strong pointer captured here would tie the two in a
    // cycle.
    m_updater->setStateChangedHandler([weakSelf = weak_from_this()] {
        if (const auto self = weakSelf.lock())
            self->updaterStateChanged();
    });
    updaterStateChanged();
    KesErrorPtr error;
    if (!m_updater->startUpdater(&error))
        XVLogError(QStringLiteral("Updater failed to start: %@"), error ? error->description() : QString());
    const QVariant found = availableVersion();
    // The defaults keep only the number of a found update, not its notes or title, so a new check
    // is needed to offer it again. With 130 stored and build 120 running a check starts; once
    // build 130 runs, none does.
    if (m_updater->automaticallyChecksForUpdates() && found.isValid() && found.toLongLong() > buildNumber())
        checkForUpdatesInBackground();
}

QDateTime KesUpdatesController::now() const
{
    return m_environment.now ? m_environment.now() : QDateTime::currentDateTimeUtc();
}

qint64 KesUpdatesController::buildNumber() const
{
    // An environment function left empty falls back to the program's real value; now() and
    // displayName() work the same way.
    return m_environment.buildNumber ? m_environment.buildNumber() : XVBuildNumber().toLongLong();
}

QString KesUpdatesController::displayName() const
{
    return m_environment.displayName ? m_environment.displayName() : HVAppInfo::displayName();
}

void KesUpdatesController::updaterStateChanged()
{
    // Never inside the updater's own change report: the check it starts would re-enter the updater.
    if (!m_updater->sessionInProgress() && m_installRequestedVersion) {
        // Things may change before the queued call runs, so startInstallCheckIfPossible() tests
        // its conditions again.
        XVDispatchMainAsync([weakSelf = weak_from_this()] {
            if (const auto self = weakSelf.lock())
                self->startInstallCheckIfPossible();
        });
    }
    // The updater has already changed by now; the pair only makes observers read the value again.
    willChangeValueForKey(QStringLiteral("canCheckForUpdates"));
    didChangeValueForKey(QStringLiteral("canCheckForUpdates"));
}

void KesUpdatesController::setStatus(const QString &status)
{
    willChangeValueForKey(QStringLiteral("status"));
    // canCheckForUpdates() is computed from m_status, so it is announced together with the status.
    // Both announcements must open before the assignment and close after it.
    willChangeValueForKey(QStringLiteral("canCheckForUpdates"));
    m_status = status;
    didChangeValueForKey(QStringLiteral("canCheckForUpdates"));
    didChangeValueForKey(QStringLiteral("status"));
}

void KesUpdatesController::checkForUpdates()
{
    if (!m_updater->sessionInProgress())
        m_updater->checkForUpdates();
}

void KesUpdatesController::checkForUpdatesInBackground()
{
    if (!m_updater->sessionInProgress())
        m_updater->checkForUpdatesInBackground();
}

bool KesUpdatesController::canCheckForUpdates() const
{
    if (m_updater->sessionInProgress())
        return false;
    // The status can block a check even when no session runs: StatusInstalled is not in this list,
    // because an update is already waiting for its relaunch.
    return m_status == StatusWaiting || m_status == StatusCurrent || m_status == StatusAvailable ||
           m_status == StatusError;
}

QString KesUpdatesController::updatesPolicy() const
{
    // Without automatic checks the download setting does not count, and the policy is "off" either
    // way.
    if (!m_updater->automaticallyChecksForUpdates())
        return QStringLiteral("off");
    return m_updater->automaticallyDownloadsUpdates() ? QStringLiteral("auto") : QStringLiteral("notify");
}

void KesUpdatesController::setUpdatesPolicy(const QString &policy)
{
    // Both settings are written for each known policy, so none is left over from the previous one.
    // An unknown word changes nothing.
    if (policy == u"off") {
        m_updater->setAutomaticallyChecksForUpdates(false);
        m_updater->setAutomaticallyDownloadsUpdates(false);
    } else if (policy == u"notify") {
        m_updater->setAutomaticallyChecksForUpdates(true);
        m_updater->setAutomaticallyDownloadsUpdates(false);
    } else if (policy == u"auto") {
        m_updater->setAutomaticallyChecksForUpdates(true);
        m_updater->setAutomaticallyDownloadsUpdates(true);
    }
}

bool KesUpdatesController::usesFeedOverride() const
{
    return !defaults().stringForKey(AppcastOverrideURLKey).isEmpty();
}

void KesUpdatesController::performInstall()
{
    // The cases go from the most specific to the most general: a page to open, an installation
    // prepared for quitting, a reply the session is waiting for, and last a new check.
    if (m_informationOnlyUpdate) {
        if (m_infoURL.isEmpty()) {
            XVLogError(QStringLiteral("No info URL for information only update"));
        } else if (m_infoURL.scheme() != u"https") {
            // The feed is unsigned: a link of another scheme could start an install or open a local file.
            XVLogError(QStringLiteral("Refusing info URL that is not https: %@"), m_infoURL.toString());
        } else if (m_environment.openUrl) {
            m_environment.openUrl(m_infoURL);
        } else {
            KesBrowserHelper::openUrl(m_infoURL);
        }
        return;
    }
    if (m_immediateInstallationBlock) {
        // Moved out and cleared before the call, so that a call leading back here cannot run the
        // block twice. The local copy keeps it alive while it runs. The reply below is handled the
        // same way.
        const std::function<void()> block = std::move(m_immediateInstallationBlock);
        m_immediateInstallationBlock = nullptr;
        block();
        return;
    }
    if (m_updateReplyBlock) {
        const Reply reply = std::move(m_updateReplyBlock);
        m_updateReplyBlock = nullptr;
        reply(KesUpdateChoice::Install);
        return;
    }
    if (m_status == StatusAvailable) {
        const QVariant version = availableVersion();
        // Without a stored version the request is for 0, which is also what
        // versionNumberFromAppcastItem() gives for an item without a readable number.
        m_installRequestedVersion = version.isValid() ? std::optional<qint64>(version.toLongLong()) : 0;
        startInstallCheckIfPossible();
    }
}

void KesUpdatesController::startInstallCheckIfPossible()
{
    // If another session is running, the request simply stays set, and updaterStateChanged() comes
    // back here once that session has ended.
    if (!m_installRequestedVersion || m_installCheckSessionActive || m_updater->sessionInProgress())
        return;
    // Set before the check starts, so that callbacks arriving during the call already find the
    // session marked as the install check.
    m_installCheckSessionActive = true;
    m_updater->checkForUpdates();
}

void KesUpdatesController::clearInstallRequest()
{
    m_installRequestedVersion.reset();
    m_installCheckSessionActive = false;
}

bool KesUpdatesController::isUpToDate() const
{
    if (!m_updater->automaticallyChecksForUpdates())
        return false;
    const QVariant found = availableVersion();
    const std::optional<QDateTime> checked = lastUpdateInfoDate();
    if (!found.isValid() || !checked)
        return false;
    if (found.toLongLong() > buildNumber())
        return false;
    // The last answer counts for one check interval. With 86400 seconds, an answer 23 hours old is
    // still current and one 25 hours old is not. A newer version found has already returned false
    // above.
    return checked->msecsTo(now()) < qint64(m_updater->updateCheckIntervalSeconds() * 1000);
}

QVariant KesUpdatesController::availableVersion() const
{
    // Looked up as an object first, so a missing version comes back as an invalid QVariant and not
    // as a number.
    const QVariant value = defaults().objectForKey(LastUpdateFoundVersionKey);
    if (!value.isValid())
        return {};
    return QVariant(defaults().integerForKey(LastUpdateFoundVersionKey));
}

void KesUpdatesController::setAvailableVersion(const QVariant &version)
{
    if (version.isValid())
        defaults().setInteger(version.toLongLong(), LastUpdateFoundVersionKey);
    else
        defaults().removeObjectForKey(LastUpdateFoundVersionKey);
}

std::optional<QDateTime> KesUpdatesController::lastUpdateInfoDate() const
{
    return defaults().dateForKey(LastUpdateInfoDateKey);
}

void KesUpdatesController::setLastUpdateInfoDate(const std::optional<QDateTime> &date)
{
    if (date)
        defaults().setObject(*date, LastUpdateInfoDateKey);
    else
        defaults().removeObjectForKey(LastUpdateInfoDateKey);
}

bool KesUpdatesController::showSubtleNotification() const
{
    if (m_status != StatusAvailable && m_status != StatusInstalled)
        return false;
    const QVariant available = availableVersion();
    if (!available.isValid())
        return false;
    // The hint shows until the notes of this version have been seen. With 120 shown and 121
    // available it is on; didShowReleaseNotes() stores 121 and turns it off until 122 is found.
    const qint64 shown = XVNumberOrZero(defaults().objectForKey(LastUpdateShownVersionKey)).toLongLong();
    return shown < available.toLongLong();
}

void KesUpdatesController::didShowReleaseNotes()
{
    willChangeValueForKey(kShowSubtleNotificationKey);
    const QVariant available = availableVersion();
    if (available.isValid())
        defaults().setInteger(available.toLongLong(), LastUpdateShownVersionKey);
    didChangeValueForKey(kShowSubtleNotificationKey);
}

void KesUpdatesController::updateActivity()
{
    // Callers change their fields first, since observers read the new state while this runs. The
    // hint is announced too, because it depends on the status and the stored versions.
    platform::NotificationCenter::defaultCenter().post(KesUpdatesControllerStatusChangedNotification, this);
    willChangeValueForKey(kShowSubtleNotificationKey);
    didChangeValueForKey(kShowSubtleNotificationKey);
}

std::optional<QString> KesUpdatesController::lastErrorDisplayString() const
{
    if (!m_lastUpdaterError)
        return std::nullopt;
    KesErrorPtr chosen;
    // The loop runs to the end of the chain, so the deepest error of the two domains wins: for an
    // updater error wrapping a URL error, the URL error is shown. If neither domain occurs, the
    // outermost error is used.
    for (KesErrorPtr error = m_lastUpdaterError; error; error = error->underlyingError()) {
        if (error->domain() == KesURLErrorDomain || error->domain() == KesUpdaterErrorDomain)
            chosen = error;
    }
    if (!chosen)
        chosen = m_lastUpdaterError;
    const QString description = chosen->userInfo().value(KesLocalizedDescriptionKey).toString();
    // Without a description, the bare error code is shown as text.
    return description.isEmpty() ? QString::number(chosen->code()) : description;
}

QString KesUpdatesController::downloadProgressString() const
{
    // An unknown length gives no text at all. Otherwise 1500000 of 3000000 bytes reads "Downloaded
    // 1.5 MB of 3.0 MB…" in English.
    if (m_downloadExpectedContentLength == 0)
        return QString();
    const QLocale locale;
    return platform::format(
        text("Downloaded %@ of %@…"),
        locale.formattedDataSize(qint64(m_downloadReceivedContentLength), 1, QLocale::DataSizeSIFormat),
        locale.formattedDataSize(qint64(m_downloadExpectedContentLength), 1, QLocale::DataSizeSIFormat));
}

QString KesUpdatesController::extractionProgressString() const
{
    // The cast cuts off the fraction: 0.999 gives 99, so 100 appears only when the progress
    // reaches 1.
    return platform::format(text("Extracted %d%%…"), int(m_extractionProgress * 100));
}

QString KesUpdatesController::titleString() const
{
    if (m_status == StatusAvailable)
        return platform::format(text("%@ Update Available"), displayName());
    if (m_status == StatusInstalled)
        return platform::format(text("%@ Update Ready"), displayName());
    // A placeholder for statuses that have no title; actionButtonTitle() and
    // availableEntityDescription() do the same.
    return QStringLiteral("?");
}

QString KesUpdatesController::actionButtonTitle() const
{
    if (m_status == StatusAvailable)
        return m_informationOnlyUpdate ? text("Learn More…") : text("Install Update");
    if (m_status == StatusInstalled)
        return text("Relaunch");
    return QStringLiteral("?");
}

QString KesUpdatesController::availableEntityString() const
{
    return platform::format(QStringLiteral("%@ %@"), displayName(), m_availableDisplayVersion);
}

QString KesUpdatesController::availableEntityDescription(bool includingRunningVersion) const
{
    const QString running =
        m_environment.shortVersion ? m_environment.shortVersion() : XVShortVersionString();
    if (m_status == StatusAvailable) {
        return includingRunningVersion
                   ? platform::format(text("%@ is now available (you have %@)."), availableEntityString(),
                                      running)
                   : platform::format(text("%@ is now available."), availableEntityString());
    }
    if (m_status == StatusInstalled) {
        return includingRunningVersion
                   ? platform::format(text("Relaunch to use %@ (you have %@)."), availableEntityString(),
                                      running)
                   : platform::format(text("Relaunch to use %@."), availableEntityString());
    }
    return QStringLiteral("?");
}

QString KesUpdatesController::titleSymbolName() const
{
    if (m_status == StatusAvailable)
        return QStringLiteral("arrow.down.circle.fill");
    if (m_status == StatusInstalled)
        return QStringLiteral("checkmark.circle.fill");
    return QString("");
}

QString KesUpdatesController::viewUpdateButtonTitle() const
{
    return text("View Details…");
}

QString KesUpdatesController::genericTitleString() const
{
    return text("Software Update");
}

qint64 KesUpdatesController::versionNumberFromAppcastItem(const KesAppcastItemPtr &item)
{
    if (!item)
        return 0;
    // Only the leading integer counts: "1234.5" gives 1234 and " 42 beta" gives 42. "v12" and a
    // number too large for 64 bits give 0, which does not rank as newer than a positive build
    // number.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leading.match(item->versionString);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = match.captured(1).toLongLong(&ok);
    return ok ? value : 0;
}

std::optional<QDateTime> KesUpdatesController::effectiveDateFromAppcastItem(const KesAppcastItemPtr &item)
{
    if (!item)
        return std::nullopt;
    const QVariant value = item->propertiesDictionary.value(QStringLiteral("hv:effectiveDate"));
    // A missing property, or one that is not a string, ends here and gives no date.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QVariant KesUpdatesController::valueForKey(const QString &key) const
{
    // These names must match those passed to willChangeValueForKey(); an unknown key gives an
    // invalid QVariant.
    if (key == u"status")
        return m_status;
    if (key == u"canCheckForUpdates")
        return canCheckForUpdates();
    if (key == kShowSubtleNotificationKey)
        return showSubtleNotification();
    return {};
}

// KesUpdaterDelegate

bool KesUpdatesController::updaterMayPerformUpdateCheck()
{
    // The question comes before a check, so it also serves to note the feed address and drop the
    // text left by the previous check.
    m_feedUrl = m_updater->feedURL();
    m_informationalString.reset();
    return true;
}

std::optional<QString> KesUpdatesController::feedUrlStringForUpdater()
{
    const QVariant value = defaults().objectForKey(AppcastOverrideURLKey);
    if (!value.isValid())
        return std::nullopt;
    return defaults().stringForKey(AppcastOverrideURLKey);
}

QList<QVariantMap> KesUpdatesController::feedParametersForUpdater(bool)
{
    QList<QVariantMap> parameters;
    // A parameter without a value stays in the list, with an empty string in place of a null one.
    for (const auto &[name, value] : KesUpdateCheckParams::queryItems())
        parameters.append(QVariantMap{{QStringLiteral("key"), name},
                                      {QStringLiteral("value"), value.isNull() ? QString("") : value}});
    return parameters;
}

QSet<QString> KesUpdatesController::allowedChannelsForUpdater()
{
    if (defaults().boolForKey(BetaUpdatesKey))
        return {QStringLiteral("Beta")};
    return {};
}

void KesUpdatesController::updaterDidFindValidUpdate(const KesAppcastItemPtr &item)
{
    // Only the data is stored here. The status is left alone, because showUpdateFound() decides
    // whether the update is installed at once or waits for the user.
    m_appcastItem = item;
    setLastUpdateInfoDate(now());
    setAvailableVersion(versionNumberFromAppcastItem(item));
    m_availableDisplayVersion = item ? item->displayVersionString : QString();
    // A null description means no notes, while an empty one is kept as notes without text.
    m_availableReleaseNotes =
        item && !item->itemDescription.isNull() ? std::optional(item->itemDescription) : std::nullopt;
    m_availableEffectiveDate = effectiveDateFromAppcastItem(item);
    m_informationOnlyUpdate = item && item->informationOnlyUpdate;
    m_infoURL = item ? item->infoUrl : QUrl();
}

void KesUpdatesController::updaterDidNotFindUpdate(const KesErrorPtr &error)
{
    m_appcastItem.reset();
    setLastUpdateInfoDate(now());
    setStatus(StatusCurrent);
    // The requested version is no longer on offer, so a later session must not install on the
    // strength of this request.
    clearInstallRequest();
    // With any other error the text keeps the value it had, which updaterMayPerformUpdateCheck()
    // resets.
    if (error && error->domain() == KesUpdaterErrorDomain && error->code() == KesUpdaterNoUpdateError) {
        const QVariant suggestion = error->userInfo().value(KesLocalizedRecoverySuggestionKey);
        m_informationalString = suggestion.isValid() ? std::optional(suggestion.toString()) : std::nullopt;
    }
    updateActivity();
}

bool KesUpdatesController::updaterShouldPostponeRelaunchForUpdate(const KesAppcastItemPtr &)
{
    // The question doubles as a hook before the relaunch: the flag is stored, and false lets the
    // relaunch go ahead without delay.
    defaults().setBool(true, DidRestartToUpdateKey);
    return false;
}

bool KesUpdatesController::updaterWillInstallUpdateOnQuit(const KesAppcastItemPtr &,
                                                          std::function<void()> immediateInstallationBlock)
{
    setStatus(StatusInstalled);
    // Kept until performInstall() runs it. The end of the cycle clears the pending reply but not
    // this block.
    m_immediateInstallationBlock = std::move(immediateInstallationBlock);
    updateActivity();
    return true;
}

void KesUpdatesController::updaterDidFinishUpdateCycle(const KesErrorPtr &)
{
    m_sessionIsUserInitiated = false;
    // The reply belongs to the session that has just ended and must not be answered afterwards.
    m_updateReplyBlock = nullptr;
    // Only the install check's own session ends the request. One made while another session was
    // running has to survive, so that updaterStateChanged() can start its check.
    if (m_installCheckSessionActive)
        clearInstallRequest();
}

// KesUpdaterUserDriver

void KesUpdatesController::showUserInitiatedUpdateCheck(std::function<void()>)
{
    m_sessionIsUserInitiated = true;
    // Dropped before the status changes, so observers no longer find the old error text.
    m_lastUpdaterError.reset();
    setStatus(StatusChecking);
    updateActivity();
}

void KesUpdatesController::showUpdateFound(const KesAppcastItemPtr &item, bool, Reply reply)
{
    // Worked out before clearInstallRequest() wipes the request. If 130 was requested and 131 is
    // now offered, this is false, and the new version waits for the user unless the policy
    // installs it.
    const bool requested =
        m_installRequestedVersion && *m_installRequestedVersion == versionNumberFromAppcastItem(item);
    clearInstallRequest();
    // An overridden feed is a setting anyone can write: its updates wait for the user's own request.
    const bool automatic = updatesPolicy() == u"auto" && !usesFeedOverride();
    const bool informational = item && item->informationOnlyUpdate;
    // An information-only update has nothing to install, so it waits as available even when it was
    // requested.
    if ((automatic || requested) && !informational) {
        reply(KesUpdateChoice::Install);
        return;
    }
    setStatus(StatusAvailable);
    updateActivity();
    // The session ends, but the status stays at available; performInstall() starts a new check
    // from there. The reply goes last, when the fields are settled.
    reply(KesUpdateChoice::Dismiss);
}

void KesUpdatesController::showUpdateNotFound(const KesErrorPtr &, Acknowledgement acknowledgement)
{
    // The status was already dealt with in updaterDidNotFindUpdate(), so only the acknowledgement
    // is left.
    acknowledgement();
}

void KesUpdatesController::showUpdaterError(const KesErrorPtr &error, Acknowledgement acknowledgement)
{
    clearInstallRequest();
    // Stored before the status changes, so lastErrorDisplayString() has its text when observers
    // hear of the error.
    m_lastUpdaterError = error;
    setStatus(StatusError);
    updateActivity();
    acknowledgement();
}

void KesUpdatesController::showDownloadInitiated()
{
    setStatus(StatusDownloading);
    // Both counters start again, or the bytes of an earlier download would be added to this one.
    // Until a length arrives, downloadProgressString() stays empty.
    m_downloadExpectedContentLength = 0;
    m_downloadReceivedContentLength = 0;
    updateActivity();
}

void KesUpdatesController::showDownloadDidReceiveExpectedContentLength(quint64 expectedContentLength)
{
    m_downloadExpectedContentLength = expectedContentLength;
    updateActivity();
}

void KesUpdatesController::showDownloadDidReceiveData(quint64 length)
{
    // The updater passes the size of each new piece, not a running total, so it is added up here.
    m_downloadReceivedContentLength += length;
    updateActivity();
}

void KesUpdatesController::showDownloadDidStartExtractingUpdate()
{
    setStatus(StatusExtracting);
    m_extractionProgress = 0;
    updateActivity();
}

void KesUpdatesController::showExtractionReceivedProgress(double progress)
{
    // Unlike the download size, this is the overall fraction and replaces the previous one.
    m_extractionProgress = progress;
    updateActivity();
}

void KesUpdatesController::showReadyToInstallAndRelaunch(Reply reply)
{
    // Stored before the status changes, so an observer that calls performInstall() on seeing
    // StatusInstalled finds the reply. Nothing is answered until then.
    m_updateReplyBlock = std::move(reply);
    setStatus(StatusInstalled);
    updateActivity();
}

void KesUpdatesController::showInstallingUpdate(bool, std::function<void()>)
{
    setStatus(StatusInstalling);
    updateActivity();
}
