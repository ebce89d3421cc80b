/*
 * Builds and compares the values a policy question is asked with. The constructor turns null
 * strings into "" and sets into sorted lists, then updateHash() stores one hash over the seven
 * fields. Equality and qHash() use that stored hash, so a field must not change without the hash
 * being computed again.
 */
#include "Kes/capture/KesPolicyManifest.h"

#include "Platform/foundation/StringFormat.h"

#include <QStringList>

namespace {

QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QStringList sortedList(const QSet<QString> &values)
{
    // A QSet has no fixed iteration order, while lists compare and hash by position. Sorting turns
    // {b, a} and {a, b} into the same [a, b], so equal situations share a cache entry.
    QStringList list(values.cbegin(), values.cend());
    list.sort();
    return list;
}

} // namespace

KesPolicyManifest::KesPolicyManifest(const QString &trigger, const QString &app, const QString &site,
                                     const QString &role, const QString &subRole,
                                     const QSet<QString> &parentRoles, const QSet<QString> &cursors)
    : m_trigger(orEmpty(trigger)), m_app(orEmpty(app)), m_site(orEmpty(site)), m_role(orEmpty(role)),
      m_subRole(orEmpty(subRole)), m_parentRoles(sortedList(parentRoles)), m_cursors(sortedList(cursors))
{
    updateHash();
}

KesPolicyManifest KesPolicyManifest::forApp(const QString &app)
{
    // The empty fields fail any test made on them, negated or not, so a rule must test the
    // application alone to match this manifest.
    return KesPolicyManifest(QString(), app, QString(), QString(), QString(), {}, {});
}

KesPolicyManifest KesPolicyManifest::manifestWithSite(const QString &site) const
{
    KesPolicyManifest copy = *this;
    copy.m_site = orEmpty(site);
    // The copy still carries the hash of the old site; left so, it would compare unequal to the
    // same manifest built directly.
    copy.updateHash();
    return copy;
}

QString KesPolicyManifest::description() const
{
    QString text;
    if (!m_app.isEmpty())
        text += platform::format(QStringLiteral("[app:%@]"), m_app);
    if (!m_trigger.isEmpty())
        text += platform::format(QStringLiteral("[trigger:%@]"), m_trigger);
    if (!m_cursors.isEmpty())
        text += platform::format(QStringLiteral("[cursors:%@]"), m_cursors.join(QStringLiteral(", ")));
    if (!m_role.isEmpty())
        text += platform::format(QStringLiteral("[role:%@][subrole:%@][parents:%@]"), m_role, m_subRole,
                                 m_parentRoles.join(QStringLiteral(", ")));
    return text;
}

bool KesPolicyManifest::operator==(const KesPolicyManifest &other) const
{
    // The hashes reject most different manifests cheaply; the fields are still compared because
    // different values can share a hash.
    return m_hash == other.m_hash && m_trigger == other.m_trigger && m_app == other.m_app &&
           m_site == other.m_site && m_role == other.m_role && m_subRole == other.m_subRole &&
           m_parentRoles == other.m_parentRoles && m_cursors == other.m_cursors;
}

void KesPolicyManifest::updateHash()
{
    // Combined position by position, so that equal values in two fields (often "") do not cancel out.
    m_hash = qHashMulti(0, m_trigger, m_app, m_site, m_role, m_subRole, m_parentRoles, m_cursors);
}

size_t qHash(const KesPolicyManifest &manifest, size_t seed)
{
    return manifest.hash() ^ seed;
}
