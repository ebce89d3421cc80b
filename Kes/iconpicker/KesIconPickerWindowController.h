#pragma once

// The stand-alone icon picker: a small floating window holding the picker in copy mode, where the user
// composes a specifier and copies it (or its PNG) without editing an action. Made on first use and kept
// for the life of the process; closing only hides it, so the picker keeps its state and tab.

#include <QWidget>

#include <memory>

class KesIconPickerViewController;

class KesIconPickerWindowController {
public:
    inline static const QString FrameAutosaveName = QStringLiteral("KesIconPickerWindow");

    KesIconPickerWindowController();
    ~KesIconPickerWindowController();
    KesIconPickerWindowController(const KesIconPickerWindowController &) = delete;
    KesIconPickerWindowController &operator=(const KesIconPickerWindowController &) = delete;

    /// Centres the window when it is not visible, then shows it in front with the keyboard focus.
    void showWindow();
    QWidget *window() const { return m_window.get(); }
    KesIconPickerViewController *picker() const { return m_picker; }

private:
    std::unique_ptr<QWidget> m_window;
    KesIconPickerViewController *m_picker = nullptr;
};
