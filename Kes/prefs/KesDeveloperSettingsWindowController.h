#pragma once

// The "Developer Settings" window for people who write extensions: developer mode (unsigned extensions
// install without asking; turned on only through a confirmation), extension debug output and the HTTP
// bodies in it. Its checkboxes always show the stored values, whatever writes them.

#include "XVKit/XVKeyValueObserver.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class KesDeveloperSettingsWindowController : public XVKeyValueObserver {
public:
    KesDeveloperSettingsWindowController();
    ~KesDeveloperSettingsWindowController() override;
    KesDeveloperSettingsWindowController(const KesDeveloperSettingsWindowController &) = delete;
    KesDeveloperSettingsWindowController &operator=(const KesDeveloperSettingsWindowController &) = delete;

    QWidget *window() const { return m_window.get(); }
    QCheckBox *developerModeCheckbox() const { return m_developerMode; }
    QCheckBox *extensionDebugCheckbox() const { return m_extensionDebug; }
    QCheckBox *httpBodiesCheckbox() const { return m_httpBodies; }
    /// The open "Turn on Developer Mode?" question; null when none is open.
    QMessageBox *confirmation() const { return m_confirmation; }

    /// Centres the window when it is hidden, and brings it to the front.
    void showWindow();
    void updateDeveloperModeCheckbox();
    /// The developer-mode checkbox was clicked.
    void toggleDeveloperMode(bool checked);

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    QWidget *buildContentView();
    QCheckBox *boundCheckbox(const QString &title, const QString &key);
    QWidget *rowWithCheckbox(QCheckBox *checkbox, const QString &description, int indent);

    std::unique_ptr<QWidget> m_window;
    QPointer<QCheckBox> m_developerMode;
    QPointer<QCheckBox> m_extensionDebug;
    QPointer<QCheckBox> m_httpBodies;
    QPointer<QMessageBox> m_confirmation;
};
