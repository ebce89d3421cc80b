#pragma once

// Named lists of the configuration section "Macros" (":text-controls:", ":browsers:", ...), each fully
// expanded once at load: an item naming another macro stands for that macro's list. Immutable once made;
// the shared instance is replaced whole after every configuration change (main thread).

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class KesMacros {
public:
    /// The macro set of the current configuration ("Macros", with the user-defaults entry of the same key
    /// laid over it), its terminals joined by the installed applications of the terminal category and its
    /// no-copy-shortcut applications by those of the remote-access and emulator categories. Objects
    /// that kept an expansion keep the old one after a change.
    static std::shared_ptr<const KesMacros> sharedInstance();

    /// The macro that names the terminals, where Ctrl+C interrupts instead of copying.
    static inline const QString TerminalsMacro = QStringLiteral(":terminals:");
    /// The desktop-entry category of terminal emulators.
    static inline const QString TerminalCategory = QStringLiteral("TerminalEmulator");

    /// The macro of the applications where the copy shortcut is never pressed.
    static inline const QString NoCopyShortcutAppsMacro = QStringLiteral(":no-copy-shortcut-apps:");
    /// The desktop-entry categories whose applications join that macro: a remote desktop or a virtual
    /// machine passes Ctrl+C on to a system where it may mean anything.
    static inline const QStringList NoCopyShortcutCategories{QStringLiteral("RemoteAccess"),
                                                             QStringLiteral("Emulator")};

    /// The configuration with the identifiers added to the terminals macro (after its own items, each
    /// once), so that terminals the list does not name ("debian-xterm") count as terminals too.
    static QVariantMap addingTerminals(const QVariantMap &config, const QStringList &terminalIds);
    /// The same for the no-copy-shortcut macro and the applications of its categories.
    static QVariantMap addingNoCopyShortcutApps(const QVariantMap &config, const QStringList &appIds);

    /// Expands every macro of the dictionary. Items that are not strings and references that would make
    /// a cycle are dropped and logged.
    explicit KesMacros(const QVariantMap &config);

    /// The macro's list, or a one-element list holding the name when it names no macro.
    QStringList expandMacro(const QString &name) const;
    /// Every item that names a macro replaced by its list, in place; order and repeats kept.
    QStringList expandMacroArray(const QStringList &items) const;

    const QHash<QString, QStringList> &macros() const { return m_macros; }
    QString description() const;

private:
    static QVariantMap addingToMacro(const QVariantMap &config, const QString &macro, const QStringList &ids);

    QHash<QString, QStringList> m_macros;
};
