#pragma once

// Finds the Cut, Copy and Paste menu items of a target application for discovery and remembers, per
// process, the application element, where each item was found and the item itself, so later selections
// in the same application go straight back to the items. An item is a command's item when its shortcut is the
// key combination the program uses for the command ("KeyCombos"); titles are never compared, so items are
// found in every language.
//
// Caches are warmed shortly after an application becomes active (and for the one active when the helper
// starts), dropped 5 s after its process quits,
// and all dropped when accessibility trust is lost ("XVUniversalAccessStateChangedNotification" with
// "axEnabled" NO). Used on the main thread.

#include "Kes/capture/KesMenuItemFinder.h"
#include "Kes/capture/KesMenuItemLocation.h"
#include "Platform/notification/NotificationCenter.h"
#include "Platform/workspace/Workspace.h"
#include "XVKit/XVKeyCombo.h"
#include "XVKit/XVUIElement.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KesDiscoveryHelper : public std::enable_shared_from_this<KesDiscoveryHelper> {
public:
    /// Index of the menu-bar item searched first: Edit is usually the second menu on Linux.
    static constexpr unsigned kExpectedEditMenuIndex = 1;
    static constexpr unsigned kExpectedMenuDepth = 1;
    static constexpr unsigned kGeneralSearchDepth = 2;
    static constexpr double kWarmDelaySeconds = 0.5;
    static constexpr double kForgetDelaySeconds = 5;

    /// What the helper takes from the rest of the program.
    struct Seams {
        /// The command's key combination; the shared key commander's when not set.
        std::function<XVKeyComboPtr(const QString &command)> keyComboForCommand;
        /// Whether the "app" policy excludes the application (asked with YES as the fallback of an
        /// application-only manifest, without a logger); nothing is excluded when not set. create()
        /// asks the shared policy.
        std::function<bool(const QString &bundleIdentifier)> isExcludedByAppPolicy;
        /// Observe the workspace and the trust notice (off for tests that drive the handlers).
        bool observe = true;
    };

    /// One process's cache.
    struct ProcessCache {
        XVUIElementRef app;
        QHash<QString, QList<KesMenuItemLocation>> locations; // most recently successful first
        /// The item each command last resolved to. Asked again first: every step of a location's path is
        /// a round trip to the application, and the menu bar alone can take several milliseconds.
        QHash<QString, XVUIElementRef> items;
    };

    static std::shared_ptr<KesDiscoveryHelper> create();
    static std::shared_ptr<KesDiscoveryHelper> create(Seams seams);
    ~KesDiscoveryHelper();
    KesDiscoveryHelper(const KesDiscoveryHelper &) = delete;
    KesDiscoveryHelper &operator=(const KesDiscoveryHelper &) = delete;

    /// A test block accepting the menu items whose shortcut is the command's combination, as it stands
    /// when the block is made.
    static KesMenuItemFinder::TestBlock
    comparisonBlockForIdentifier(const QString &command,
                                 const std::function<XVKeyComboPtr(const QString &)> &keyComboForCommand);

    /// The command's menu item in the process's menu bar, from the cached locations or a search.
    XVUIElementRef menuItemForPid(qint32 pid, const QString &command);
    /// Fills the caches for an application that became active (unless excluded or already cached).
    void prepareForApp(const platform::RunningApplication &app);

    /// The cached application element, made and cached when there is none.
    XVUIElementRef appElementForPid(qint32 pid);
    void forgetPid(qint32 pid);
    void forgetAll();

    std::optional<QList<KesMenuItemLocation>> retrieveLocationsForPid(qint32 pid,
                                                                      const QString &command) const;
    /// Puts a valid location at the front of the command's list, removing equal ones; others are ignored.
    void storeLocation(const KesMenuItemLocation &location, qint32 pid, const QString &command);

    const QMap<QString, std::shared_ptr<KesMenuItemFinder>> &finders() const { return m_finders; }
    const QHash<qint32, ProcessCache> &elements() const { return m_elements; }

    /// The notice handlers (the observers call them; tests may too).
    void appDidActivate(const platform::RunningApplication &app);
    void appStoppedRunning(qint32 pid);
    void universalAccessStateChanged(const QVariantMap &userInfo);

private:
    explicit KesDiscoveryHelper(Seams seams);
    void startObserving();
    XVUIElementRef resolve(const KesMenuItemLocation &location, const XVUIElementRef &menuBar,
                           const KesMenuItemFinder &finder) const;
    /// An item still is the command's when its shortcut still matches and it has a title.
    static bool stillValid(const XVUIElementRef &element, const KesMenuItemFinder &finder);
    XVUIElementRef found(qint32 pid, const QString &command, XVUIElementRef element);

    Seams m_seams;
    QMap<QString, std::shared_ptr<KesMenuItemFinder>> m_finders;
    QHash<qint32, ProcessCache> m_elements;
    std::shared_ptr<platform::Workspace> m_workspace;
    int m_workspaceToken = 0;
    platform::NotificationObservation m_trustObservation;
};
