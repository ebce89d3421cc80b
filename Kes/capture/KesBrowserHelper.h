#pragma once

// Which applications are web browsers and how to deal with them: the browser table (identifier ->
// group, from the configuration macros), the page (web area) of a browser window with its address and
// title, and the opening of URLs for the whole program. Web addresses go to a browser, preferably the
// very one the user works in (its desktop entry started with the URL: a running browser hands the URL to
// its open instance), or to the system's handler when no browser is set as the default; everything else
// goes to the system's handler. A file URL opens documents only:
// anything that would run is revealed in the file manager instead (KesFileUrlCheck).
//
// Class operations only. Every open request ends in exactly one completion call (an error text, or empty
// on success) on the serial queue "com.harrowind.Kestrix.KesBrowserHelper.open"; the page operations
// run on the caller's thread.

#include "XVKit/XVUIElement.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class DispatchQueue;
class Workspace;
} // namespace platform

class KesBrowserHelper {
public:
    KesBrowserHelper() = delete;

    using Completion = std::function<void(const QString &error)>;

    static constexpr int kMaxPageSearchElements = 500;

    /// Hooks for tests; empty members take the real sources.
    struct Environment {
        std::shared_ptr<platform::Workspace> workspace;
        std::function<QList<qint32>()> recentlyActivePids;
        std::function<bool(const QString &key)> boolSetting;
    };
    static void setEnvironmentForTesting(Environment environment);
    /// Rebuilds the browser table from the macros of now (tests change the configuration).
    static void reloadBrowserTableForTesting();

    // Browsers
    static bool appIsKnownBrowser(const QString &bundleIdentifier);
    static QString browserGroupNameForApp(const QString &bundleIdentifier);
    static bool appIsBrowserGroup(const QString &bundleIdentifier, const QString &group);
    static QHash<QString, QString> browserTable();
    /// The application that opens plain http addresses.
    static QString defaultBrowser();
    static QString bestBrowserFromApp(const QString &bundleIdentifier);
    /// The instance a URL should go to when several run; 0 when no choice is needed or possible.
    static qint32 interactivePidForApp(const QString &bundleIdentifier, qint32 preferringPid);
    static bool appHasAnyWindow(qint32 pid);
    /// The owner of the frontmost normal-layer on-screen window among the processes; 0 when none.
    static qint32 ownerOfFirstOnScreenWindowAmong(const QList<qint32> &pids);

    // Opening
    static void openUrl(const QUrl &url);
    static void openUrl(const QUrl &url, bool activate);
    static void openUrl(const QUrl &url, bool activate, Completion completion);
    static void openWithSystemHandler(const QUrl &url, bool activate, Completion completion);
    static void openUrl(const QUrl &url, const QString &fromApp, qint32 fromPid, bool backgroundTab,
                        bool activate, Completion completion);
    static bool openUrl(const QUrl &url, const QString &fromApp, qint32 fromPid, bool backgroundTab,
                        bool activate);
    static void openUrlWithApp(const QUrl &url, const QString &browser, const QString &fromApp,
                               qint32 fromPid, bool backgroundTab, bool activate, Completion completion);
    static bool openUrlWithApp(const QUrl &url, const QString &browser, const QString &fromApp,
                               qint32 fromPid, bool backgroundTab, bool activate);
    /// The decision of one request; runs on the open queue.
    static void openUrlNow(const QUrl &url, const QString &browser, const QString &fromApp, qint32 fromPid,
                           bool backgroundTab, bool activate, const Completion &completion);
    /// Handing the URL to one process directly: not available on this system (false), so the request
    /// falls through to starting the browser's desktop entry, which reaches the running instance.
    static bool sendOpenUrlEvent(const QUrl &url, qint32 pid, bool activate);

    // Pages
    static XVUIElementRef pageWebAreaForElementOutsidePage(const XVUIElementRef &element, qint32 pid);
    /// The page address ("AXURL") when it is http or https.
    static std::optional<QUrl> pageUrlOfWebArea(const XVUIElementRef &webArea);
    static QString pageTitleOfWebArea(const XVUIElementRef &webArea);
    static QString redactedUrlDescription(const QString &urlText);

    static std::shared_ptr<platform::DispatchQueue> openQueue();

private:
    static std::shared_ptr<platform::Workspace> workspace();
    static bool boolSetting(const QString &key);
};
