#include "Kes/capture/KesPolicySnapshot.h"

std::optional<bool> KesPolicySnapshot::evaluateRules(const RuleTable &rules, const QString &policy,
                                                     const KesPolicyManifest &manifest, QString *decider)
{
    unsigned best = 0;
    std::optional<bool> answer;
    for (const auto &[identifier, rule] : rules) {
        const unsigned n = rule->evaluateWithManifest(manifest);
        if (n == 0 || n < best)
            continue;
        const bool value = rule->answerFor(policy).value_or(false);
        // More tests win; among equally specific rules an allowing one wins over a denying one, and the
        // first in visiting order is named.
        if (n > best || !answer || (value && !*answer)) {
            answer = value;
            if (decider)
                *decider = identifier;
        }
        best = n;
    }
    return answer;
}
