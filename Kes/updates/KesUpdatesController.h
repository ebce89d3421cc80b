#pragma once

// Everything the user sees of program updates: one status string, the recorded facts about the newest
// found update, the policy switch and the display texts. The controller owns the updater, answers its
// delegate questions and plays its user-driver role, so the updater shows no windows of its own. Each
// change is announced with KesUpdatesControllerStatusChangedNotification (the controller as sender) and a
// key-value change of "showSubtleNotification". Main thread only.
//
// A feed address in AppcastOverrideURL is a plain setting anyone can write, so an update from such a feed
// is never installed without the user's own request, whatever the policy.

#include "Kes/updates/KesAppcastItem.h"
#include "Kes/updates/KesUpdater.h"
#include "Kes/updates/KesUpdaterDelegate.h"
#include "Kes/updates/KesUpdaterUserDriver.h"
#include "Platform/foundation/KesError.h"
#include "XVKit/XVKeyValueObservable.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

inline const QString KesUpdatesControllerStatusChangedNotification =
    QStringLiteral("KesUpdatesControllerStatusChangedNotification");

/// The updater's own error domain and its "no update found" code.
inline const QString KesUpdaterErrorDomain = QStringLiteral("KesUpdaterErrorDomain");
constexpr qint64 KesUpdaterNoUpdateError = 1001;
/// The error user-info entry of a recovery suggestion.
inline const QString KesLocalizedRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
/// The URL-loading error domain (network failures under an updater error).
inline const QString KesURLErrorDomain = QStringLiteral("NSURLErrorDomain");

class KesUpdatesController final : public KesUpdaterDelegate,
                                   public KesUpdaterUserDriver,
                                   public XVKeyValueObservable,
                                   public std::enable_shared_from_this<KesUpdatesController> {
public:
    struct Environment {
        /// Makes the one updater; required.
        std::function<std::shared_ptr<KesUpdater>()> makeUpdater;
        /// Empty members take the real sources: the clock, the browser, the running build number, short
        /// version and the product name.
        std::function<QDateTime()> now;
        std::function<void(const QUrl &)> openUrl;
        std::function<qint64()> buildNumber;
        std::function<QString()> shortVersion;
        std::function<QString()> displayName;
    };

    static inline const QString StatusWaiting = QStringLiteral("waiting");
    static inline const QString StatusCurrent = QStringLiteral("current");
    static inline const QString StatusChecking = QStringLiteral("checking");
    static inline const QString StatusAvailable = QStringLiteral("available");
    static inline const QString StatusDownloading = QStringLiteral("downloading");
    static inline const QString StatusExtracting = QStringLiteral("extracting");
    static inline const QString StatusInstalled = QStringLiteral("installed");
    static inline const QString StatusInstalling = QStringLiteral("installing");
    static inline const QString StatusError = QStringLiteral("error");

    static inline const QString LastUpdateInfoDateKey = QStringLiteral("LastUpdateInfoDate");
    static inline const QString LastUpdateFoundVersionKey = QStringLiteral("LastUpdateFoundVersion");
    static inline const QString LastUpdateShownVersionKey = QStringLiteral("LastUpdateShownVersion");
    static inline const QString AppcastOverrideURLKey = QStringLiteral("AppcastOverrideURL");
    static inline const QString BetaUpdatesKey = QStringLiteral("BetaUpdates");
    static inline const QString DidRestartToUpdateKey = QStringLiteral("DidRestartToUpdate");

    /// Makes the controller and starts its updater.
    static std::shared_ptr<KesUpdatesController> create(Environment environment);
    ~KesUpdatesController() override;

    QString status() const { return m_status; }
    QUrl feedUrl() const { return m_feedUrl; }
    std::optional<QString> informationalString() const { return m_informationalString; }
    QString availableDisplayVersion() const { return m_availableDisplayVersion; }
    std::optional<QDateTime> availableEffectiveDate() const { return m_availableEffectiveDate; }
    std::optional<QString> availableReleaseNotes() const { return m_availableReleaseNotes; }
    const std::shared_ptr<KesUpdater> &updater() const { return m_updater; }
    KesAppcastItemPtr appcastItem() const { return m_appcastItem; }
    KesErrorPtr lastUpdaterError() const { return m_lastUpdaterError; }
    std::optional<qint64> installRequestedVersion() const { return m_installRequestedVersion; }
    bool installCheckSessionActive() const { return m_installCheckSessionActive; }
    bool sessionIsUserInitiated() const { return m_sessionIsUserInitiated; }
    bool informationOnlyUpdate() const { return m_informationOnlyUpdate; }
    QUrl infoURL() const { return m_infoURL; }
    quint64 downloadExpectedContentLength() const { return m_downloadExpectedContentLength; }
    quint64 downloadReceivedContentLength() const { return m_downloadReceivedContentLength; }
    double extractionProgress() const { return m_extractionProgress; }
    bool holdsUpdateReply() const { return static_cast<bool>(m_updateReplyBlock); }
    bool holdsImmediateInstallation() const { return static_cast<bool>(m_immediateInstallationBlock); }

    void checkForUpdates();
    void checkForUpdatesInBackground();
    bool canCheckForUpdates() const;
    /// "off", "notify" or "auto"; setUpdatesPolicy() ignores any other text.
    QString updatesPolicy() const;
    void setUpdatesPolicy(const QString &policy);
    bool usesFeedOverride() const;
    /// The action of every install, learn-more and relaunch button.
    void performInstall();
    void startInstallCheckIfPossible();
    void clearInstallRequest();

    bool isUpToDate() const;
    /// LastUpdateFoundVersion; an invalid QVariant when unset.
    QVariant availableVersion() const;
    void setAvailableVersion(const QVariant &version);
    std::optional<QDateTime> lastUpdateInfoDate() const;
    void setLastUpdateInfoDate(const std::optional<QDateTime> &date);

    bool showSubtleNotification() const;
    void didShowReleaseNotes();
    bool showProminentNotification() const { return false; }
    void updateActivity();

    std::optional<QString> lastErrorDisplayString() const;
    QString downloadProgressString() const;
    QString extractionProgressString() const;
    QString titleString() const;
    QString actionButtonTitle() const;
    QString availableEntityString() const;
    QString availableEntityDescription(bool includingRunningVersion) const;
    QString titleSymbolName() const;
    QString viewUpdateButtonTitle() const;
    QString genericTitleString() const;

    static qint64 versionNumberFromAppcastItem(const KesAppcastItemPtr &item);
    static std::optional<QDateTime> effectiveDateFromAppcastItem(const KesAppcastItemPtr &item);

    /// "status", "canCheckForUpdates" and "showSubtleNotification".
    QVariant valueForKey(const QString &key) const override;

    // KesUpdaterDelegate
    bool updaterMayPerformUpdateCheck() override;
    std::optional<QString> feedUrlStringForUpdater() override;
    QList<QVariantMap> feedParametersForUpdater(bool sendingSystemProfile) override;
    QSet<QString> allowedChannelsForUpdater() override;
    void updaterDidFindValidUpdate(const KesAppcastItemPtr &item) override;
    void updaterDidNotFindUpdate(const KesErrorPtr &error) override;
    bool updaterShouldPostponeRelaunchForUpdate(const KesAppcastItemPtr &item) override;
    bool updaterWillInstallUpdateOnQuit(const KesAppcastItemPtr &item,
                                        std::function<void()> immediateInstallationBlock) override;
    void updaterDidFinishUpdateCycle(const KesErrorPtr &error) override;

    // KesUpdaterUserDriver
    void showUserInitiatedUpdateCheck(std::function<void()> cancellation) override;
    void showUpdateFound(const KesAppcastItemPtr &item, bool userInitiated, Reply reply) override;
    void showUpdateNotFound(const KesErrorPtr &error, Acknowledgement acknowledgement) override;
    void showUpdaterError(const KesErrorPtr &error, Acknowledgement acknowledgement) override;
    void showDownloadInitiated() override;
    void showDownloadDidReceiveExpectedContentLength(quint64 expectedContentLength) override;
    void showDownloadDidReceiveData(quint64 length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(Reply reply) override;
    void showInstallingUpdate(bool applicationTerminated,
                              std::function<void()> retryTerminatingApplication) override;

private:
    explicit KesUpdatesController(Environment environment);
    void start();
    void setStatus(const QString &status);
    void updaterStateChanged();
    QDateTime now() const;
    qint64 buildNumber() const;
    QString displayName() const;

    Environment m_environment;
    QString m_status;
    QUrl m_feedUrl;
    std::optional<QString> m_informationalString;
    QString m_availableDisplayVersion;
    std::optional<QDateTime> m_availableEffectiveDate;
    std::optional<QString> m_availableReleaseNotes;
    std::shared_ptr<KesUpdater> m_updater;
    KesAppcastItemPtr m_appcastItem;
    KesErrorPtr m_lastUpdaterError;
    Reply m_updateReplyBlock;
    std::function<void()> m_immediateInstallationBlock;
    std::optional<qint64> m_installRequestedVersion;
    bool m_installCheckSessionActive = false;
    bool m_sessionIsUserInitiated = false;
    bool m_informationOnlyUpdate = false;
    QUrl m_infoURL;
    quint64 m_downloadExpectedContentLength = 0;
    quint64 m_downloadReceivedContentLength = 0;
    double m_extractionProgress = 0;
};
