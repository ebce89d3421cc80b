#pragma once

// The desktop's running applications and the opening of URLs. On X11 an application is a process that
// owns a top-level window; the frontmost one owns the active window (and stands in as the menu-bar owner:
// X11 has no global menu bar). Identifiers are desktop-file ids as the port's conventions fix them.
//
// Observers are told on the main thread when an application appears, becomes active or quits.

#include <QIcon>
#include <QList>
#include <QDateTime>
#include <QMetaType>
#include <QRect>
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

/// One on-screen window as the capture road compares window lists.
struct WindowListEntry {
    quint32 windowNumber = 0;
    qint32 pid = 0; // 0 when the window names none
    QRect bounds;   // X11 root coordinates (top-left origin), the frame included
    int layer = 0;  // 0 normal, 3 always on top, 20 dock, 101 pop-up menu, 200 help, 1000 drag icon

    bool operator==(const WindowListEntry &) const = default;
};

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
    /// The installed applications a user may pick from a list, in search order: entries marked NoDisplay
    /// are left out.
    virtual QList<InstalledApplication> installedApplications() { return {}; }
    /// The icon of an installed application; null when none is found.
    virtual QIcon iconForBundleIdentifier(const QString &bundleIdentifier) = 0;
    /// Opens the URL with the user's default application; false when that could not be started.
    virtual bool openUrl(const QUrl &url) = 0;

    /// The on-screen windows front to back, desktop windows left out: managed windows and the mapped
    /// override-redirect ones (menus, tooltips, drag icons). Empty when the desktop cannot be read.
    virtual QList<WindowListEntry> onScreenWindows() { return {}; }
    /// The same list as it was at the latest button press: pop-ups that the press already opened are
    /// left out (an application may answer the press before the caller gets to look).
    virtual QList<WindowListEntry> onScreenWindowsAtLastPress() { return onScreenWindows(); }
    /// How often the drag-and-drop selection has changed owner since this process first asked; rises when
    /// a drag carrying data begins.
    virtual qint64 dragPasteboardChangeCount() { return 0; }
    /// The desktop's double-click interval in seconds (XSETTINGS "Net/DoubleClickTime"); none when the
    /// desktop does not say.
    virtual std::optional<double> doubleClickInterval() { return std::nullopt; }
    /// When the process started; none when unknown.
    virtual std::optional<QDateTime> launchDateForPid(qint32 pid)
    {
        (void)pid;
        return std::nullopt;
    }
    /// True when the process holds the master side of a pseudo-terminal open: it is a terminal (or runs
    /// one), whatever it is called, and a Ctrl+C pressed in it reaches the program inside as an interrupt.
    virtual bool holdsPseudoTerminalMaster(qint32 pid)
    {
        (void)pid;
        return false;
    }
    /// Opens the URL with the installed application of this identifier (its desktop entry: a running
    /// instance usually takes the URL over). False with *error set when that fails.
    virtual bool openUrlWithApplication(const QUrl &url, const QString &bundleIdentifier, QString *error)
    {
        (void)url;
        (void)bundleIdentifier;
        if (error)
            *error = QStringLiteral("Opening with a chosen application is not available on this system");
        return false;
    }
    /// The identifier of the application that opens URLs of the scheme by default; empty when none.
    virtual QString defaultApplicationForUrlScheme(const QString &scheme)
    {
        (void)scheme;
        return {};
    }
    /// Shows the file in the file manager (its folder opened, the file selected where the file manager
    /// can); false when nothing could be started.
    virtual bool revealFile(const QString &path)
    {
        (void)path;
        return false;
    }
    /// Opens the folder itself in the file manager, nothing selected; false when nothing could be started.
    virtual bool showFolder(const QString &path)
    {
        (void)path;
        return false;
    }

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
