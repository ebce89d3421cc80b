#pragma once

// One menu item of another application, to be pressed through accessibility. Title and enabled state
// are read once, when the action is made; a disabled item is still pressed like an enabled one.

#include "XVKit/XVUIElement.h"

#include <QString>

#include <memory>

class XVMenuAction;
using XVMenuActionRef = std::shared_ptr<XVMenuAction>;

class XVMenuAction {
    struct Private {};

public:
    /// nullptr unless the element is a menu item ("AXMenuItem").
    static XVMenuActionRef initWithElement(const XVUIElementRef &element);
    XVMenuAction(Private, XVUIElementRef element);

    const XVUIElementRef &element() const { return m_element; }
    const QString &title() const { return m_title; }
    bool enabled() const { return m_enabled; }

    /// Performs "AXPress" on the item; the outcome is not reported.
    void press() const;
    /// "'<title>' (<enabled as 0 or 1>)".
    QString description() const;

private:
    XVUIElementRef m_element;
    QString m_title;
    bool m_enabled = false;
};
