#include "Kes/capture/KesPolicyManifest.h"

#include "Platform/foundation/StringFormat.h"

#include <QStringList>

namespace {

QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString sortedList(const QSet<QString> &values)
{
    QStringList list(values.cbegin(), values.cend());
    list.sort();
    return list.join(QStringLiteral(", "));
}

} // namespace

KesPolicyManifest::KesPolicyManifest(const QString &trigger, const QString &app, const QString &site,
                                     const QString &role, const QString &subRole,
                                     const QSet<QString> &parentRoles, const QSet<QString> &cursors)
    : m_trigger(orEmpty(trigger)), m_app(orEmpty(app)), m_site(orEmpty(site)), m_role(orEmpty(role)),
      m_subRole(orEmpty(subRole)), m_parentRoles(parentRoles), m_cursors(cursors)
{
}

KesPolicyManifest KesPolicyManifest::forApp(const QString &app)
{
    return KesPolicyManifest(QString(), app, QString(), QString(), QString(), {}, {});
}

KesPolicyManifest KesPolicyManifest::manifestWithSite(const QString &site) const
{
    KesPolicyManifest copy = *this;
    copy.m_site = orEmpty(site);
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
        text += platform::format(QStringLiteral("[cursors:%@]"), sortedList(m_cursors));
    if (!m_role.isEmpty())
        text += platform::format(QStringLiteral("[role:%@][subrole:%@][parents:%@]"), m_role, m_subRole,
                                 sortedList(m_parentRoles));
    return text;
}

size_t qHash(const KesPolicyManifest &manifest, size_t seed)
{
    // Combined position by position, so that equal values in two fields (often "") do not cancel out.
    return qHashMulti(seed, manifest.trigger(), manifest.app(), manifest.site(), manifest.role(),
                      manifest.subRole(), manifest.parentRoles(), manifest.cursors());
}
