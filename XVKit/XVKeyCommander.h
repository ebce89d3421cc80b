#pragma once

// The shared commander that performs cut, copy and paste by pressing their key combinations, which the
// application sets from the configuration section "KeyCombos" at start-up. The keys go to the login
// session, that is to the frontmost application.

#include "XVKit/XVCommander.h"
#include "XVKit/XVKeyCombo.h"

#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <mutex>

class XVKeyCommander : public XVCommander {
public:
    static XVKeyCommander &sharedInstance();
    /// "cut", "copy", "paste", in that order.
    static QStringList allCommands();

    /// For every command of allCommands(), the combination of the dictionary form under its name; a
    /// missing entry gives a combination that presses nothing.
    void setKeyCombosWithDictionary(const QVariantMap &dictionary);
    /// Command-X, Command-C and Command-V by their characters.
    void setDefaultKeyCombos();
    /// Does nothing when either is null.
    void setKeyCombo(const XVKeyComboPtr &combo, const QString &command);
    XVKeyComboPtr keyComboForCommand(const QString &command) const;

    /// Refreshes the keyboard layout (XVKeyConverter::refresh).
    void prepareCommand(const QString &command) override;
    /// Presses the command's combination at the session tap; nothing without one. Blocks for the press.
    void performCommand(const QString &command) override;

private:
    mutable std::mutex m_mutex;
    QMap<QString, XVKeyComboPtr> m_combos;
};
