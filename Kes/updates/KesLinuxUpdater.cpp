/*
 * Drives an update from feed to exchanged program folder as a chain of asynchronous steps:
 * beginSession() requests the feed, feedFinished() offers an item, the user driver's answer starts
 * the download, and downloadFinished() leads to verifyAndExtract(). Each step hands over through
 * members, chiefly m_item, m_reply, the download folder and the staging folder. A step that cannot
 * go on calls fail(), which removes the files and reports the error, or endSession() when there is
 * no error to show. A non-empty m_stagedTree marks a checked update that waits for the exchange;
 * it outlives the session and is consumed by installPendingUpdate() or installNowAndRelaunch().
 */
#include "Kes/updates/KesLinuxUpdater.h"

#include "Kes/extensions/KesCrypto.h"
#include "Kes/updates/KesAppcastParser.h"
#include "Kes/updates/KesUpdateArchiveExtractor.h"
#include "Kes/updates/KesUpdateSigningKey.h"
#include "Kes/updates/KesUpdatesController.h"
#include "Platform/plist/PropertyList.h"
#include "XVKit/HVFolders.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVSystemQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <cstdlib>

namespace {

/// The folder of the program tree that holds the information property list.
const QString kInfoPlistPath = QStringLiteral("share/kestrix/Info.plist");

KesErrorPtr updaterError(qint64 code, const QString &description, KesErrorPtr underlying = nullptr)
{
    QVariantMap userInfo{{KesLocalizedDescriptionKey, description}};
    if (underlying)
        userInfo.insert(KesUnderlyingErrorKey, QVariant::fromValue(std::move(underlying)));
    return KesError::make(KesUpdaterErrorDomain, code, std::move(userInfo));
}

// Maps Qt's positive error numbers to negative codes: HostNotFoundError (3) becomes -4, and
// NoError (0) would become -1.
KesErrorPtr networkError(QNetworkReply *reply)
{
    return KesError::make(KesURLErrorDomain, -1 - qint64(reply->error()),
                          {{KesLocalizedDescriptionKey, reply->errorString()}});
}

// Reads the digits at the start, after optional spaces: "58 (beta)" gives 58. Text without leading
// digits, such as "v58", and a number too large for qint64 give 0.
qint64 leadingNumber(const QString &text)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch match = leading.match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

} // namespace

// The location is built from m_environment, not from the parameter, which has been moved from by
// then. This relies on m_environment being declared before m_location.
KesLinuxUpdater::KesLinuxUpdater(Environment environment)
    : m_environment(std::move(environment)),
      m_location(m_environment.prefix.isEmpty() ? KesInstallLocation::runningPrefix() : m_environment.prefix)
{
    // Redirects may not leave https: the feed and the archive come over TLS or not at all.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The application object must exist before the updater is made. At quit the slot does nothing
    // unless a tree is staged.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &KesLinuxUpdater::installPendingUpdate);
    m_scheduleTimer.setInterval(kScheduleCheckMs);
    // The timer ticks hourly while the interval is a day, so a check that falls due between ticks
    // runs at the next one: 23.5 hours after the last check nothing happens, an hour later it
    // runs. With no stored date the first tick checks at once.
    connect(&m_scheduleTimer, &QTimer::timeout, this, [this] {
        const std::optional<QDateTime> last =
            XVDefaults::defaults().dateForKey(KesUpdatesController::LastUpdateInfoDateKey);
        if (automaticallyChecksForUpdates() &&
            (!last || last->secsTo(QDateTime::currentDateTimeUtc()) >= updateCheckIntervalSeconds()))
            checkForUpdatesInBackground();
    });
}

KesLinuxUpdater::~KesLinuxUpdater()
{
    // abort() emits finished(), so the feed or archive handler still runs from here, while the
    // members exist. removeDownload() below then finds nothing left to do.
    if (m_reply)
        m_reply->abort();
    removeDownload();
}

bool KesLinuxUpdater::startUpdater(KesErrorPtr *)
{
    // The tree an earlier exchange left behind is the old program, which has ended by now; wait a little
    // all the same, as the old process may still be on its way out.
    QTimer::singleShot(60000, this, [this] {
        // A session within the first minute may already have staged a tree of its own, which the
        // sweep must not take. In that case the leftovers wait for a later start.
        if (m_stagingFolder.isEmpty())
            m_location.removeLeftoverStagingFolders();
    });
    // The first scheduled check therefore comes one hour after the start, not at once.
    m_scheduleTimer.start();
    return true;
}

void KesLinuxUpdater::clearFeedURLFromUserDefaults()
{
    // This updater keeps no feed address of its own in the settings.
}

bool KesLinuxUpdater::automaticallyChecksForUpdates() const
{
    // An unset key counts as on; looking at the object first tells "never set" from a stored
    // false.
    const QVariant value = XVDefaults::defaults().objectForKey(ChecksAutomaticallyKey);
    return !value.isValid() || XVDefaults::defaults().boolForKey(ChecksAutomaticallyKey);
}

void KesLinuxUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    XVDefaults::defaults().setBool(value, ChecksAutomaticallyKey);
}

bool KesLinuxUpdater::automaticallyDownloadsUpdates() const
{
    return XVDefaults::defaults().boolForKey(DownloadsAutomaticallyKey);
}

void KesLinuxUpdater::setAutomaticallyDownloadsUpdates(bool value)
{
    XVDefaults::defaults().setBool(value, DownloadsAutomaticallyKey);
}

QUrl KesLinuxUpdater::feedURL() const
{
    // A non-empty address from the delegate wins over the configured one. It is asked again for
    // each session, so a changed answer takes effect at the next check. The result may be empty;
    // beginSession() handles that.
    if (const auto delegate = m_delegate.lock()) {
        if (const std::optional<QString> feed = delegate->feedUrlStringForUpdater(); feed && !feed->isEmpty())
            return QUrl(*feed);
    }
    return m_environment.feedURL;
}

qint64 KesLinuxUpdater::buildNumber() const
{
    // Text that is not wholly a number converts to 0 here, unlike in leadingNumber().
    return m_environment.buildNumber ? m_environment.buildNumber() : XVBuildNumber().toLongLong();
}

QByteArray KesLinuxUpdater::publicKey() const
{
    return m_environment.publicKeyForTesting.isEmpty() ? KesUpdateSigningKey::publicKey()
                                                       : m_environment.publicKeyForTesting;
}

QNetworkRequest KesLinuxUpdater::request(const QUrl &url) const
{
    QNetworkRequest request(url);
    if (!m_environment.extraCaCertificates.isEmpty()) {
        // The extra certificates go into a copy of the default configuration, so they apply to
        // this request and leave the application's other connections alone.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(m_environment.extraCaCertificates);
        request.setSslConfiguration(configuration);
    }
    return request;
}

void KesLinuxUpdater::setSessionInProgress(bool value)
{
    // Setting the same value again is silent, so the handler hears real changes. The flag is
    // stored before the call, so a handler that asks canCheckForUpdates() gets the new answer.
    if (m_sessionInProgress == value)
        return;
    m_sessionInProgress = value;
    if (m_stateChanged)
        m_stateChanged();
}

void KesLinuxUpdater::beginSession(bool userInitiated)
{
    // A request during a session is dropped, not queued, even when the user makes it during a
    // background check.
    if (m_sessionInProgress)
        return;
    const auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    const QUrl feed = feedURL();
    if (feed.isEmpty() && !userInitiated)
        return; // nothing configured: background checks stay quiet
    setSessionInProgress(true);
    m_userInitiated = userInitiated;
    // Forgetting the old item makes a late answer to an earlier session's offer fail the
    // comparison in feedFinished().
    m_item.reset();
    if (!delegate->updaterMayPerformUpdateCheck()) {
        endSession(nullptr);
        return;
    }
    if (userInitiated) {
        if (const auto driver = m_userDriver.lock())
            driver->showUserInitiatedUpdateCheck([] {});
    }
    // Only a check the user asked for gets this far without a feed, so the error is shown to
    // someone who waits for an answer.
    if (feed.isEmpty()) {
        fail(QStringLiteral("No update feed is configured."));
        return;
    }
    // The redirect policy guards the later hops; this guards the first address. QUrl lowercases
    // the scheme, so "HTTPS" passes too.
    if (feed.scheme() != u"https") {
        fail(QStringLiteral("The update feed must be an https address."));
        return;
    }
    // The delegate's parameters are added to the query the feed address already has: "?a=1" with
    // key b and value 2 becomes "?a=1&b=2".
    QUrl url = feed;
    QUrlQuery query(url);
    for (const QVariantMap &parameter : delegate->feedParametersForUpdater(false))
        query.addQueryItem(parameter.value(QStringLiteral("key")).toString(),
                           parameter.value(QStringLiteral("value")).toString());
    url.setQuery(query);
    m_currentFeedURL = url;
    QNetworkReply *reply = m_network.get(request(url));
    m_reply = reply;
    // Stops an oversized feed while it is still arriving. The abort ends in feedFinished() with a
    // network error.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { feedFinished(reply); });
}

void KesLinuxUpdater::feedFinished(QNetworkReply *reply)
{
    // The reply is still emitting its signal, so it must not be deleted directly.
    reply->deleteLater();
    m_reply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("The update feed could not be read."), networkError(reply));
        return;
    }
    // Asking for one byte more than allowed shows an overrun without reading all of it: 4194304
    // bytes pass, 4194305 are refused.
    const QByteArray data = reply->read(kMaxFeedBytes + 1);
    if (data.size() > kMaxFeedBytes) {
        fail(QStringLiteral("The update feed is too large."));
        return;
    }
    KesErrorPtr parseError;
    const QList<KesAppcastItemPtr> items = KesAppcastParser::itemsFromData(data, &parseError);
    if (parseError) {
        fail(parseError->localizedDescription());
        return;
    }
    const auto delegate = m_delegate.lock();
    const auto driver = m_userDriver.lock();
    if (!delegate || !driver) {
        endSession(nullptr);
        return;
    }
    KesAppcastItemPtr best =
        KesAppcastParser::bestItem(items, delegate->allowedChannelsForUpdater(), buildNumber());
    if (!best) {
        const KesErrorPtr none = KesError::make(
            KesUpdaterErrorDomain, KesUpdaterNoUpdateError,
            {{KesLocalizedDescriptionKey, QStringLiteral("You're up to date!")},
             {KesLocalizedRecoverySuggestionKey, QStringLiteral("No newer version is available.")}});
        delegate->updaterDidNotFindUpdate(none);
        driver->showUpdateNotFound(none, [] {});
        // Being up to date is a normal end, so the cycle finishes without an error although the
        // delegate and the driver were given one to display.
        endSession(nullptr);
        return;
    }
    if (!best->informationOnlyUpdate &&
        m_location.mode(m_environment.sandboxMarkerPath) == KesInstallLocation::Mode::Informational) {
        // The package manager or the sandbox owns the program: tell about the update, never write it.
        auto informational = std::make_shared<KesAppcastItem>(*best);
        // The flag is set on a copy, which leaves the parsed item unchanged. In the answer below
        // it also keeps Install from starting a download.
        informational->informationOnlyUpdate = true;
        best = informational;
    }
    // Must be set before the driver is asked, because the answer may come during the call and is
    // compared with m_item.
    m_item = best;
    delegate->updaterDidFindValidUpdate(best);
    driver->showUpdateFound(best, m_userInitiated, [this, item = best](KesUpdateChoice choice) {
        // The reply may come now or later; a later one belongs to this session only.
        if (m_item != item || !m_sessionInProgress)
            return;
        if (choice == KesUpdateChoice::Install && !item->informationOnlyUpdate)
            startDownload();
        else
            endSession(nullptr);
    });
}

void KesLinuxUpdater::startDownload()
{
    const KesAppcastItemPtr item = m_item;
    if (item->archiveUrl.scheme() != u"https") {
        fail(QStringLiteral("The update archive must come from an https address."));
        return;
    }
    // The length is both the cap while receiving and the exact size required at the end, so it
    // must be known and lie between 1 byte and 1 GiB.
    if (item->archiveLength <= 0 || item->archiveLength > kMaxArchiveBytes) {
        fail(QStringLiteral("The update feed gives no valid archive length."));
        return;
    }
    const QString caches =
        m_environment.cachesFolder.isEmpty()
            ? HVFolders::cachesSubDirWithPathComponents({QStringLiteral("Updates")}).toLocalFile()
            : m_environment.cachesFolder;
    QDir().mkpath(caches);
    // mkdtemp() replaces the X's in this buffer with a unique name and creates the folder with
    // mode 0700. The real name is therefore read back from the buffer.
    QByteArray pattern = QFile::encodeName(caches + QStringLiteral("/download-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        fail(QStringLiteral("Cannot create the update's download folder."));
        return;
    }
    // Recorded before the file is opened, so that fail() can remove the folder if opening fails.
    m_downloadFolder = QFile::decodeName(pattern);
    m_downloadFile = std::make_unique<QFile>(m_downloadFolder + QStringLiteral("/update.zip"));
    if (!m_downloadFile->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(QStringLiteral("Cannot write the update download."));
        return;
    }
    m_received = 0;
    m_overLong = false;
    if (const auto driver = m_userDriver.lock()) {
        driver->showDownloadInitiated();
        driver->showDownloadDidReceiveExpectedContentLength(quint64(item->archiveLength));
    }
    QNetworkReply *reply = m_network.get(request(item->archiveUrl));
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &KesLinuxUpdater::downloadReadyRead);
    connect(reply, &QNetworkReply::finished, this, &KesLinuxUpdater::downloadFinished);
}

void KesLinuxUpdater::downloadReadyRead()
{
    if (!m_reply || !m_downloadFile || m_overLong)
        return;
    const QByteArray chunk = m_reply->readAll();
    // The test comes before the write. With 1000 bytes announced and 900 received, a chunk of 150
    // is dropped whole and the download stops.
    if (m_received + chunk.size() > m_item->archiveLength) {
        // More than the feed announced: stop at its length rather than fill the disk.
        m_overLong = true;
        // abort() emits finished() and may run downloadFinished() before it returns, so m_overLong
        // has to be set first. That handler also discards m_downloadFile, hence the return right
        // after.
        m_reply->abort();
        return;
    }
    if (m_downloadFile->write(chunk) != chunk.size()) {
        m_overLong = true;
        m_reply->abort();
        return;
    }
    m_received += chunk.size();
    if (const auto driver = m_userDriver.lock())
        driver->showDownloadDidReceiveData(quint64(chunk.size()));
}

void KesLinuxUpdater::downloadFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    if (!m_overLong && reply->error() == QNetworkReply::NoError)
        downloadReadyRead();
    // Comes before the network error test, because the abort leaves an error on the reply too and
    // would otherwise be reported as a failed connection.
    if (m_overLong) {
        fail(QStringLiteral("The update download is longer than the feed says."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("The update could not be downloaded."), networkError(reply));
        return;
    }
    // Catches a transfer that ended early without an error, such as 900 of 1000 bytes.
    if (m_received != m_item->archiveLength) {
        fail(QStringLiteral("The update download was interrupted."));
        return;
    }
    // Closing flushes QFile's buffer; the next step reads the file again by its name.
    m_downloadFile->close();
    verifyAndExtract();
}

// Takes the complete download to a staged tree. The signature is checked before the archive is
// unpacked, and m_stagedTree is set after the last check, so a quit cannot install a tree that
// failed one.
void KesLinuxUpdater::verifyAndExtract()
{
    const KesAppcastItemPtr item = m_item;
    QFile archive(m_downloadFile->fileName());
    if (!archive.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot read the update download."));
        return;
    }
    // The signature covers the whole archive, so all of it is held in memory, up to
    // kMaxArchiveBytes.
    const QByteArray bytes = archive.readAll();
    archive.close();
    const QByteArray key = publicKey();
    if (key.isEmpty() || item->archiveSignature.isEmpty() ||
        !KesCrypto::verifyEd25519WithSignatureData(item->archiveSignature, bytes, key)) {
        fail(QStringLiteral("The update's signature is not valid."));
        return;
    }
    const auto driver = m_userDriver.lock();
    if (driver)
        driver->showDownloadDidStartExtractingUpdate();
    KesErrorPtr error;
    m_stagingFolder = m_location.makeStagingFolder(&error);
    if (m_stagingFolder.isEmpty()) {
        fail(error->localizedDescription());
        return;
    }
    // The staging folder itself is private, but this subfolder becomes the program folder and
    // needs mode 0755 for other users to run it. The mode is set explicitly because mkdir() is
    // subject to the umask: 077 would leave 0700.
    const QString tree = m_stagingFolder + QStringLiteral("/tree");
    if (!QDir().mkdir(tree) ||
        !QFile::setPermissions(tree, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther)) {
        fail(QStringLiteral("Cannot create the update's staging folder."));
        return;
    }
    const bool extracted = KesUpdateArchiveExtractor::extract(
        m_downloadFile->fileName(), tree,
        [this](double progress) {
            if (const auto driver = m_userDriver.lock())
                driver->showExtractionReceivedProgress(progress);
        },
        &error);
    // The archive is no longer needed, whether extraction worked or not.
    removeDownload();
    if (!extracted) {
        fail(error->localizedDescription());
        return;
    }
    // The feed is unsigned, so its version number proves nothing: an old signed archive could be served
    // under a new number. The archive's own version decides.
    const QVariant info = platform::PropertyList::readFile(tree + u'/' + kInfoPlistPath);
    // A missing property list or version gives 0. If the feed announces 58 and the archive holds
    // 51, the update is refused below.
    const qint64 archived = leadingNumber(info.toMap().value(QStringLiteral("CFBundleVersion")).toString());
    const qint64 announced = KesUpdatesController::versionNumberFromAppcastItem(item);
    if (archived != announced) {
        fail(platform::format(
            QStringLiteral("The update holds version %@, not the version %@ the feed announced."), archived,
            announced));
        return;
    }
    // Equal versions are refused as well, so build 58 does not install 58 over itself.
    if (archived <= buildNumber()) {
        fail(platform::format(QStringLiteral("The update's version %@ is not newer than this version %@."),
                              archived, buildNumber()));
        return;
    }
    // From here on hasPendingUpdate() is true and quitting performs the exchange.
    m_stagedTree = tree;
    const auto delegate = m_delegate.lock();
    // A delegate that returns true takes over and may call the closure later to install at once;
    // otherwise the driver asks the user. Any answer but Install leaves the tree staged for the
    // quit.
    const bool handled =
        delegate && delegate->updaterWillInstallUpdateOnQuit(item, [this] { installNowAndRelaunch(); });
    if (!handled && driver) {
        driver->showReadyToInstallAndRelaunch([this](KesUpdateChoice choice) {
            if (choice == KesUpdateChoice::Install)
                installNowAndRelaunch();
        });
    }
    // The session ends while the tree still waits. Later calls of the closures are harmless after
    // an exchange, as installNowAndRelaunch() returns when nothing is staged.
    endSession(nullptr);
}

void KesLinuxUpdater::installPendingUpdate()
{
    if (m_stagedTree.isEmpty())
        return;
    KesErrorPtr error;
    if (!m_location.exchange(m_stagedTree, &error))
        XVLogError(QStringLiteral("Update not installed: %@"), error->localizedDescription());
    // The staging folder now holds the old tree (or the unused new one); the next start removes it.
    m_stagedTree.clear();
    m_stagingFolder.clear();
}

void KesLinuxUpdater::installNowAndRelaunch()
{
    if (m_stagedTree.isEmpty())
        return;
    const auto driver = m_userDriver.lock();
    if (driver)
        driver->showInstallingUpdate(false, [] {});
    if (const auto delegate = m_delegate.lock(); delegate && m_item)
        delegate->updaterShouldPostponeRelaunchForUpdate(m_item);
    KesErrorPtr error;
    // On failure the staged tree is deleted and the running program carries on, so nothing is left
    // to try at quit.
    if (!m_location.exchange(m_stagedTree, &error)) {
        m_stagedTree.clear();
        removeStaging();
        if (driver)
            driver->showUpdaterError(error, [] {});
        return;
    }
    // Quitting below triggers installPendingUpdate(). If this were still set, a second exchange
    // would put the old program back.
    m_stagedTree.clear();
    // Cleared without deleting the folder: it now holds the old tree, from which this process is
    // still running.
    m_stagingFolder.clear();
    const QString executable = m_location.prefix() + QStringLiteral("/bin/Kestrix");
    // The shell receives the executable as $0 and the process id as $1. Passing them as arguments
    // keeps spaces or quotes in the path from being read as shell code. "kill -0" sends no signal;
    // it tests whether the process still exists.
    if (m_environment.relaunch) {
        m_environment.relaunch(executable);
    } else {
        // The new program may start only once this one has let go of its single-instance lock.
        QProcess::startDetached(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$0\""), executable,
             QString::number(QCoreApplication::applicationPid())});
    }
    if (m_environment.quit)
        m_environment.quit();
    else
        QCoreApplication::quit();
}

void KesLinuxUpdater::fail(const QString &description, KesErrorPtr underlying)
{
    removeDownload();
    removeStaging();
    const KesErrorPtr error = updaterError(2, description, std::move(underlying));
    XVLogError(QStringLiteral("Update failed: %@"), error->description());
    if (const auto driver = m_userDriver.lock())
        driver->showUpdaterError(error, [] {});
    endSession(error);
}

// The delegate is told while the session still counts as running, so a check started from within
// that call is dropped. A null error means a normal end, including a declined or absent update.
void KesLinuxUpdater::endSession(const KesErrorPtr &error)
{
    if (const auto delegate = m_delegate.lock())
        delegate->updaterDidFinishUpdateCycle(error);
    setSessionInProgress(false);
}

// Can be called repeatedly: the members are cleared, so a second call does nothing. The file is
// closed before its folder goes.
void KesLinuxUpdater::removeDownload()
{
    if (m_downloadFile) {
        m_downloadFile->close();
        m_downloadFile.reset();
    }
    if (!m_downloadFolder.isEmpty()) {
        KesInstallLocation::removeTree(m_downloadFolder);
        m_downloadFolder.clear();
    }
}

void KesLinuxUpdater::removeStaging()
{
    if (!m_stagingFolder.isEmpty()) {
        KesInstallLocation::removeTree(m_stagingFolder);
        m_stagingFolder.clear();
    }
    // Without this, a quit would try to exchange the program with a deleted tree.
    m_stagedTree.clear();
}
