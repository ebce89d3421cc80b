#include "XVKit/XVMenuAction.h"

XVMenuActionRef XVMenuAction::initWithElement(const XVUIElementRef &element)
{
    if (!element || element->role() != QStringLiteral("AXMenuItem"))
        return nullptr;
    return std::make_shared<XVMenuAction>(Private{}, element);
}

XVMenuAction::XVMenuAction(Private, XVUIElementRef element)
    : m_element(std::move(element)), m_title(m_element->title()), m_enabled(m_element->enabled())
{}

void XVMenuAction::press() const
{
    m_element->performAction(QStringLiteral("AXPress"));
}

QString XVMenuAction::description() const
{
    // One multi-argument arg(): a chained one would expand a "%1" inside the title.
    return QStringLiteral("'%1' (%2)")
        .arg(m_title.isNull() ? QStringLiteral("(null)") : m_title, QString::number(m_enabled ? 1 : 0));
}
