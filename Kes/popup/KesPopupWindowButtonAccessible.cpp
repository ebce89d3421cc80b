#include "Kes/popup/KesPopupWindowButtonAccessible.h"

#include "Kes/popup/KesPopupWindowButton.h"

#include <QScreen>

namespace {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("KesPopupWindowButton") && object && object->isWidgetType())
        return new KesPopupWindowButtonAccessible(static_cast<KesPopupWindowButton *>(object));
    return nullptr;
}

} // namespace

KesPopupWindowButtonAccessible::KesPopupWindowButtonAccessible(KesPopupWindowButton *button)
    : QAccessibleWidget(button, QAccessible::Button)
{}

void KesPopupWindowButtonAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

KesPopupWindowButton *KesPopupWindowButtonAccessible::button() const
{
    return static_cast<KesPopupWindowButton *>(widget());
}

QAccessible::Role KesPopupWindowButtonAccessible::role() const
{
    return button()->accessibilityIsMenuButton() ? QAccessible::ButtonMenu : QAccessible::Button;
}

QRect KesPopupWindowButtonAccessible::rect() const
{
    const QRect logical = QAccessibleWidget::rect();
    const QScreen *screen = button()->screen();
    if (logical.isNull() || !screen)
        return logical;
    // Qt keeps each screen's top-left corner at its device position and scales distances from it.
    const double ratio = screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    const QPointF topLeft = origin + (QPointF(logical.topLeft()) - origin) * ratio;
    const QPointF bottomRight =
        origin + (QPointF(logical.topLeft() + QPoint(logical.width(), logical.height())) - origin) * ratio;
    return QRectF(topLeft, bottomRight).toAlignedRect();
}

QAccessible::State KesPopupWindowButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (!button()->primaryActionEnabled())
        state.disabled = true;
    state.focusable = false;
    return state;
}

QString KesPopupWindowButtonAccessible::text(QAccessible::Text type) const
{
    switch (type) {
    case QAccessible::Name:
        return button()->accessibilityTitle();
    case QAccessible::Description:
        return button()->tip();
    case QAccessible::Help:
        return button()->accessibilityHelp();
    default:
        return QAccessibleWidget::text(type);
    }
}

QStringList KesPopupWindowButtonAccessible::actionNames() const
{
    QStringList names{pressAction()};
    if (button()->hasSecondaryAction())
        names << showMenuAction();
    return names;
}

void KesPopupWindowButtonAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction()) {
        if (button()->isEnabled() && button()->primaryActionEnabled())
            button()->click();
    } else if (actionName == showMenuAction()) {
        button()->accessibilityPerformShowMenu();
    }
}
