#pragma once

// Gives the settings windows' keys to the menus of their menu buttons first, so a shortcut of a visible
// button's menu works while the menu is closed. An application event filter, since a window's own filter
// never sees what a focused list accepts: on ShortcutOverride for a widget of a served window, the
// visible, enabled menu buttons of that window are tried depth first (in a list, only the menus of its
// selected rows, which it paints itself); on a match the action runs, the override is accepted and the
// key press that follows is swallowed. Nothing is routed while a text field has the focus, which keeps
// its own editing keys, nor performed by Qt for a button's closed menu.

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractItemView;
class QWidget;

class KesPrefsKeyRouter : public QObject {
    Q_OBJECT
public:
    explicit KesPrefsKeyRouter(QObject *parent = nullptr);
    ~KesPrefsKeyRouter() override;

    /// Serves the window (the settings window, or one of its sheets) until it is removed or gone.
    void addWindow(QWidget *window);
    void removeWindow(QWidget *window);
    bool servesWindow(const QWidget *window) const;

    /// Whether the focus widget edits text, so keys stay with it.
    static bool isTextEditing(const QWidget *focus);
    /// Tries the key on the menu buttons inside the widget, depth first; whether one performed it.
    static bool performKeyEquivalent(QKeyCombination key, QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool performKeyEquivalentInRows(QKeyCombination key, QAbstractItemView *view);
    /// Whether a button of the window shows a given menu (not a provider's) with the key.
    static bool hasGivenKeyEquivalent(QKeyCombination key, QWidget *window);

    QList<QPointer<QWidget>> m_windows;
    // The key press that follows a routed override, to swallow.
    bool m_swallowPending = false;
    QKeyCombination m_swallowKey;
};
