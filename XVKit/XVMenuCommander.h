#pragma once

// Performs cut, copy and paste by pressing the target application's own menu items. The selection
// capture registers the items it found under the command names; performCommand presses the stored item.

#include "XVKit/XVCommander.h"
#include "XVKit/XVMenuAction.h"

#include <QList>
#include <QPair>
#include <QString>

class XVMenuCommander : public XVCommander {
public:
    XVMenuCommander() = default;

    /// Stores the action under the command; nothing happens when either is missing.
    void setMenuAction(const XVMenuActionRef &action, const QString &command);
    /// Stores the element as a menu action; an element that is no menu item stores nothing, so an
    /// earlier action under the command stays.
    void setElement(const XVUIElementRef &element, const QString &command);
    XVMenuActionRef menuActionForCommand(const QString &command) const;

    /// Presses the stored item; nothing happens when there is none.
    void performCommand(const QString &command) override;

    /// "[command:action]" for every stored command, in the order they were first stored.
    QString description() const;

private:
    QList<QPair<QString, XVMenuActionRef>> m_commands;
};
