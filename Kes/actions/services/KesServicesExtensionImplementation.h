#pragma once

// The behaviour of an extension whose package has no script module: the actions its configuration
// declares ("Actions", "Action", or the root itself as one implicit action; "submenu" children; separators)
// as a tree of services made once when the extension loads, turned into menu nodes for each event. Every
// action that performs runs through an asynchronous runtime performer with its resolved item as host; its
// service works on the user-interactive global queue inside the run's frame.
//
// Titles may hold "{kestrix wordcount}", "{kestrix charcount}" and "{kestrix option <id>}" (public options
// only; a secret's placeholder stays as it is) and are cut to 64 UTF-16 units. The call dictionary every
// service gets: "extension identifier", "action identifier", "text" (the match), "full text",
// "urlencoded text", "html", "raw html", "markdown", "rtf", "bundle identifier", "app name", "browser
// title", "browser url", "modifier flags", "decimal separator", "grouping separator", "urls", "emails",
// "paths", all as text.

#include "Kes/actions/services/KesServicesMenuItem.h"
#include "Kes/extensions/KesExtensionImplementation.h"
#include "Platform/foundation/KesError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesMenuNode;

class KesServicesExtensionImplementation : public KesExtensionImplementation {
public:
    using Transform = std::function<QString(const QString &text)>;

    /// The implementation of the configuration (standardized keys); null with the first error.
    static std::shared_ptr<KesServicesExtensionImplementation>
    implementationWithConfig(const QVariantMap &config,
                             const std::shared_ptr<const KesExtension> &owningExtension, KesErrorPtr *error);

    /// One node per top-level item that passes its conditions, in order, delivered before this returns.
    /// Main thread.
    void menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                        const std::shared_ptr<KesEvent> &event,
                                        KesActionProvider::MenuNodesCompletion completion) const override;
    std::shared_ptr<const KesExtension> owningExtension() const override { return m_owningExtension.lock(); }
    /// The first icon of a pre-order walk over the items.
    std::shared_ptr<const KesIcon> suggestIcon() const override;
    const QList<KesServicesMenuItemPtr> &menuItems() const { return m_menuItems; }

    /// The node of one item for the event; null when its conditions refuse the event.
    std::shared_ptr<KesMenuNode>
    menuNodeForMenuItem(const KesServicesMenuItemPtr &menuItem, const std::shared_ptr<KesEvent> &event,
                        const std::shared_ptr<KesResolvedActionItem> &actionItem) const;
    /// The title with its placeholders filled for the event and the item, cut to 64 units.
    static QString actualDisplayNameForService(const KesService &service,
                                               const std::shared_ptr<KesEvent> &event,
                                               const std::shared_ptr<KesResolvedActionItem> &actionItem);

    /// What every service is performed with. Inside the performing frame.
    static QVariantMap callDictForEvent(const std::shared_ptr<KesEvent> &event, const KesService &service,
                                        const std::shared_ptr<KesResolvedActionItem> &actionItem);
    /// "{kestrix option <id>}" to each value's text form, through the transform when one is given.
    static QHash<QString, QString> optionPlaceholderReplacements(const QVariantMap &options,
                                                                 const Transform &transform = {});
    static QString replaceOptionPlaceholders(const QVariantMap &options, const QString &text,
                                             const Transform &transform = {});

private:
    KesServicesExtensionImplementation() = default;

    bool menuItemsWithConfig(const QVariantMap &config, QList<KesServicesMenuItemPtr> *items,
                             KesErrorPtr *error) const;
    bool menuItemsWithActionValue(const QVariant &value, const std::optional<QVariantMap> &fallback,
                                  QList<KesServicesMenuItemPtr> *items, KesErrorPtr *error) const;
    /// Null with no error for an implicit root that declares nothing.
    KesServicesMenuItemPtr menuItemWithActionDictionary(const QVariantMap &dictionary,
                                                        const std::optional<QVariantMap> &fallback,
                                                        bool implicitRoot, KesErrorPtr *error) const;

    std::weak_ptr<const KesExtension> m_owningExtension;
    std::shared_ptr<const KesExtension> m_loadingExtension; // only while the items are made
    QList<KesServicesMenuItemPtr> m_menuItems;
};
