/*
 * Keeps a table of rules for each policy and answers yes-or-no questions from it, with a fallback
 * when no rule decides. checkPolicy() goes through a per-policy cache to evaluatePolicy() and
 * reports the outcome with the deciding rule to the controller. The shared policy is rebuilt on
 * configuration loads and partly reloaded when the user's lists change, and each time fresh
 * snapshots are published. Tables, caches and m_lastDecidingRule have no lock, so other threads
 * must use sharedSnapshot() instead of the policy itself.
 */
#include "Kes/capture/KesPolicy.h"

#include "Kes/capture/KesRulesController.h"
#include "Kes/shell/core/KesConfig.h"
#include "XVKit/XVConfig.h"

#include "Platform/workspace/Workspace.h"

#include <mutex>

namespace {

const QString kAppPolicy = QStringLiteral("app");
const QString kSitePolicy = QStringLiteral("site");

// Handed out by reference so that a configuration load can swap the policy. Code that took a copy
// of the pointer keeps the older policy alive until it lets go.
std::shared_ptr<KesPolicy> &sharedSlot()
{
    static auto *slot = new std::shared_ptr<KesPolicy>(); // main thread; lives until exit
    return *slot;
}

// What the shared policy last published, for other threads.
struct PublishedSnapshots {
    std::mutex mutex;
    QHash<QString, KesPolicySnapshotPtr> snapshots;
};

PublishedSnapshots &published()
{
    static auto *instance = new PublishedSnapshots(); // lives until exit
    return *instance;
}

// The snapshots are built before the lock is taken, so readers wait only for the swap. The
// replaced ones go away after the lock is released, because the local hash outlives the guard. A
// null policy publishes an empty set.
void publish(const std::shared_ptr<KesPolicy> &policy)
{
    QHash<QString, KesPolicySnapshotPtr> snapshots;
    if (policy)
        for (const QString &name : KesPolicyRule::policyIdentifiers())
            snapshots.insert(name, policy->snapshot(name));
    std::lock_guard lock(published().mutex);
    published().snapshots.swap(snapshots);
}

} // namespace

std::shared_ptr<KesPolicy> KesPolicy::sharedInstance()
{
    // The static makes the wiring run once, on the first call; later calls just return the slot.
    static const bool started = [] {
        // The macros follow the configuration first, so that a rebuilt policy expands the new lists.
        KesMacros::sharedInstance();
        // The block uses sharedSlot() and must not call sharedInstance(): if it ran while the
        // static above is still being initialised, it would re-enter that initialisation.
        static const auto configToken = KesConfig::loadWithBlock([] {
            sharedSlot() = withConfigName(QStringLiteral("Policy"), KesMacros::sharedInstance(),
                                          KesRulesController::sharedInstance());
            publish(sharedSlot());
        });
        (void)configToken;
        KesRulesController::sharedInstance()->addChangeObserver([](KesRulesController::Change change) {
            // Looked up at every change, since a configuration load may have put another policy in
            // the slot since the observer was added.
            const std::shared_ptr<KesPolicy> policy = sharedSlot();
            if (!policy)
                return;
            if (change == KesRulesController::Change::WebsitesList)
                policy->reloadWebsiteRules();
            else
                policy->reloadAppRules();
            // Snapshots do not follow the live tables, so without this other threads would go on
            // seeing the rules from before the change.
            publish(policy);
        });
        return true;
    }();
    (void)started;
    return sharedSlot();
}

// Reads only what has been published and does not start the shared policy, so the result is null
// before the first publish and for a name that is not a policy.
KesPolicySnapshotPtr KesPolicy::sharedSnapshot(const QString &policy)
{
    std::lock_guard lock(published().mutex);
    return published().snapshots.value(policy);
}

KesPolicySnapshotPtr KesPolicy::snapshot(const QString &policy) const
{
    // A policy without rules gives a snapshot with an empty table, not a null pointer.
    return std::make_shared<const KesPolicySnapshot>(policy, m_rules.value(policy));
}

KesPolicy::KesPolicy(const QVariantMap &section, std::shared_ptr<const KesMacros> macros,
                     std::shared_ptr<KesRulesController> controller)
    : m_macros(std::move(macros)), m_controller(std::move(controller))
{
    // QVariantMap holds the section by key, so the configuration's rules are always visited in key order.
    for (auto it = section.constBegin(); it != section.constEnd(); ++it)
        if (it.value().typeId() == QMetaType::QVariantMap)
            addRuleDictionary(it.value().toMap(), it.key());
}

// The configuration's rules are filed by the constructor and the list rules after them, so new
// list rules stand behind the configured ones in a table.
std::shared_ptr<KesPolicy> KesPolicy::withConfigName(const QString &name,
                                                     std::shared_ptr<const KesMacros> macros,
                                                     std::shared_ptr<KesRulesController> controller)
{
    auto policy = std::make_shared<KesPolicy>(XVConfigUtils::dictionaryWithConfigName(name),
                                              std::move(macros), std::move(controller));
    policy->reloadAppRules();
    policy->reloadWebsiteRules();
    return policy;
}

// Files the rule under every policy it names, with the identifier as its key: adding the same
// identifier again replaces the rule. Cached answers are dropped only where a table is new, so a
// caller that changes a rule in an existing table has to reset that cache itself, as the reload
// methods do.
void KesPolicy::addRuleDictionary(const QVariantMap &dictionary, const QString &identifier)
{
    const auto rule = std::make_shared<const KesPolicyRule>(dictionary, m_macros);
    // A replaced rule leaves every table it was filed in, also those of policies it no longer answers.
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (rule->policy().contains(it.key()))
            continue;
        RuleTable &table = it.value();
        table.erase(std::remove_if(table.begin(), table.end(),
                                   [&identifier](const auto &entry) { return entry.first == identifier; }),
                    table.end());
    }
    for (const QString &policy : KesPolicyRule::policyIdentifiers()) {
        if (!rule->policy().contains(policy))
            continue;
        auto tableIt = m_rules.find(policy);
        if (tableIt == m_rules.end()) {
            tableIt = m_rules.insert(policy, RuleTable());
            resetCache(policy);
        }
        RuleTable &table = tableIt.value();
        const auto existing = std::find_if(table.begin(), table.end(), [&identifier](const auto &entry) {
            return entry.first == identifier;
        });
        // Replacing in place keeps the rule's position: reloading b in a, b, c leaves it second
        // instead of moving it to the end.
        if (existing != table.end())
            existing->second = rule;
        else
            table.emplace_back(identifier, rule);
    }
}

void KesPolicy::resetCache(const QString &policy)
{
    m_caches.insert(policy, std::make_shared<Cache>(kCacheCapacity, false));
}

void KesPolicy::reloadAppRules()
{
    // Dropped before the rules change, because cached answers were worked out from the old lists.
    resetCache(kAppPolicy);
    if (!m_controller)
        return;
    // This list is always built with false, whereas the user's list below follows the include mode
    // in force.
    addRuleDictionary(KesAppListRuleDictionary(m_controller->incompatibleAppsList(), false),
                      KesIncompatibleAppsListRuleId);
    addRuleDictionary(KesAppListRuleDictionary(m_controller->appsList(), m_controller->isIncludeMode()),
                      KesUserAppsListRuleId);
}

void KesPolicy::reloadWebsiteRules()
{
    resetCache(kSitePolicy);
    if (!m_controller)
        return;
    addRuleDictionary(KesWebsiteListRuleDictionary(m_controller->websitesList()), KesUserWebsitesListRuleId);
}

// None means that nothing decided. Without a table m_lastDecidingRule is left untouched, which is
// why checkPolicy() presets it.
std::optional<bool> KesPolicy::evaluatePolicy(const QString &policy, const KesPolicyManifest &manifest)
{
    const auto tableIt = m_rules.constFind(policy);
    if (tableIt == m_rules.constEnd())
        return std::nullopt;
    return KesPolicySnapshot::evaluateRules(*tableIt, policy, manifest, &m_lastDecidingRule);
}

std::optional<bool> KesPolicy::cachedEvaluatePolicy(const QString &policy, const KesPolicyManifest &manifest)
{
    const auto cacheIt = m_caches.constFind(policy);
    // Both are checked because a reload without a controller creates a cache even when the policy
    // has no table.
    if (cacheIt == m_caches.constEnd() || !m_rules.contains(policy))
        return evaluatePolicy(policy, manifest);
    Cache &cache = **cacheIt;
    if (const auto hit = cache.retrieveObjectForKey(manifest)) {
        m_lastDecidingRule = hit->decider;
        return hit->answer;
    }
    const std::optional<bool> answer = evaluatePolicy(policy, manifest);
    // An undecided answer is cached as well, without the fallback: a manifest no rule decides
    // gives true when asked with fallback true and false when next asked with false. The decider
    // is stored alongside, so a hit names the same rule as the first evaluation.
    cache.cacheObject(std::make_shared<CachedAnswer>(CachedAnswer{answer, m_lastDecidingRule}), manifest);
    return answer;
}

bool KesPolicy::checkPolicy(const QString &policy, bool fallback, const KesPolicyManifest &manifest,
                            KesLogger *logger)
{
    // Reset for each question, or the rule that decided the previous one could be recorded for
    // this one.
    m_lastDecidingRule = KesFallbackDecider;
    const bool result = cachedEvaluatePolicy(policy, manifest).value_or(fallback);
    // Cache hits are recorded too, not only fresh evaluations.
    if (m_controller)
        m_controller->recordPolicyDecision(manifest, policy, result, m_lastDecidingRule, logger);
    return result;
}

bool KesPolicy::checkPolicyForApp(const QString &policy, bool fallback, const QString &app)
{
    return checkPolicy(policy, fallback, KesPolicyManifest::forApp(app));
}

// The policy answers whether the application is allowed, hence the negation; with fallback true,
// an application no rule decides on is not blocked.
bool KesAppIsBlocked(const QString &bundleIdentifier, KesLogger *logger)
{
    return !KesPolicy::sharedInstance()->checkPolicy(QStringLiteral("app"), true,
                                                     KesPolicyManifest::forApp(bundleIdentifier), logger);
}

// Goes by what the process holds, the master side of a pseudo-terminal, so no list of application
// names is needed.
bool KesIsTerminalProcess(qint32 pid)
{
    return platform::Workspace::shared()->holdsPseudoTerminalMaster(pid);
}

// Looks at the user's website list only; site rules that come from the configuration do not count
// here.
bool KesHasWebsiteRules()
{
    return !KesRulesController::sharedInstance()->websitesList().isEmpty();
}
