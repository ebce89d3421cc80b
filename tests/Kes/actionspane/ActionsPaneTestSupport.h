/*
 * Builds layout snapshot items and a provider lookup in memory, so that a test needs no layout
 * store. The action, folder and separator helpers pass kind 1, 2 or 3 to snapshotItem, which makes
 * the one constructor call. The items are const once made, so children must exist before their
 * folder, and nesting the calls gives that order. Items and providers meet only in the provider
 * identifier: an item made here is given the string, and FakeProviderSource answers for it once
 * add has registered it.
 */
#pragma once

// Snapshots and providers for the Actions pane's tests, written as the layout reads:
//
//   auto providers = std::make_shared<FakeProviderSource>();
//   providers->add("app.kestrix.builtin.copy", "Copy");
//   KesLayoutSnapshot snapshot({folder("f", "Tools", {action("a", "app.kestrix.builtin.copy", "Copy")})});

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/actionspane/KesPrefsActionProviderSource.h"
#include "Kes/layout/KesLayoutSnapshot.h"
#include "Kes/popup/KesIcon.h"

#include <QHash>
#include <QString>

#include <memory>

class PaneTestProvider : public KesActionProvider {
public:
    PaneTestProvider(QString identifier, QString name, bool configurable = false)
        : m_identifier(std::move(identifier)), m_name(std::move(name)), m_configurable(configurable)
    {}
    QString identifier() const override { return m_identifier; }
    QString localizedName() const override { return m_name; }
    std::shared_ptr<const KesIcon> icon() const override { return nullptr; }
    bool isConfigurable() const override { return m_configurable; }

private:
    QString m_identifier;
    QString m_name;
    bool m_configurable;
};

class FakeProviderSource : public KesPrefsActionProviderSource {
public:
    void add(const QString &identifier, const QString &name, bool configurable = false)
    {
        // Adding the same identifier again replaces the earlier provider.
        providers.insert(identifier, std::make_shared<PaneTestProvider>(identifier, name, configurable));
    }
    std::shared_ptr<const KesActionProvider>
    prefsActionProviderWithIdentifier(const QString &identifier) const override
    {
        // An identifier that was not added gives a null pointer, so leaving out the add call
        // stands for an extension that is not installed.
        return providers.value(identifier);
    }
    QHash<QString, std::shared_ptr<const KesActionProvider>> providers;
};

// The defaults describe an enabled item with its template available; a test sets just the values
// that matter to it.
struct SnapshotItemFields {
    QString rawName;
    QString rawIcon;
    QString colorKey;
    std::shared_ptr<const KesIcon> displayIcon;
    qint32 separatorStyle = 0;
    qint32 insertionPoint = 0;
    bool templateAvailable = true;
    bool enabled = true;
};

inline KesLayoutSnapshotItemPtr snapshotItem(const QString &identifier, qint32 kind, const QString &provider,
                                             const QString &displayName,
                                             QList<KesLayoutSnapshotItemPtr> children = {},
                                             const SnapshotItemFields &fields = {})
{
    // The flag from kind != 3 is false for separators and true for actions and folders, whatever
    // the fields say.
    return std::make_shared<const KesLayoutSnapshotItem>(
        identifier, kind, provider, QString(), QString(), fields.rawName, fields.rawIcon, fields.colorKey,
        displayName, fields.displayIcon, 0, fields.separatorStyle, fields.insertionPoint, kind != 3,
        fields.templateAvailable, fields.enabled, std::move(children));
}

inline KesLayoutSnapshotItemPtr action(const QString &identifier, const QString &provider,
                                       const QString &name, const SnapshotItemFields &fields = {})
{
    return snapshotItem(identifier, 1, provider, name, {}, fields);
}

inline KesLayoutSnapshotItemPtr folder(const QString &identifier, const QString &name,
                                       QList<KesLayoutSnapshotItemPtr> children = {},
                                       const SnapshotItemFields &fields = {})
{
    return snapshotItem(identifier, 2, QString(), name, std::move(children), fields);
}

inline KesLayoutSnapshotItemPtr separator(const QString &identifier, qint32 style = 0,
                                          qint32 insertionPoint = 0, const QString &name = QString())
{
    // Just the style and insertion point can be set here, so a separator stays enabled with its
    // template available.
    SnapshotItemFields fields;
    fields.separatorStyle = style;
    fields.insertionPoint = insertionPoint;
    return snapshotItem(identifier, 3, QString(), name, {}, fields);
}
