#pragma once

// The accessibility face of a popup button: a push button, or a menu button ("Opens submenu") when it
// shows a submenu marker; named by its title, described by its tip; its press runs the primary action and
// its show-menu action the secondary one. Enabled follows the primary action too. Its extents are in the
// screen's device pixels, as the accessibility bus and its clients measure the screen.

#include <QAccessibleWidget>

class KesPopupWindowButton;

class KesPopupWindowButtonAccessible : public QAccessibleWidget {
public:
    explicit KesPopupWindowButtonAccessible(KesPopupWindowButton *button);

    /// Registers the interface factory once per process.
    static void install();

    QAccessible::Role role() const override;
    /// The button's frame on screen in device pixels (Qt's own answer is in logical pixels).
    QRect rect() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    KesPopupWindowButton *button() const;
};
