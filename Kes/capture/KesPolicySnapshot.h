#pragma once

// One policy's rules as they stood when the snapshot was taken, answerable from any thread: the rules
// and manifests are immutable, and a snapshot has no cache and reports no decision. The policy object
// itself is main-thread only; work on other threads (the clipboard queue) asks a snapshot instead.

#include "Kes/capture/KesPolicyManifest.h"
#include "Kes/capture/KesPolicyRule.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KesPolicySnapshot {
public:
    using RuleTable = std::vector<std::pair<QString, std::shared_ptr<const KesPolicyRule>>>;

    KesPolicySnapshot(QString policy, RuleTable rules)
        : m_policy(std::move(policy)), m_rules(std::move(rules))
    {}

    /// The most specific matching rule's answer, an allowing rule winning among equally specific ones;
    /// none when no rule matches. The deciding rule's identifier goes to the decider.
    static std::optional<bool> evaluateRules(const RuleTable &rules, const QString &policy,
                                             const KesPolicyManifest &manifest, QString *decider);

    const QString &policy() const { return m_policy; }
    std::optional<bool> evaluate(const KesPolicyManifest &manifest) const
    {
        return evaluateRules(m_rules, m_policy, manifest, nullptr);
    }
    bool check(bool fallback, const KesPolicyManifest &manifest) const
    {
        return evaluate(manifest).value_or(fallback);
    }
    bool checkForApp(bool fallback, const QString &app) const
    {
        return check(fallback, KesPolicyManifest::forApp(app));
    }

private:
    QString m_policy;
    RuleTable m_rules;
};

using KesPolicySnapshotPtr = std::shared_ptr<const KesPolicySnapshot>;
