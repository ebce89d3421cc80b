#pragma once

// One policy rule: which named policies it answers (allow or deny) and the tests on a manifest that must
// all pass for it to match. Built from a rule dictionary ("Policy", "App", "!App", "Role", ...) of the
// configuration section "Policy" or of the user's lists; immutable, readable from any thread.

#include "Kes/capture/KesMacros.h"
#include "Kes/capture/KesPolicyManifest.h"
#include "Kes/capture/KesWildcardSet.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class KesPolicyRule {
public:
    enum class Field { Trigger, App, Site, Role, SubRole, ContainedInRole, Cursor };

    struct Test {
        Field field;
        std::shared_ptr<const KesWildcardSet> set;
        bool negated;

        /// Passes when the manifest's field is not empty and matching differs from the negation.
        bool passes(const KesPolicyManifest &manifest) const;
    };

    /// The 15 policy names in their fixed order.
    static const QStringList &policyIdentifiers();

    /// Builds the rule; the lists are expanded with the macros (none: no expansion).
    explicit KesPolicyRule(const QVariantMap &dictionary, const std::shared_ptr<const KesMacros> &macros);

    /// The number of tests when all pass (the rule's specificity); 0 when one fails or there is none.
    unsigned evaluateWithManifest(const KesPolicyManifest &manifest) const;

    /// YES or NO for a policy this rule answers; none for the others.
    std::optional<bool> answerFor(const QString &policy) const;
    const QHash<QString, bool> &policy() const { return m_policy; }
    const std::vector<Test> &blocks() const { return m_blocks; }
    const QString &description() const { return m_description; }

private:
    QHash<QString, bool> m_policy;
    std::vector<Test> m_blocks;
    QString m_description;
};

/// The rule dictionary of the user's application list: {"Policy": "deny-app", "App": list}, or with
/// include mode on {"Policy": "deny-app", "!App": list} (every application not listed is refused).
QVariantMap KesAppListRuleDictionary(const QStringList &apps, bool includeMode);
/// The rule dictionary of the user's website list: {"Policy": "deny-site", "Site": the rules, each with
/// ";urlmatcher;" in front}.
QVariantMap KesWebsiteListRuleDictionary(const QStringList &websites);
