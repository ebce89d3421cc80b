#pragma once

// The program's own updater: reads an https feed, picks the newest item of the allowed channels, downloads
// its archive into a private folder under Caches (stopping at the length the feed gives), checks its
// Ed25519 signature against the compiled-in key, extracts it beside the install folder and checks the
// version inside it; the new tree replaces the old one by one exchange at quit, or at once before a
// relaunch. A program the package manager or a sandbox owns is never written: its updates are
// informational. Main thread only; one session at a time.

#include "Kes/updates/KesInstallLocation.h"
#include "Kes/updates/KesUpdater.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>

#include <memory>

class QFile;
class QNetworkReply;

class KesLinuxUpdater final : public QObject, public KesUpdater {
public:
    static constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxArchiveBytes = qint64(1024) * 1024 * 1024;
    static constexpr int kScheduleCheckMs = 60 * 60 * 1000;
    static inline const QString ChecksAutomaticallyKey = QStringLiteral("UpdaterChecksAutomatically");
    static inline const QString DownloadsAutomaticallyKey = QStringLiteral("UpdaterDownloadsAutomatically");

    struct Environment {
        /// The install folder; empty: the running program's.
        QString prefix;
        /// The configured feed; empty: none (no checks unless the delegate names one).
        QUrl feedURL;
        /// Where downloads go; empty: the program's Caches folder.
        QString cachesFolder;
        /// The running build number; empty: the main bundle's.
        std::function<qint64()> buildNumber;
        /// Certificates trusted beside the system's (tests: the loopback server's).
        QList<QSslCertificate> extraCaCertificates;
        /// Replaces the compiled-in signing key; only code can set it (tests sign with their own pair).
        QByteArray publicKeyForTesting;
        /// Starts the installed program once this one has ended; empty: a detached waiter does it.
        std::function<void(const QString &executable)> relaunch;
        /// Ends the program after the exchange for a relaunch; empty: the application quits.
        std::function<void()> quit;
        QString sandboxMarkerPath = QStringLiteral("/.flatpak-info");
    };

    explicit KesLinuxUpdater(Environment environment);
    ~KesLinuxUpdater() override;

    void setDelegate(std::weak_ptr<KesUpdaterDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    void setUserDriver(std::weak_ptr<KesUpdaterUserDriver> userDriver) override
    {
        m_userDriver = std::move(userDriver);
    }
    void setStateChangedHandler(std::function<void()> handler) override
    {
        m_stateChanged = std::move(handler);
    }
    bool startUpdater(KesErrorPtr *error = nullptr) override;
    void clearFeedURLFromUserDefaults() override;
    bool canCheckForUpdates() const override { return !m_sessionInProgress; }
    bool sessionInProgress() const override { return m_sessionInProgress; }
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool value) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool value) override;
    double updateCheckIntervalSeconds() const override { return 86400; }
    QUrl feedURL() const override;
    void checkForUpdates() override { beginSession(true); }
    void checkForUpdatesInBackground() override { beginSession(false); }

    const KesInstallLocation &installLocation() const { return m_location; }
    /// The exchange at quit; also run by the application's aboutToQuit.
    void installPendingUpdate();
    bool hasPendingUpdate() const { return !m_stagedTree.isEmpty(); }

private:
    void beginSession(bool userInitiated);
    void setSessionInProgress(bool value);
    void feedFinished(QNetworkReply *reply);
    void startDownload();
    void downloadReadyRead();
    void downloadFinished();
    void verifyAndExtract();
    void installNowAndRelaunch();
    void fail(const QString &description, KesErrorPtr underlying = nullptr);
    void endSession(const KesErrorPtr &error);
    void removeDownload();
    void removeStaging();
    QNetworkRequest request(const QUrl &url) const;
    qint64 buildNumber() const;
    QByteArray publicKey() const;

    Environment m_environment;
    KesInstallLocation m_location;
    QNetworkAccessManager m_network;
    QTimer m_scheduleTimer;
    std::weak_ptr<KesUpdaterDelegate> m_delegate;
    std::weak_ptr<KesUpdaterUserDriver> m_userDriver;
    std::function<void()> m_stateChanged;
    bool m_sessionInProgress = false;
    bool m_userInitiated = false;
    QUrl m_currentFeedURL;
    KesAppcastItemPtr m_item;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_downloadFile;
    QString m_downloadFolder;
    qint64 m_received = 0;
    bool m_overLong = false;
    QString m_stagingFolder;
    QString m_stagedTree;
};
