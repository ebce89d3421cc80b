#pragma once

// The keeper of the user's own rules: the application list (exclude or include mode), the website list
// and the incompatible applications. Stores them in the settings, moves the older "BlockedApps" key over
// once, tells its observers of every change so that the policy refiles its user rule sets, serves the
// settings rule sheet, and keeps the latest "app" and "site" decision per application so that the status
// menu can say why no bar appears. Main thread only.

#include "Kes/capture/KesPolicyManifest.h"
#include "XVKit/XVKeyValueObserver.h"
#include "XVKit/XVSimpleCache.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class KesLogger;
class XVDefaultsController;

namespace platform {
class UserDefaults;
}

inline const QString KesRulesAppsListKey = QStringLiteral("Rules_AppsList");
inline const QString KesRulesAppsListModeKey = QStringLiteral("Rules_AppsList_Mode");
inline const QString KesRulesWebsitesListKey = QStringLiteral("Rules_WebsitesList");
inline const QString KesRulesBlockedAppsKey = QStringLiteral("BlockedApps");
inline const QString KesIncompatibleAppsKey = QStringLiteral("IncompatibleApps");
inline const QString KesIncompatibleAppsOverrideKey = QStringLiteral("IncompatibleAppsOverride");

/// Deciders named for the user rule sets.
inline const QString KesIncompatibleAppsListRuleId = QStringLiteral("incompatible-apps-list");
inline const QString KesUserAppsListRuleId = QStringLiteral("user-apps-list");
inline const QString KesUserWebsitesListRuleId = QStringLiteral("user-websites-list");
inline const QString KesFallbackDecider = QStringLiteral("fallback");

/// The latest decision of one policy for one application.
struct KesPolicyDecision {
    bool result = false;
    QString decider;
    KesPolicyManifest manifest;
};

class KesRulesController : public XVKeyValueObserver {
public:
    enum class Change { AppsList, AppsListMode, IncompatibleAppsList, WebsitesList };
    using ChangeObserver = std::function<void(Change)>;
    using AppNameProvider = std::function<QString(const QString &bundleIdentifier)>;

    /// At most this many applications keep a decision per table; the oldest entry goes first.
    static constexpr quint64 kMaxDecisionApps = 256;

    /// The one controller, over the program's settings (made on first use).
    static std::shared_ptr<KesRulesController> sharedInstance();

    /// Migrates, then observes the list settings of the controller's store. Display names come from the
    /// provider (XVAppNameForBundleIdentifier when none is given).
    explicit KesRulesController(XVDefaultsController &settings, AppNameProvider appName = {});
    ~KesRulesController() override;
    KesRulesController(const KesRulesController &) = delete;
    KesRulesController &operator=(const KesRulesController &) = delete;

    /// Moves a non-empty "BlockedApps" list to "Rules_AppsList" and removes "BlockedApps".
    static void migrate(platform::UserDefaults &defaults);
    /// "include" for "include", else "exclude".
    static QString coerceAppsListMode(const QString &mode);
    /// The settings key paths whose changes change appsListMode() and incompatibleAppsList().
    static QStringList keyPathsForValuesAffectingAppsListMode();
    static QStringList keyPathsForValuesAffectingIncompatibleAppsList();

    /// Called on every change, after the controller's own state was updated. Returns a token.
    int addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(int token);

    QString appsListMode() const;
    void setAppsListMode(const QString &mode);
    bool isIncludeMode() const { return appsListMode() == QStringLiteral("include"); }

    /// The stored application list, unchanged.
    QStringList internalAppsList() const;
    /// Without repeats, sorted by display name (case-insensitively).
    QStringList appsList();
    /// The configuration's and the settings' "IncompatibleApps" without the members of
    /// "IncompatibleAppsOverride".
    QStringList incompatibleAppsList() const;
    /// Appends the new identifiers and returns the rows of all given ones in the refreshed appsList().
    QList<int> addApps(const QStringList &apps);
    void removeApps(const QStringList &apps);

    /// The stored website rules without repeats, in order.
    QStringList websitesList() const;
    /// Appends the strings (repeats dropped) and returns the last rows of the merged list, one per string
    /// given (never a row before the first).
    QList<int> addWebsites(const QStringList &websites);
    void removeWebsites(const QStringList &websites);
    void setWebsites(const QStringList &websites);

    void clearDecisions();
    /// Logs the decision on the logger (for "app", "site", "probe", "discover"; for all but "discover"
    /// only when a rule decided) and keeps the "app" and "site" ones per application.
    void recordPolicyDecision(const KesPolicyManifest &manifest, const QString &policy, bool result,
                              const QString &decider, KesLogger *logger);
    std::optional<KesPolicyDecision> appDecision(const QString &app) const;
    std::optional<KesPolicyDecision> siteDecision(const QString &app) const;

    /// The canonical string of the shortest user website rule that matches the page; null when none.
    QString blockingWebsiteRuleForSite(const QString &site) const;
    /// "<name> is excluded" or "<name> is not compatible" when the latest decisions refused the
    /// application because of a user list; null otherwise.
    QString denyDecisionStringForApp(const QString &app) const;

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    QStringList stringList(const QString &key) const;
    void storeAppsList(const QStringList &apps);
    void announce(Change change);

    XVDefaultsController &m_settings;
    AppNameProvider m_appName;
    std::optional<QStringList> m_cachedSortedAppsList;
    XVSimpleCache<QString, KesPolicyDecision> m_appDecisions{kMaxDecisionApps, false};
    XVSimpleCache<QString, KesPolicyDecision> m_siteDecisions{kMaxDecisionApps, false};
    std::map<int, ChangeObserver> m_observers;
    int m_nextToken = 1;
    bool m_observing = false;
};
