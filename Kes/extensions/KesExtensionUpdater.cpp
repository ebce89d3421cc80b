/*
 * Compares a downloaded manifest with the installed, verified extensions and either installs the
 * newer versions or records them as available. A check starts on the main queue, its response is
 * parsed on the requester's queue, and the result returns to the main queue, where members are
 * changed. Installs then run one after another, each step starting the next. m_busy is set before
 * the manifest request and must be cleared on every way out, or later checks would be ignored. The
 * policy, the time of the last check and the available versions live in the defaults.
 */
#include "Kes/extensions/KesExtensionUpdater.h"

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/extensions/KesExtensionsInstaller.h"
#include "Kes/extensions/KesProviderProvenance.h"
#include "Kes/extensions/KesUpdateCheckParams.h"
#include "Kes/runtime/KesRequester.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesTweaks.h"
#include "Platform/notification/NotificationCenter.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kPolicyKey = QStringLiteral("ExtensionUpdatePolicy");
const QString kIntervalKey = QStringLiteral("ExtensionUpdateInterval");
const QString kLastCheckKey = QStringLiteral("ExtensionUpdateLastCheck");
const QString kAvailableKey = QStringLiteral("ExtensionUpdateAvailable");
const QString kOverrideURLKey = QStringLiteral("ExtensionUpdateOverrideURL");

// A missing key and a value of another type both give an empty string, so one isEmpty test at the
// caller rejects both.
QString nonEmptyString(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Booleans and numeric strings do not count, so a manifest minimum of `true` is not read as build
// 1.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Strictly greater: an offer equal to the installed version is no update.
bool isNewer(const QString &offered, const QString &installed)
{
    return XVCompareNumeric(offered, installed) == std::weak_ordering::greater;
}

// Missing data arrives as an empty body, so the handlers need to look only at the status and at
// whether the body is empty.
KesExtensionUpdater::Fetch requesterFetch()
{
    return [](const QUrl &url, const QVariantMap &headers, qint64 maxBytes,
              KesExtensionUpdater::Completion completion) {
        KesRequester::Limits limits;
        // The limit is the caller's, since a manifest and a package have different ones.
        limits.maxResponseBytes = maxBytes;
        KesRequester::sharedInstance().request(
            url, QStringLiteral("GET"), headers, limits,
            [completion = std::move(completion)](const std::optional<QByteArray> &data, const QVariant &,
                                                 const QString &, int status,
                                                 const std::optional<QVariantMap> &responseHeaders) {
                completion(status, data.value_or(QByteArray()), responseHeaders);
            });
    };
}
} // namespace

KesExtensionUpdater::KesExtensionUpdater(std::shared_ptr<KesExtensionsInstaller> installer,
                                         ProvidersSource providersSource, DidInstall didInstall, Seams seams)
    : m_installer(std::move(installer)), m_providersSource(std::move(providersSource)),
      m_didInstall(std::move(didInstall)), m_seams(std::move(seams))
{
    // Empty seams get working defaults here, so the rest of the class calls them without testing.
    // A caller can pass its own to replace the network or the installer.
    if (!m_seams.fetch)
        m_seams.fetch = requesterFetch();
    if (!m_seams.installSigned)
        m_seams.installSigned = [weakInstaller = std::weak_ptr<KesExtensionsInstaller>(m_installer)](
                                    const QByteArray &zip, const KesExtensionUpdateEntry &entry,
                                    KesErrorPtr *error) {
            const std::shared_ptr<KesExtensionsInstaller> installer = weakInstaller.lock();
            // The seam holds the installer weakly and does not extend its life; a missing
            // installer counts as a failed update.
            if (!installer) {
                *error = KesMakeError(nullptr, QStringLiteral("The installer is gone."));
                return false;
            }
            // Passes on the identifier and version the manifest offered. Any non-null result
            // counts as installed.
            return installer->installSignedUpdateFromZipData(zip, error, entry.identifier, entry.version) !=
                   nullptr;
        };
}

// Policy and schedule

QString KesExtensionUpdater::currentPolicy()
{
    // Only the exact text "off" turns automatic updates off; an unset or unknown value means
    // "auto".
    return XVDefaults::defaults().stringForKey(kPolicyKey) == QLatin1String("off") ? QStringLiteral("off")
                                                                                   : QStringLiteral("auto");
}

double KesExtensionUpdater::checkInterval()
{
    double interval = XVDefaults::defaults().doubleForKey(kIntervalKey);
    // Written as a negation so that NaN falls back to the default as well, along with zero (the
    // value when unset) and negative numbers.
    if (!(interval > 0))
        interval = KesTweakDefaultExtensionUpdateInterval();
    // The lower bound applies to the default interval too. The result is in seconds.
    return std::max(interval, kMinimumCheckInterval);
}

QUrl KesExtensionUpdater::manifestURL()
{
    // The override replaces only the base; the query items are appended in either case. Relative
    // download paths in the manifest are resolved against this URL too.
    const QString overrideURL = XVDefaults::defaults().stringForKey(kOverrideURLKey);
    const QUrl base =
        !overrideURL.isEmpty()
            ? QUrl(overrideURL)
            : QUrl(HVSupportUtils::makerWebHost() + QStringLiteral("/extensions/kestrix-updates.json"));
    return KesUpdateCheckParams::urlByAppendingQueryItems(base, KesUpdateCheckParams::queryItems());
}

// Ignores the interval and runs even when the policy is "off", but then only records what is
// available and installs nothing.
void KesExtensionUpdater::checkForUpdates()
{
    performCheck(currentPolicy() == QLatin1String("auto"), true);
}

void KesExtensionUpdater::checkForUpdatesIfDue()
{
    if (currentPolicy() == QLatin1String("off"))
        return;
    const std::optional<QDateTime> last = XVDefaults::defaults().dateForKey(kLastCheckKey);
    // No recorded check means one is due. The interval is turned into milliseconds: at 7200
    // seconds the bound is 7,200,000, so a check made one hour ago (3,600,000) is still recent
    // enough to return.
    if (last && last->msecsTo(QDateTime::currentDateTimeUtc()) < qint64(checkInterval() * 1000))
        return;
    // Installs without asking the policy again, since "off" has already returned above.
    performCheck(true, false);
}

// Available updates

QMap<QString, QString> KesExtensionUpdater::storedAvailableVersions()
{
    QMap<QString, QString> versions;
    const std::optional<QVariantMap> stored = XVDefaults::defaults().dictionaryForKey(kAvailableKey);
    // The default iterator only fills the other branch of the expression; the loop tests `stored`
    // before it uses it. Values that are not strings are skipped.
    for (auto it = stored ? stored->cbegin() : QVariantMap::const_iterator(); stored && it != stored->cend();
         ++it)
        if (it.value().typeId() == QMetaType::QString)
            versions.insert(it.key(), it.value().toString());
    return versions;
}

void KesExtensionUpdater::setStoredAvailableVersions(const QMap<QString, QString> &versions)
{
    // Nothing available is stored as no key at all, which storedAvailableVersions reads back as an
    // empty map.
    if (versions.isEmpty()) {
        XVDefaults::defaults().removeObjectForKey(kAvailableKey);
        return;
    }
    QVariantMap map;
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        map.insert(it.key(), it.value());
    XVDefaults::defaults().setObject(map, kAvailableKey);
}

// An offer survives only while its extension is installed and still older. With a 2.0, b 1.5 and c
// 3.0 available and a 1.0 and b 1.5 installed, only a is kept: b is up to date and c is not
// installed.
QMap<QString, QString> KesExtensionUpdater::prunedAvailableVersions(const QMap<QString, QString> &available,
                                                                    const QMap<QString, QString> &installed)
{
    QMap<QString, QString> kept;
    for (auto it = available.cbegin(); it != available.cend(); ++it)
        if (installed.contains(it.key()) && isNewer(it.value(), installed.value(it.key())))
            kept.insert(it.key(), it.value());
    return kept;
}

void KesExtensionUpdater::refreshAvailability()
{
    // This status comes from stored offers, not from a check the user started.
    m_statusFromManualCheck = false;
    const QMap<QString, QString> stored = storedAvailableVersions();
    const QMap<QString, QString> pruned = prunedAvailableVersions(stored, installedDirectoryVersions());
    // Pruning can only remove entries, so equal sizes mean nothing changed and the write is
    // skipped.
    if (pruned.size() != stored.size())
        setStoredAvailableVersions(pruned);
    if (pruned.isEmpty())
        setStatus(KesExtensionUpdaterStatus::Idle, 0, QString());
    else
        setStatus(KesExtensionUpdaterStatus::UpdatesAvailable, pruned.size(), QString());
}

QSet<QString> KesExtensionUpdater::availableUpdateIdentifiers() const
{
    // Prunes at each call without saving, so an extension updated or removed since the last
    // refresh is not reported.
    const QMap<QString, QString> pruned =
        prunedAvailableVersions(storedAvailableVersions(), installedDirectoryVersions());
    return QSet<QString>(pruned.keyBegin(), pruned.keyEnd());
}

// The check

QMap<QString, QString> KesExtensionUpdater::installedDirectoryVersions() const
{
    QMap<QString, QString> versions;
    if (!m_providersSource)
        return versions;
    for (const std::shared_ptr<const KesActionProvider> &provider : m_providersSource()) {
        if (!provider)
            continue;
        const QString identifier = provider->identifier();
        const KesProviderProvenance provenance =
            KesProviderProvenance::provenanceForProvider(provider, identifier);
        // Only extensions with an installation record and a verified signature enter the map.
        // Whatever is left out here is also ignored in the manifest, as candidatesFromList looks
        // up each identifier in this map.
        if (provenance.hasInstallationRecord &&
            provenance.verificationKind == KesProviderVerificationKind::Verified && !identifier.isEmpty())
            versions.insert(identifier, provenance.version.isNull() ? QString("") : provenance.version);
    }
    return versions;
}

// None means the data is not a usable manifest, and the check ends in an error. An empty
// "extensions" array is a valid answer and leads to UpToDate.
std::optional<QVariantList> KesExtensionUpdater::manifestListFromData(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue extensions = document.object().value(QStringLiteral("extensions"));
    if (!extensions.isArray())
        return std::nullopt;
    return extensions.toVariant().toList();
}

QString KesExtensionUpdater::etagFromHeaders(const std::optional<QVariantMap> &headers)
{
    if (!headers)
        return QString();
    // HTTP header names ignore case, so a plain map lookup could miss "etag". The keys are
    // compared one by one.
    for (auto it = headers->cbegin(); it != headers->cend(); ++it)
        if (it.key().compare(QLatin1String("ETag"), Qt::CaseInsensitive) == 0) {
            const QString value = it.value().toString();
            return value.isEmpty() ? QString() : value;
        }
    return QString();
}

// An unusable element is skipped and does not spoil the others. To pass, it needs an identifier,
// version and download, an installed extension that is older, a minimum build the program meets,
// and a full URL.
QList<KesExtensionUpdateEntry>
KesExtensionUpdater::candidatesFromList(const QVariantList &list, const QMap<QString, QString> &installed,
                                        const QUrl &baseURL, qint64 programBuild)
{
    QList<KesExtensionUpdateEntry> candidates;
    // A negative build number counts as 0, so entries with a positive minimum are then left out.
    programBuild = std::max<qint64>(programBuild, 0);
    for (const QVariant &element : list) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = element.toMap();
        const QString identifier = nonEmptyString(entry, QStringLiteral("identifier"));
        const QString version = nonEmptyString(entry, QStringLiteral("version"));
        const QString download = nonEmptyString(entry, QStringLiteral("download"));
        if (identifier.isEmpty() || version.isEmpty() || download.isEmpty() ||
            !installed.contains(identifier))
            continue;
        const QVariant minimum = entry.value(QStringLiteral("kestrixVersion"));
        const qint64 minimumBuild = isNumber(minimum) ? qint64(minimum.toDouble()) : 0;
        // Compared before truncation: a minimum of 500.5 rules out build 500, although
        // minimumBuild holds 500. A minimum equal to the program's build passes.
        if (isNumber(minimum) && minimum.toDouble() > double(programBuild))
            continue;
        if (!isNewer(version, installed.value(identifier)))
            continue;
        // A relative path is taken from the manifest's place: "a/b.zip" beside a manifest in
        // /extensions/ becomes /extensions/a/b.zip on the same host. Results without a scheme or
        // host are dropped.
        const QUrl url = baseURL.resolved(QUrl(download));
        if (url.scheme().isEmpty() || url.host().isEmpty())
            continue;
        candidates << KesExtensionUpdateEntry{identifier, version, minimumBuild, url};
    }
    return candidates;
}

// Moves to the main queue first, because m_busy, the cached manifest and the status are read and
// changed there.
void KesExtensionUpdater::performCheck(bool installing, bool manual)
{
    XVDispatchMainAsync([weakSelf = weak_from_this(), installing, manual] {
        const std::shared_ptr<KesExtensionUpdater> self = weakSelf.lock();
        // A check asked for while another is running is dropped, not queued.
        if (!self || self->m_busy)
            return;
        self->m_statusFromManualCheck = manual;
        const QMap<QString, QString> installed = self->installedDirectoryVersions();
        // With nothing to update there is no request. Old offers are cleared, and m_busy needs no
        // reset as it is not set yet.
        if (installed.isEmpty()) {
            setStoredAvailableVersions({});
            self->setStatus(KesExtensionUpdaterStatus::UpToDate, 0, QString());
            return;
        }
        self->m_busy = true;
        self->setStatus(KesExtensionUpdaterStatus::Checking, 0, QString());
        QVariantMap headers;
        // The ETag is sent only when the matching body is at hand: a 304 answer carries no body,
        // so without the cached one there would be nothing to parse.
        if (!self->m_cachedManifestData.isEmpty() && !self->m_cachedManifestETag.isEmpty())
            headers.insert(QStringLiteral("If-None-Match"), self->m_cachedManifestETag);
        self->m_seams.fetch(
            manifestURL(), headers, kMaxManifestBytes,
            [weakSelf, installed, installing, cachedData = self->m_cachedManifestData,
             cachedETag = self->m_cachedManifestETag](int status, const QByteArray &body,
                                                      const std::optional<QVariantMap> &responseHeaders) {
                // If the updater has gone by now, the response is ignored.
                if (const std::shared_ptr<KesExtensionUpdater> self = weakSelf.lock())
                    self->handleManifestResponse(status, body, responseHeaders, installed, installing,
                                                 cachedData, cachedETag);
            });
    });
}

void KesExtensionUpdater::handleManifestResponse(int status, const QByteArray &body,
                                                 const std::optional<QVariantMap> &headers,
                                                 const QMap<QString, QString> &installed, bool installing,
                                                 const QByteArray &cachedData, const QString &cachedETag)
{
    // On the requester's queue: only values copied on the main queue before the request are used here.
    QByteArray manifest;
    QString etag = cachedETag;
    if (status == 200 && !body.isEmpty()) {
        manifest = body;
        if (const QString received = etagFromHeaders(headers); !received.isEmpty())
            etag = received;
    } else if (status == 304 && !cachedData.isEmpty()) {
        // The manifest is unchanged but is parsed again, since the installed versions may differ
        // from those of the last check.
        manifest = cachedData;
    }
    // Any other status leaves the manifest empty and so ends as an error.
    const std::optional<QVariantList> list =
        manifest.isEmpty() ? std::nullopt : manifestListFromData(manifest);
    std::weak_ptr<KesExtensionUpdater> weakSelf = weak_from_this();
    if (!list) {
        const QString message =
            QStringLiteral("Couldn't reach the update server (status %1).").arg(QString::number(status));
        XVDispatchMainAsync([weakSelf, message] {
            if (const std::shared_ptr<KesExtensionUpdater> self = weakSelf.lock())
                self->finishWithError(message);
        });
        return;
    }
    const QList<KesExtensionUpdateEntry> candidates =
        candidatesFromList(*list, installed, manifestURL(), HVAppInfo::adjustedVersionNumber());
    XVDispatchMainAsync([weakSelf, manifest, etag, candidates, installing] {
        const std::shared_ptr<KesExtensionUpdater> self = weakSelf.lock();
        if (!self)
            return;
        // Cached only after the list was read successfully, so an unreadable answer does not
        // replace a good cached manifest.
        self->m_cachedManifestData = manifest;
        self->m_cachedManifestETag = etag;
        self->handleCandidates(candidates, installing);
    });
}

void KesExtensionUpdater::handleCandidates(const QList<KesExtensionUpdateEntry> &candidates, bool install)
{
    // A successful check without offers still counts as a check, so its time is recorded.
    if (candidates.isEmpty()) {
        setStoredAvailableVersions({});
        markChecked();
        setStatus(KesExtensionUpdaterStatus::UpToDate, 0, QString());
        m_busy = false;
        return;
    }
    if (install) {
        setStatus(KesExtensionUpdaterStatus::Installing, 0, QString());
        // m_busy stays set through the whole chain; finishInstall clears it.
        installEntries(candidates, 0, {}, 0);
        return;
    }
    QMap<QString, QString> available;
    // Keyed by identifier, so an extension the manifest lists twice counts once in the status.
    for (const KesExtensionUpdateEntry &entry : candidates)
        available.insert(entry.identifier, entry.version);
    setStoredAvailableVersions(available);
    markChecked();
    setStatus(KesExtensionUpdaterStatus::UpdatesAvailable, available.size(), QString());
    m_busy = false;
}

// Handles one entry per call: download, return to the main queue, install, then call itself with
// the next index. The tally travels in the arguments. With entries a, b and c where b fails,
// finishInstall receives [a, c] and 1 failure. Each next call starts from a queued block, so the
// stack does not grow with the list.
void KesExtensionUpdater::installEntries(QList<KesExtensionUpdateEntry> entries, qsizetype index,
                                         QStringList updated, int failures)
{
    if (index >= entries.size()) {
        finishInstall(updated, failures);
        return;
    }
    const KesExtensionUpdateEntry entry = entries.at(index);
    m_seams.fetch(
        entry.downloadURL, {}, kMaxDownloadBytes,
        [weakSelf = weak_from_this(), entries, index, updated,
         failures](int status, const QByteArray &body, const std::optional<QVariantMap> &) mutable {
            XVDispatchMainAsync([weakSelf, entries, index, updated, failures, status, body]() mutable {
                // When the updater has gone, the chain ends here and the remaining entries are not
                // fetched.
                const std::shared_ptr<KesExtensionUpdater> self = weakSelf.lock();
                if (!self)
                    return;
                const KesExtensionUpdateEntry &entry = entries.at(index);
                // A failed download or install is logged and counted, and the chain goes on with
                // the next entry.
                if (status == 200 && !body.isEmpty()) {
                    KesErrorPtr error;
                    if (self->m_seams.installSigned(body, entry, &error)) {
                        updated << entry.identifier;
                    } else {
                        XVLogError(QStringLiteral("Extension update failed for %@: %@"), entry.identifier,
                                   KesErrorChainDescription(error));
                        ++failures;
                    }
                } else {
                    XVLogError(QStringLiteral("Extension update download failed for %@ (status %@)"),
                               entry.identifier, QString::number(status));
                    ++failures;
                }
                self->installEntries(std::move(entries), index + 1, std::move(updated), failures);
            });
        });
}

void KesExtensionUpdater::finishInstall(const QStringList &updated, int failures)
{
    setStoredAvailableVersions({});
    // Recorded even when installs failed, so the next automatic attempt waits for the full
    // interval.
    markChecked();
    // One success is enough for Updated, even if other entries failed; Error is shown only when
    // none succeeded. Each entry adds either an update or a failure, so the middle branch needs an
    // empty list, which handleCandidates has already dealt with.
    if (!updated.isEmpty()) {
        setStatus(KesExtensionUpdaterStatus::Updated, updated.size(), QString());
        if (m_didInstall)
            m_didInstall(updated);
    } else if (failures == 0) {
        setStatus(KesExtensionUpdaterStatus::UpToDate, 0, QString());
    } else {
        setStatus(KesExtensionUpdaterStatus::Error, 0,
                  QStringLiteral("One or more extensions could not be updated."));
    }
    m_busy = false;
}

// Leaves the time of the last check and the stored offers alone, so a failed check does not hold
// back the next automatic one.
void KesExtensionUpdater::finishWithError(const QString &message)
{
    setStatus(KesExtensionUpdaterStatus::Error, 0, message);
    m_busy = false;
}

void KesExtensionUpdater::markChecked()
{
    // Stored in UTC, the same clock checkForUpdatesIfDue compares with.
    XVDefaults::defaults().setObject(QDateTime::currentDateTimeUtc(), kLastCheckKey);
}

void KesExtensionUpdater::setStatus(KesExtensionUpdaterStatus status, qsizetype count, const QString &message)
{
    m_status = status;
    m_statusCount = count;
    m_statusMessage = message;
    // The fields change at once but the notification is posted later, after the current main-queue
    // step has finished. Observers read the values of that later moment, so two quick changes give
    // two posts that may both show the second status.
    XVDispatchMainAsync([weakSelf = weak_from_this()] {
        if (const std::shared_ptr<KesExtensionUpdater> self = weakSelf.lock())
            platform::NotificationCenter::defaultCenter().post(KesExtensionUpdaterStatusDidChangeNotification,
                                                               self.get());
    });
}
