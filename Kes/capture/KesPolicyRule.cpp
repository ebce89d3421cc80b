/*
 * Turns a rule dictionary into answers per policy name and a list of tests, then matches manifests
 * against those tests. The constructor expands each list with the macros and makes a wildcard set
 * of it; the "Policy" set is asked about each known name once, and the remaining sets become
 * tests. Matching returns the number of tests passed, which callers compare to find the most
 * specific rule before asking answerFor(). The two functions at the end write user lists in the
 * same dictionary form, so they take the same path as configured rules.
 */
#include "Kes/capture/KesPolicyRule.h"

#include "XVKit/XVStringUtils.h"

#include "Platform/foundation/StringFormat.h"

namespace {

const QString kPolicyKey = QStringLiteral("Policy");

// Maps dictionary keys to manifest fields. The constructor also looks up each key with "!" in
// front, so a negated key needs no entry of its own.
const struct {
    const char *key;
    KesPolicyRule::Field field;
} kTestKeys[] = {
    {"Trigger", KesPolicyRule::Field::Trigger}, {"App", KesPolicyRule::Field::App},
    {"Site", KesPolicyRule::Field::Site},       {"Role", KesPolicyRule::Field::Role},
    {"SubRole", KesPolicyRule::Field::SubRole}, {"ContainedInRole", KesPolicyRule::Field::ContainedInRole},
    {"Cursor", KesPolicyRule::Field::Cursor},
};

// A string or an array of strings; anything else (and non-string items) counts as nothing.
QStringList stringList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QVariantList &&
        value.typeId() != QMetaType::QStringList)
        return {};
    QStringList list;
    for (const QVariant &item : XVArrayFromStringOrArray(value))
        if (item.typeId() == QMetaType::QString)
            list.append(item.toString());
    return list;
}

std::shared_ptr<const KesWildcardSet> setFor(const QVariant &value,
                                             const std::shared_ptr<const KesMacros> &macros)
{
    QStringList list = stringList(value);
    if (macros)
        list = macros->expandMacroArray(list);
    // A null result means there is nothing to match; the constructor then adds no answers or no
    // test for that key.
    return KesWildcardSet::create(list);
}

} // namespace

const QStringList &KesPolicyRule::policyIdentifiers()
{
    // A rule can answer only the names listed here, because the constructor tries these and
    // ignores other text in "Policy". A new policy has to be added before rules can decide it.
    static const QStringList names = {
        QStringLiteral("app"),
        QStringLiteral("site"),
        QStringLiteral("archive"),
        QStringLiteral("preprobe"),
        QStringLiteral("probe"),
        QStringLiteral("discover"),
        QStringLiteral("formatting"),
        QStringLiteral("browser-address-bar"),
        QStringLiteral("browser-address-bar-use-ax"),
        QStringLiteral("grab-kb"),
        QStringLiteral("grab-pb"),
        QStringLiteral("grab-blind"),
        QStringLiteral("assume-paste"),
        QStringLiteral("suppress"),
        QStringLiteral("web-editability"),
    };
    return names;
}

KesPolicyRule::KesPolicyRule(const QVariantMap &dictionary, const std::shared_ptr<const KesMacros> &macros)
{
    m_description = QStringLiteral("RULE:");
    if (const auto answers = setFor(dictionary.value(kPolicyKey), macros)) {
        m_description += platform::format(QStringLiteral("[%@: %@]"), kPolicyKey, answers->description());
        for (const QString &name : policyIdentifiers()) {
            // The denying form is tried first, so a list holding both "site" and "deny-site"
            // denies "site".
            if (answers->match(QStringLiteral("deny-") + name))
                m_policy.insert(name, false);
            else if (answers->match(name))
                m_policy.insert(name, true);
        }
    }

    for (const auto &entry : kTestKeys) {
        // A key and its negated form are separate tests: a rule with both "App" and "!App" needs
        // both to pass and then counts 2.
        for (const bool negated : {false, true}) {
            const QString key = (negated ? QStringLiteral("!") : QString()) + QString::fromLatin1(entry.key);
            const auto set = setFor(dictionary.value(key), macros);
            if (!set)
                continue;
            m_description += platform::format(QStringLiteral("[%@: %@]"), key, set->description());
            m_blocks.push_back(Test{entry.field, set, negated});
        }
    }
}

bool KesPolicyRule::Test::passes(const KesPolicyManifest &manifest) const
{
    const QString *text = nullptr;
    const QStringList *values = nullptr;
    switch (field) {
    case Field::Trigger:
        text = &manifest.trigger();
        break;
    case Field::App:
        text = &manifest.app();
        break;
    case Field::Site:
        text = &manifest.site();
        break;
    case Field::Role:
        text = &manifest.role();
        break;
    case Field::SubRole:
        text = &manifest.subRole();
        break;
    case Field::ContainedInRole:
        values = &manifest.parentRoles();
        break;
    case Field::Cursor:
        values = &manifest.cursors();
        break;
    }
    if (text) {
        // An unknown value fails a negated test too. In include mode, "!App" therefore does not
        // refuse a situation whose application is empty.
        if (text->isEmpty())
            return false;
        // With the set [a] negated, "b" gives false != true and passes, while "a" gives true !=
        // true and fails.
        return set->match(*text) != negated;
    }
    if (values->isEmpty())
        return false;
    // One matching member is enough for a plain test, so a negated one passes only when no member
    // matches.
    return set->matchAny(*values) != negated;
}

unsigned KesPolicyRule::evaluateWithManifest(const KesPolicyManifest &manifest) const
{
    // A rule without tests skips the loop and returns 0, which reads as no match, so it never
    // applies to everything.
    for (const Test &test : m_blocks)
        if (!test.passes(manifest))
            return 0;
    return static_cast<unsigned>(m_blocks.size());
}

std::optional<bool> KesPolicyRule::answerFor(const QString &policy) const
{
    const auto it = m_policy.constFind(policy);
    if (it == m_policy.constEnd())
        return std::nullopt;
    return *it;
}

QVariantMap KesAppListRuleDictionary(const QStringList &apps, bool includeMode)
{
    // With include mode and the list [a], application "b" is refused, while "a" leaves this rule
    // unmatched and the answer to other rules or the fallback.
    return {{kPolicyKey, QStringLiteral("deny-app")},
            {includeMode ? QStringLiteral("!App") : QStringLiteral("App"), apps}};
}

QVariantMap KesWebsiteListRuleDictionary(const QStringList &websites)
{
    QStringList rules;
    rules.reserve(websites.size());
    // The prefix marks each entry as a URL rule for the wildcard set. However many entries there
    // are, they form one "Site" test, so the rule's specificity is at most 1.
    for (const QString &website : websites)
        rules.append(KesWildcardSet::urlMatcherPrefix() + website);
    return {{kPolicyKey, QStringLiteral("deny-site")}, {QStringLiteral("Site"), rules}};
}
