#pragma once

// The control that records one key combination: a click (or Space) starts recording, and while it records
// it holds the keyboard grab, so even a combination another program grabbed reaches it. The first key
// that the rules accept ends the recording with that combination; Escape cancels, Backspace and Delete
// clear. Keys are read by their place on the keyboard (the program's virtual key codes), not by what the
// layout types, so Shift+1 is Shift+1 on every layout. Its value is the combination's dictionary form,
// {"keyCode", "modifiers"}, or an empty map when none is set.

#include <QPushButton>
#include <QVariantMap>

#include <functional>
#include <memory>

class KesShortcutRecorderDelegate;

class KesShortcutRecorder : public QPushButton {
    Q_OBJECT
public:
    explicit KesShortcutRecorder(QWidget *parent = nullptr);
    ~KesShortcutRecorder() override;

    /// Held weakly: the owner outlives the control or clears it.
    void setDelegate(KesShortcutRecorderDelegate *delegate) { m_delegate = delegate; }

    QVariantMap objectValue() const;
    /// Shows the value; nothing is reported. An empty or unreadable map clears the control.
    void setObjectValue(const QVariantMap &value);
    /// Runs after the user recorded or cleared a combination.
    void setObjectValueChangedHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    bool isRecording() const { return m_recording; }
    void startRecording();
    /// Ends a recording without a new value.
    void cancelRecording();

    /// The program's flags of the held Qt modifiers: Ctrl is Command, Alt Option, Super Control.
    static quint64 modifierFlagsForQtModifiers(Qt::KeyboardModifiers modifiers);
    /// "Ctrl+Alt+K", "F5", "Super+Shift+Space"; empty for an empty map.
    static QString displayStringForValue(const QVariantMap &value);
    /// The name of a key by its virtual key code in the active layout ("K", "F5", "Space").
    static QString keyName(quint16 keyCode);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void handleRecordingKey(QKeyEvent *event);
    void endRecording();
    void setRecordedValue(const QVariantMap &value);
    void refreshTitle(Qt::KeyboardModifiers held = {});

    KesShortcutRecorderDelegate *m_delegate = nullptr;
    std::function<void()> m_changed;
    QVariantMap m_value;
    bool m_recording = false;
};
