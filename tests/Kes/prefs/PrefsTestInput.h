#pragma once

// Keys and clicks for the settings' widget tests, through the toolkit's own window-system entry points:
// the same road a key from the display takes (ShortcutOverride to the focus, the shortcut map, then the
// key press to the focus widget), without the Qt Test library.

#include <QCoreApplication>
#include <QEvent>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <utility>

// Exported by Qt GUI for its test library.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString &text = QString(), bool autorep = false, ushort count = 1);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace prefstest {

/// The keys keyClick presses around the key itself.
inline bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

inline QString textOfKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        if (modifiers & Qt::ControlModifier)
            return QString(QChar(key - Qt::Key_A + 1));
        const QChar letter(key - Qt::Key_A + 'a');
        return (modifiers & Qt::ShiftModifier) ? QString(letter.toUpper()) : QString(letter);
    }
    switch (key) {
    case Qt::Key_Space:
        return QStringLiteral(" ");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7f");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    default:
        return {};
    }
}

/// Presses and releases the key in the widget's window, as the display would deliver it, with the
/// modifier keys pressed before it and released after it, so the application's modifier state is
/// clean again afterwards.
inline void keyClick(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow *window = widget->window()->windowHandle();
    const std::pair<Qt::KeyboardModifier, Qt::Key> modifierKeys[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                                                     {Qt::ControlModifier, Qt::Key_Control},
                                                                     {Qt::AltModifier, Qt::Key_Alt},
                                                                     {Qt::MetaModifier, Qt::Key_Meta}};
    Qt::KeyboardModifiers held;
    for (const auto &[modifier, modifierKey] : modifierKeys) {
        if (modifiers & modifier) {
            held |= modifier;
            qt_handleKeyEvent(window, QEvent::KeyPress, modifierKey, held);
        }
    }
    const QString text = textOfKey(key, modifiers);
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text);
    for (const auto &[modifier, modifierKey] : modifierKeys) {
        if (held & modifier) {
            held &= ~modifier;
            qt_handleKeyEvent(window, QEvent::KeyRelease, modifierKey, held);
        }
    }
}

/// A left click in the middle of the widget.
inline void click(QWidget *widget)
{
    QWindow *window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), QPointF(widget->rect().center()));
    const QPointF global = widget->mapToGlobal(QPointF(widget->rect().center()));
    static int timestamp = 0;
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, ++timestamp);
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, ++timestamp);
}

} // namespace prefstest
