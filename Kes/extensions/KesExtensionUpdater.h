#pragma once

// Keeps the installed extensions with a verified signature up to date: fetches the maker's manifest of
// current versions, compares it with the installed versions, and installs the newer ones at once (policy
// "auto") or only records them as available (a manual check with policy "off"). Progress is published as
// a status, with KesExtensionUpdaterStatusDidChangeNotification (sender: the updater) after each change.
//
// Main thread, except that the manifest is parsed and compared on the requester's queue; completions hold
// the updater weakly. Checks never overlap: one asked for while another runs is dropped.

#include "Kes/extensions/KesExtensionUpdateEntry.h"
#include "Kes/extensions/KesExtensionUpdating.h"
#include "Platform/foundation/KesError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesActionProvider;
class KesExtensionsInstaller;

inline const QString KesExtensionUpdaterStatusDidChangeNotification =
    QStringLiteral("KesExtensionUpdaterStatusDidChangeNotification");

enum class KesExtensionUpdaterStatus : quint32 {
    Idle = 0,
    Checking = 1,
    Installing = 2,
    UpToDate = 3,
    /// statusCount: the number updated.
    Updated = 4,
    /// statusCount: the number available.
    UpdatesAvailable = 5,
    /// statusMessage: the error text.
    Error = 6,
};

class KesExtensionUpdater final : public KesExtensionUpdating,
                                  public std::enable_shared_from_this<KesExtensionUpdater> {
public:
    using ProvidersSource = std::function<QList<std::shared_ptr<const KesActionProvider>>()>;
    using DidInstall = std::function<void(const QStringList &identifiers)>;
    /// One GET: the status (the requester's: 500 for a transport failure), the body, the headers. Called
    /// on any thread.
    using Completion =
        std::function<void(int status, const QByteArray &body, const std::optional<QVariantMap> &headers)>;
    /// A response over maxBytes fails like a failed transfer.
    using Fetch = std::function<void(const QUrl &url, const QVariantMap &requestHeaders, qint64 maxBytes,
                                     Completion completion)>;
    /// Installs a signed package of the entry; false with the error when it fails.
    using InstallSigned =
        std::function<bool(const QByteArray &zip, const KesExtensionUpdateEntry &entry, KesErrorPtr *error)>;
    /// What tests replace: the network and the installer.
    struct Seams {
        Fetch fetch;
        InstallSigned installSigned;
    };

    static constexpr double kMinimumCheckInterval = 3600;
    /// The manifest lists versions only; a package is at most 2 MiB unpacked.
    static constexpr qint64 kMaxManifestBytes = 1024 * 1024;
    static constexpr qint64 kMaxDownloadBytes = 4 * 1024 * 1024;

    KesExtensionUpdater(std::shared_ptr<KesExtensionsInstaller> installer, ProvidersSource providersSource,
                        DidInstall didInstall, Seams seams = {});

    /// A manual check: installs with policy "auto", else only records what is available.
    void checkForUpdates();
    void checkForUpdatesIfDue() override;
    /// "off" or "auto".
    static QString currentPolicy();
    /// Seconds between scheduled checks, at least an hour.
    static double checkInterval();
    /// The override or the built-in manifest address, with the program's query items appended.
    static QUrl manifestURL();

    /// Forgets the manual-check flag and reports the stored available updates that still apply.
    void refreshAvailability();
    QSet<QString> availableUpdateIdentifiers() const;

    KesExtensionUpdaterStatus status() const { return m_status; }
    qsizetype statusCount() const { return m_statusCount; }
    QString statusMessage() const { return m_statusMessage; }
    bool statusFromManualCheck() const { return m_statusFromManualCheck; }
    bool busy() const { return m_busy; }

    // The check's steps.
    /// Identifier to version ("" without one) of every installed extension with a verified signature.
    QMap<QString, QString> installedDirectoryVersions() const;
    /// The manifest's "extensions" array; none when the data is no such manifest.
    static std::optional<QVariantList> manifestListFromData(const QByteArray &data);
    /// The first "ETag" header (any case) with a value; null otherwise.
    static QString etagFromHeaders(const std::optional<QVariantMap> &headers);
    static QList<KesExtensionUpdateEntry> candidatesFromList(const QVariantList &list,
                                                             const QMap<QString, QString> &installed,
                                                             const QUrl &baseURL, qint64 programBuild);
    /// Keeps an identifier only while it is installed and the recorded version is newer.
    static QMap<QString, QString> prunedAvailableVersions(const QMap<QString, QString> &available,
                                                          const QMap<QString, QString> &installed);
    static QMap<QString, QString> storedAvailableVersions();
    static void setStoredAvailableVersions(const QMap<QString, QString> &versions);

private:
    void performCheck(bool installing, bool manual);
    void handleManifestResponse(int status, const QByteArray &body, const std::optional<QVariantMap> &headers,
                                const QMap<QString, QString> &installed, bool installing,
                                const QByteArray &cachedData, const QString &cachedETag);
    void handleCandidates(const QList<KesExtensionUpdateEntry> &candidates, bool install);
    void installEntries(QList<KesExtensionUpdateEntry> entries, qsizetype index, QStringList updated,
                        int failures);
    void finishInstall(const QStringList &updated, int failures);
    void finishWithError(const QString &message);
    static void markChecked();
    void setStatus(KesExtensionUpdaterStatus status, qsizetype count, const QString &message);

    std::shared_ptr<KesExtensionsInstaller> m_installer;
    ProvidersSource m_providersSource;
    DidInstall m_didInstall;
    Seams m_seams;
    bool m_busy = false;
    KesExtensionUpdaterStatus m_status = KesExtensionUpdaterStatus::Idle;
    qsizetype m_statusCount = 0;
    QString m_statusMessage;
    bool m_statusFromManualCheck = false;
    QByteArray m_cachedManifestData;
    QString m_cachedManifestETag;
};
