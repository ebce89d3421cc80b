#pragma once

// The desktop's running applications and the opening of URLs. On X11 an application is a process that
// owns a top-level window; the frontmost one owns the active window (and stands in as the menu-bar owner:
// X11 has no global menu bar). Identifiers are desktop-file ids as the port's conventions fix them.
//
// Observers are told on the main thread when an application appears, becomes active or quits.

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

struct RunningApplication {
    qint32 pid = 0;
    /// Desktop-file id without ".desktop", else the lower-cased WM_CLASS class, else the process name;
    /// empty when none is known. Untrusted text: sanitise it before it reaches a file name.
    QString bundleIdentifier;
    /// The desktop entry's Name, else the WM_CLASS class, else the process name; empty when none.
    QString localizedName;
    /// The process's executable (/proc/<pid>/exe), empty when unreadable.
    QString executablePath;
    bool active = false;

    bool operator==(const RunningApplication &) const = default;
};

/// An installed application: one whose desktop entry exists.
struct InstalledApplication {
    QString bundleIdentifier;
    QString name;     // the entry's Name (localised when the entry has a translation)
    QString iconName; // the entry's Icon: a theme name or an absolute path
    QString desktopFilePath;
    QStringList categories; // the entry's Categories ("TerminalEmulator", "TextEditor", ...)
};

enum class WorkspaceChange { Launched, Activated, Terminated };

class Workspace {
public:
    using Observer = std::function<void(WorkspaceChange, const RunningApplication &)>;

    virtual ~Workspace();

    /// The running applications in the order the desktop lists them (oldest first).
    virtual QList<RunningApplication> runningApplications() = 0;
    /// The frontmost application's process id; 0 when there is none.
    virtual qint32 frontmostPid() = 0;
    /// The application the user is working in as the menu bar would show it; the frontmost on X11.
    virtual qint32 menuBarOwnerPid() = 0;
    /// The running application with this process id.
    virtual std::optional<RunningApplication> applicationForPid(qint32 pid) = 0;
    /// The installed application with this identifier (its desktop entry), if any.
    virtual std::optional<InstalledApplication> installedApplication(const QString &bundleIdentifier) = 0;
    /// The identifiers of the installed applications whose desktop entry lists the category, in search order.
    virtual QStringList installedApplicationsInCategory(const QString &category) = 0;
    /// The icon of an installed application; null when none is found.
    virtual QIcon iconForBundleIdentifier(const QString &bundleIdentifier) = 0;
    /// Opens the URL with the user's default application; false when that could not be started.
    virtual bool openUrl(const QUrl &url) = 0;

    /// Adds an observer; returns a token for removeObserver. Observers run on the main thread.
    virtual int addObserver(Observer observer) = 0;
    virtual void removeObserver(int token) = 0;

    /// The installed workspace; the X11 implementation until another is installed. Thread-safe.
    static std::shared_ptr<Workspace> shared();
    /// Installs a workspace (nullptr restores the X11 implementation). Thread-safe.
    static void setShared(std::shared_ptr<Workspace> workspace);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::RunningApplication)
