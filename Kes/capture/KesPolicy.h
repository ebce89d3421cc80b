#pragma once

// Answers the named yes/no policies of the selection pipeline for a situation: the rules of the
// configuration section "Policy" and the three rule sets made from the user's lists, the most specific
// matching rule deciding, an allowing rule winning among equally specific ones. Rules are visited in a
// fixed order (the configuration's, then the user sets), so the rule named as deciding never depends on
// hashing. Answers are cached per policy (512 manifests each); every decision is reported to the rules
// controller. Main thread only: built, reloaded and asked there; other threads ask a snapshot.

#include "Kes/capture/KesMacros.h"
#include "Kes/capture/KesPolicyManifest.h"
#include "Kes/capture/KesPolicyRule.h"
#include "Kes/capture/KesPolicySnapshot.h"
#include "XVKit/XVSimpleCache.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KesLogger;
class KesRulesController;

class KesPolicy {
public:
    static constexpr quint64 kCacheCapacity = 512;

    /// The shared policy, rebuilt from the configuration after every change and refiling its user rule
    /// sets whenever the rules controller announces a change.
    static std::shared_ptr<KesPolicy> sharedInstance();
    /// The shared policy's rules for the policy as it last published them (after every rebuild and every
    /// change of the user lists); readable from any thread. None before the shared policy exists.
    static KesPolicySnapshotPtr sharedSnapshot(const QString &policy);
    /// The policy registers no settings defaults.
    static QVariantMap initialDefaults() { return {}; }

    /// Files every dictionary entry of the section as a rule under its key (other entries are skipped).
    /// The user rule sets come from the controller (none: the policy has only the section's rules).
    KesPolicy(const QVariantMap &section, std::shared_ptr<const KesMacros> macros,
              std::shared_ptr<KesRulesController> controller);
    /// The section read from the configuration by name, with the user-defaults entry laid over it.
    static std::shared_ptr<KesPolicy> withConfigName(const QString &name,
                                                     std::shared_ptr<const KesMacros> macros,
                                                     std::shared_ptr<KesRulesController> controller);

    /// Files the rule under every policy it answers; a rule filed again under an identifier replaces the
    /// earlier one in its place.
    void addRuleDictionary(const QVariantMap &dictionary, const QString &identifier);
    /// Refiles the incompatible-application and user application rules and empties the "app" cache.
    void reloadAppRules();
    /// Refiles the user website rules and empties the "site" cache.
    void reloadWebsiteRules();

    /// The deciding rule's answer (none when no rule decides); sets lastDecidingRule().
    std::optional<bool> evaluatePolicy(const QString &policy, const KesPolicyManifest &manifest);
    /// The same through the policy's cache.
    std::optional<bool> cachedEvaluatePolicy(const QString &policy, const KesPolicyManifest &manifest);
    /// The answer for callers: the rules' answer, else the fallback; reported to the rules controller.
    bool checkPolicy(const QString &policy, bool fallback, const KesPolicyManifest &manifest,
                     KesLogger *logger = nullptr);
    bool checkPolicyForApp(const QString &policy, bool fallback, const QString &app);

    /// The identifier of the rule that decided the latest question, or "fallback".
    const QString &lastDecidingRule() const { return m_lastDecidingRule; }

    using RuleTable = KesPolicySnapshot::RuleTable;
    /// The rules of one policy as they stand now, for asking from another thread.
    KesPolicySnapshotPtr snapshot(const QString &policy) const;
    /// The rules filed under the policy, in visiting order.
    RuleTable rulesForPolicy(const QString &policy) const { return m_rules.value(policy); }

private:
    struct CachedAnswer {
        std::optional<bool> answer;
        QString decider;
    };
    using Cache = XVSimpleCache<KesPolicyManifest, CachedAnswer>;

    void resetCache(const QString &policy);

    std::shared_ptr<const KesMacros> m_macros;
    std::shared_ptr<KesRulesController> m_controller;
    QHash<QString, RuleTable> m_rules;
    QHash<QString, std::shared_ptr<Cache>> m_caches;
    QString m_lastDecidingRule = QStringLiteral("fallback");
};

/// Whether the "app" policy refuses the application.
bool KesAppIsBlocked(const QString &bundleIdentifier, KesLogger *logger = nullptr);
/// Whether the process is a terminal by what it does (it holds a pseudo-terminal master open), whatever it
/// is called: no list needs to name it for a copy key to stay out of it, since Ctrl+C interrupts there.
bool KesIsTerminalProcess(qint32 pid);
/// Whether the user website list has rules (the pipeline asks "site" only then).
bool KesHasWebsiteRules();
