#pragma once

// The installed applications as their desktop entries describe them: every applications/ folder of
// $XDG_DATA_HOME and $XDG_DATA_DIRS (earlier folders win), read again when one of those folders changed.
// Thread-safe.

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

struct DesktopEntry {
    QString id;             ///< the desktop-file id without ".desktop" ("org.example.App")
    QString name;           ///< Name, localised for the current locale when the entry has a translation
    QString iconName;       ///< Icon: a theme name or an absolute path
    QString startupWMClass; ///< StartupWMClass
    QString executableName; ///< the file name of Exec's program ("gedit" for "/usr/bin/gedit %U")
    QStringList categories; ///< Categories, split at ";"
    QString path;           ///< the file it was read from
    bool noDisplay = false; ///< NoDisplay: installed, but not offered to the user in application lists
};

class DesktopEntryIndex {
public:
    /// Folders to search in order; empty: the applications/ folders the XDG variables name, read anew so
    /// that a changed environment is seen. The folders are checked for changes at most once per interval.
    explicit DesktopEntryIndex(QStringList applicationDirs = {}, int recheckIntervalMs = 1000);

    std::optional<DesktopEntry> entryForId(const QString &id);
    /// The entry whose StartupWMClass equals the window's class or instance name.
    std::optional<DesktopEntry> entryForWindowClass(const QString &wmClass, const QString &wmInstance);
    /// The entry whose Exec program has the executable's file name.
    std::optional<DesktopEntry> entryForExecutable(const QString &executableName);
    /// The ids of the entries that list the category, in search order.
    QStringList idsInCategory(const QString &category);
    /// Every entry, in search order.
    QList<DesktopEntry> allEntries();

    /// Parses one entry; nothing when it is not a visible application (Type, Hidden) or unreadable.
    /// localeKeys are tried in order for Name[...] ("de_DE@euro", "de_DE", "de@euro", "de").
    static std::optional<DesktopEntry> parse(const QString &path, const QString &id,
                                             const QStringList &localeKeys);
    /// The Name[...] keys to try for the current locale (LC_ALL, LC_MESSAGES, LANG), best first.
    static QStringList currentLocaleKeys();
    /// The keys to try for one locale name such as "de_DE.UTF-8@euro".
    static QStringList localeKeysFor(const QString &locale);
    /// A string value with the escapes \s \n \t \r \\ resolved.
    static QString unescapeValue(const QString &value);
    /// The file name of the program an Exec line runs (quotes resolved, a leading "env VAR=x" skipped).
    static QString executableNameOfExec(const QString &exec);
    /// $XDG_DATA_HOME/applications then each $XDG_DATA_DIRS/applications.
    static QStringList standardApplicationDirs();

private:
    void refreshLocked();

    std::mutex m_mutex;
    QStringList m_fixedDirs;
    int m_recheckIntervalMs;
    std::chrono::steady_clock::time_point m_lastCheck;
    bool m_checked = false;
    QString m_signature;
    std::map<QString, DesktopEntry> m_byId;
    std::vector<QString> m_order; // ids in search order, for the class and executable matches
};

} // namespace platform
