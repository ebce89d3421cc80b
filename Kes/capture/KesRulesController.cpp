/*
 * Keeps the user's application and website lists in the settings, tells observers when they
 * change, and remembers the latest policy decisions to explain a refusal. Edits are written
 * through the settings controller; its change notice comes back to observeValueForKeyPath(), which
 * drops stale state and then calls the change observers. Policy answers arrive through
 * recordPolicyDecision() and are filed by application. denyDecisionStringForApp() later reads
 * those records to word the status text, so it can explain only what was asked since the last list
 * or mode change.
 */
#include "Kes/capture/KesRulesController.h"

#include "Kes/capture/KesWebUrlMatcher.h"
#include "Kes/shell/core/KesLogger.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDefaultsController.h"
#include "XVKit/XVStringUtils.h"
#include "XVKit/XVSystemQueries.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/StringFormat.h"

#include <QCoreApplication>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

const QString kInclude = QStringLiteral("include");
const QString kExclude = QStringLiteral("exclude");
constexpr uint kStatusNameLength = 40;

QString keyPath(const QString &key)
{
    // The settings controller addresses a value by this prefixed path, while the defaults store is
    // read with the bare key.
    return QStringLiteral("values.") + key;
}

const QStringList &observedKeys()
{
    // The constructor and destructor both walk this list, which keeps registration and removal
    // paired. A key added here also needs a branch in observeValueForKeyPath() to be announced.
    static const QStringList keys = {KesRulesAppsListKey, KesRulesAppsListModeKey, KesRulesWebsitesListKey,
                                     KesIncompatibleAppsKey, KesIncompatibleAppsOverrideKey};
    return keys;
}

QStringList withoutRepeats(const QStringList &list)
{
    // The first occurrence keeps its place: [b, a, b] becomes [b, a]. The comparison is
    // case-sensitive.
    QStringList unique;
    QSet<QString> seen;
    for (const QString &item : list)
        if (!seen.contains(item)) {
            seen.insert(item);
            unique.append(item);
        }
    return unique;
}

// An array of strings; anything else reads as empty.
QStringList stringArray(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList list;
    for (const QVariant &item : value.toList()) {
        // One item of another type discards the whole stored list, unlike configStrings(), which
        // skips just that item.
        if (item.typeId() != QMetaType::QString)
            return {};
        list.append(item.toString());
    }
    return list;
}

QStringList configStrings(const QString &name)
{
    QStringList list;
    for (const QVariant &item : XVConfigUtils::arrayWithConfigName(name))
        if (item.typeId() == QMetaType::QString)
            list.append(item.toString());
    return list;
}

QString tr(const char *text)
{
    // A free function has no class context of its own, so the translation context is named here.
    return QCoreApplication::translate("KesRulesController", text);
}

} // namespace

std::shared_ptr<KesRulesController> KesRulesController::sharedInstance()
{
    static const auto instance = std::make_shared<KesRulesController>(XVDefaults::defaultsController());
    return instance;
}

KesRulesController::KesRulesController(XVDefaultsController &settings, AppNameProvider appName)
    : m_settings(settings),
      m_appName(appName ? std::move(appName) : AppNameProvider(XVAppNameForBundleIdentifier))
{
    // The old key is moved before any observer is registered, so the move itself causes no change
    // notice to this object.
    migrate(m_settings.defaults());
    // Gives both decision stores their capacity before policy answers can be recorded.
    clearDecisions();
    // The initial option asks for a notice at registration; no change observer can be attached
    // yet, so such a notice only resets caches.
    for (const QString &key : observedKeys())
        m_settings.addObserver(this, keyPath(key), XVKeyValueObserver::OptionInitial);
    m_observing = true;
}

KesRulesController::~KesRulesController()
{
    // The settings controller is given this object's address, so the registrations must end before
    // the object does.
    if (m_observing)
        for (const QString &key : observedKeys())
            m_settings.removeObserver(this, keyPath(key));
}

void KesRulesController::migrate(platform::UserDefaults &defaults)
{
    const QStringList blocked = stringArray(defaults.objectForKey(KesRulesBlockedAppsKey));
    if (blocked.isEmpty())
        return;
    // The old list replaces the current one instead of being merged with it. Removing the old key
    // afterwards makes later starts return early.
    defaults.setObject(blocked, KesRulesAppsListKey);
    defaults.removeObjectForKey(KesRulesBlockedAppsKey);
}

QString KesRulesController::coerceAppsListMode(const QString &mode)
{
    // Any text but the exact "include" reads as "exclude", including an empty or unset value. Both
    // reading and writing the mode pass through here.
    return mode == kInclude ? kInclude : kExclude;
}

QStringList KesRulesController::keyPathsForValuesAffectingAppsListMode()
{
    return {keyPath(KesRulesAppsListModeKey)};
}

QStringList KesRulesController::keyPathsForValuesAffectingIncompatibleAppsList()
{
    return {keyPath(KesIncompatibleAppsKey), keyPath(KesIncompatibleAppsOverrideKey)};
}

int KesRulesController::addChangeObserver(ChangeObserver observer)
{
    // Tokens are not reused, so a token kept after removal cannot remove a later observer.
    const int token = m_nextToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void KesRulesController::removeChangeObserver(int token)
{
    m_observers.erase(token);
}

void KesRulesController::announce(Change change)
{
    // A copy: an observer may remove itself while being told.
    const auto observers = m_observers;
    for (const auto &[token, observer] : observers)
        if (m_observers.count(token))
            observer(change);
}

void KesRulesController::observeValueForKeyPath(const QString &path, const void *, const QVariantMap &,
                                                void *)
{
    const QString key = XVDefaultsController::keyForKeyPath(path);
    // Recorded decisions were made under the old lists. They go before the announcement, so that
    // answers recorded by observers reacting to it are kept.
    clearDecisions();
    if (key == KesRulesAppsListKey) {
        // Must precede the announcement, or an observer calling appsList() would get the old
        // order.
        m_cachedSortedAppsList.reset();
        announce(Change::AppsList);
    } else if (key == KesRulesAppsListModeKey) {
        announce(Change::AppsListMode);
    } else if (key == KesRulesWebsitesListKey) {
        announce(Change::WebsitesList);
    } else if (key == KesIncompatibleAppsKey || key == KesIncompatibleAppsOverrideKey) {
        announce(Change::IncompatibleAppsList);
    }
}

QStringList KesRulesController::stringList(const QString &key) const
{
    return stringArray(m_settings.defaults().objectForKey(key));
}

QString KesRulesController::appsListMode() const
{
    return coerceAppsListMode(m_settings.defaults().stringForKey(KesRulesAppsListModeKey));
}

void KesRulesController::setAppsListMode(const QString &mode)
{
    m_settings.setValueForKeyPath(coerceAppsListMode(mode), keyPath(KesRulesAppsListModeKey));
}

QStringList KesRulesController::internalAppsList() const
{
    // The list in stored order, possibly with repeats; edits start from this one, while appsList()
    // gives the sorted form for display.
    return stringList(KesRulesAppsListKey);
}

QStringList KesRulesController::appsList()
{
    if (!m_cachedSortedAppsList) {
        const QStringList apps = withoutRepeats(internalAppsList());
        std::vector<std::pair<QString, QString>> named;
        named.reserve(apps.size());
        // Names are looked up once per application here, not at each comparison of the sort.
        for (const QString &app : apps)
            named.emplace_back(m_appName(app), app);
        // The sort ignores case, and being stable it keeps applications with equal names in their
        // stored order.
        std::stable_sort(named.begin(), named.end(), [](const auto &a, const auto &b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        QStringList sorted;
        for (const auto &entry : named)
            sorted.append(entry.second);
        m_cachedSortedAppsList = sorted;
    }
    return *m_cachedSortedAppsList;
}

QStringList KesRulesController::incompatibleAppsList() const
{
    // Both lists come from the configuration. With [a, b] incompatible and [b] overridden, the
    // result is [a].
    const QSet<QString> overridden = [] {
        const QStringList list = configStrings(KesIncompatibleAppsOverrideKey);
        return QSet<QString>(list.cbegin(), list.cend());
    }();
    QStringList apps;
    for (const QString &app : configStrings(KesIncompatibleAppsKey))
        if (!overridden.contains(app))
            apps.append(app);
    return apps;
}

void KesRulesController::storeAppsList(const QStringList &apps)
{
    m_settings.setValueForKeyPath(apps, keyPath(KesRulesAppsListKey));
}

QList<int> KesRulesController::addApps(const QStringList &apps)
{
    QStringList stored = internalAppsList();
    for (const QString &app : apps)
        if (!stored.contains(app))
            stored.append(app);
    storeAppsList(stored);
    // The rows must come from the list after storing: the change notice drops the cached order,
    // and new entries can land anywhere in the sorted list. Storing [c] and adding [a, d], with
    // names equal to identifiers, gives [a, c, d] and rows 0 and 2.
    const QStringList sorted = appsList();
    QList<int> rows;
    for (const QString &app : apps) {
        const int row = static_cast<int>(sorted.indexOf(app));
        // An application given twice yields its row once.
        if (row >= 0 && !rows.contains(row))
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void KesRulesController::removeApps(const QStringList &apps)
{
    QStringList kept = internalAppsList();
    // Works on the stored list, so repeated entries of a removed application all go.
    kept.removeIf([&apps](const QString &app) { return apps.contains(app); });
    storeAppsList(kept);
}

QStringList KesRulesController::websitesList() const
{
    return withoutRepeats(stringList(KesRulesWebsitesListKey));
}

QList<int> KesRulesController::addWebsites(const QStringList &websites)
{
    // Stored rules stay in front in their order, since the first occurrence is the one kept.
    const QStringList merged = withoutRepeats(websitesList() + websites);
    setWebsites(merged);
    QList<int> rows;
    // Repeats may leave the merged list shorter than the number of strings given.
    for (qsizetype row = std::max<qsizetype>(0, merged.size() - websites.size()); row < merged.size(); ++row)
        rows.append(static_cast<int>(row));
    return rows;
}

void KesRulesController::removeWebsites(const QStringList &websites)
{
    QStringList kept = websitesList();
    kept.removeIf([&websites](const QString &site) { return websites.contains(site); });
    setWebsites(kept);
}

void KesRulesController::setWebsites(const QStringList &websites)
{
    m_settings.setValueForKeyPath(websites, keyPath(KesRulesWebsitesListKey));
}

void KesRulesController::clearDecisions()
{
    // Fresh caches replace the old ones, so this both empties them and sets their capacity.
    m_appDecisions = XVSimpleCache<QString, KesPolicyDecision>(kMaxDecisionApps, false);
    m_siteDecisions = XVSimpleCache<QString, KesPolicyDecision>(kMaxDecisionApps, false);
}

void KesRulesController::recordPolicyDecision(const KesPolicyManifest &manifest, const QString &policy,
                                              bool result, const QString &decider, KesLogger *logger)
{
    static const QSet<QString> logged = {QStringLiteral("app"), QStringLiteral("site"),
                                         QStringLiteral("probe"), QStringLiteral("discover")};
    // "discover" is logged whatever decided it; the other three are logged only when a rule did,
    // which keeps plain fallback answers out of the log.
    if (logger && logged.contains(policy) &&
        (policy == QStringLiteral("discover") || decider != KesFallbackDecider))
        logger->logObject(platform::format(QStringLiteral("%@ %@ %@ %@"), policy, result ? 1 : 0, decider,
                                           manifest.description()),
                          QStringLiteral("decision"));

    if (policy == QStringLiteral("app"))
        m_appDecisions.cacheObject(
            std::make_shared<KesPolicyDecision>(KesPolicyDecision{result, decider, manifest}),
            manifest.app());
    else if (policy == QStringLiteral("site"))
        m_siteDecisions.cacheObject(
            std::make_shared<KesPolicyDecision>(KesPolicyDecision{result, decider, manifest}),
            manifest.app());
}

std::optional<KesPolicyDecision> KesRulesController::appDecision(const QString &app) const
{
    const auto decision = m_appDecisions.retrieveObjectForKey(app);
    return decision ? std::optional<KesPolicyDecision>(*decision) : std::nullopt;
}

std::optional<KesPolicyDecision> KesRulesController::siteDecision(const QString &app) const
{
    const auto decision = m_siteDecisions.retrieveObjectForKey(app);
    return decision ? std::optional<KesPolicyDecision>(*decision) : std::nullopt;
}

QString KesRulesController::blockingWebsiteRuleForSite(const QString &site) const
{
    // Without a page there is nothing to match, and the null result tells the caller that no rule
    // applies.
    if (site.isEmpty())
        return QString();
    QString best;
    for (const QString &rule : websitesList()) {
        const KesWebUrlMatcher matcher(rule);
        if (!matcher.isValid() || !matcher.matches(site))
            continue;
        // The shortest matching rule is named; on equal length the earlier one in the list stays,
        // because the comparison is strict.
        if (best.isNull() || matcher.canonicalString().size() < best.size())
            best = matcher.canonicalString();
    }
    return best;
}

QString KesRulesController::denyDecisionStringForApp(const QString &app) const
{
    if (app == XVOwnBundleIdentifier())
        return QString();
    const std::optional<KesPolicyDecision> appRecord = appDecision(app);
    std::optional<KesPolicyDecision> chosen;
    // A refused application settles the matter. The site record counts only when the application
    // was recorded as allowed; with no application record, nothing is chosen and the text is
    // empty.
    if (!appRecord || !appRecord->result) {
        chosen = appRecord;
    } else {
        const std::optional<KesPolicyDecision> siteRecord = siteDecision(app);
        if (siteRecord && !siteRecord->result)
            chosen = siteRecord;
    }
    if (!chosen)
        return QString();

    QString name;
    if (chosen->decider == KesIncompatibleAppsListRuleId) {
        return platform::format(tr("%@ is not compatible"), m_appName(app));
    } else if (chosen->decider == KesUserAppsListRuleId) {
        name = m_appName(chosen->manifest.app());
    } else if (chosen->decider == KesUserWebsitesListRuleId) {
        name = blockingWebsiteRuleForSite(chosen->manifest.site());
        if (name.isEmpty()) {
            const QUrl url(chosen->manifest.site());
            if (!url.host().isEmpty()) {
                const QString path = url.path();
                name = path.isEmpty() || path == QStringLiteral("/") ? url.host() : url.host() + path;
            }
        }
    } else {
        // A refusal by a configured rule or the fallback gets no text, since the wording here
        // covers only the incompatible list and the user's own lists.
        return QString();
    }
    if (name.isEmpty())
        return QString();
    return platform::format(tr("%@ is excluded"), XVTruncateString(name, kStatusNameLength));
}
