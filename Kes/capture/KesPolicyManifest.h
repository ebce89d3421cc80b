#pragma once

// The situation a policy question is asked about: the trigger, the application, the page, the role of
// the element and of its ancestors, and the cursors seen. A plain value (the key of the policy caches);
// immutable, readable from any thread.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class KesPolicyManifest {
public:
    KesPolicyManifest() = default;
    /// All seven values; a null string reads as "".
    KesPolicyManifest(const QString &trigger, const QString &app, const QString &site, const QString &role,
                      const QString &subRole, const QSet<QString> &parentRoles, const QSet<QString> &cursors);

    /// A manifest for a bare application: every other field empty.
    static KesPolicyManifest forApp(const QString &app);
    /// A copy with the site replaced.
    KesPolicyManifest manifestWithSite(const QString &site) const;

    const QString &trigger() const { return m_trigger; }
    const QString &app() const { return m_app; }
    const QString &site() const { return m_site; }
    const QString &role() const { return m_role; }
    const QString &subRole() const { return m_subRole; }
    /// The sets, as sorted lists without repeats.
    const QStringList &parentRoles() const { return m_parentRoles; }
    const QStringList &cursors() const { return m_cursors; }

    bool operator==(const KesPolicyManifest &other) const;
    /// Computed once: the manifest is the key of every policy cache lookup.
    size_t hash() const { return m_hash; }

    /// "[app:..][trigger:..][cursors:..][role:..][subrole:..][parents:..]", each part only when it has a
    /// value (the role part only with a role); set members sorted. The site is left out.
    QString description() const;

private:
    QString m_trigger;
    QString m_app;
    QString m_site;
    QString m_role;
    QString m_subRole;
    QStringList m_parentRoles;
    QStringList m_cursors;
    size_t m_hash = 0;

    void updateHash();
};

size_t qHash(const KesPolicyManifest &manifest, size_t seed = 0);
