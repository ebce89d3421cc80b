#pragma once

// The strip at the top of the settings window that says Developer Mode is on, on every pane, for as long
// as it is on, whoever turned it on (the developer settings, or an edit of the settings file). Its button
// opens the developer settings, where it can be turned off.

#include "XVKit/XVKeyValueObserver.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class KesPrefsServices;
class QAction;

class KesPrefsDeveloperModeIndicator : public XVKeyValueObserver {
public:
    explicit KesPrefsDeveloperModeIndicator(KesPrefsServices &services);
    ~KesPrefsDeveloperModeIndicator() override;
    KesPrefsDeveloperModeIndicator(const KesPrefsDeveloperModeIndicator &) = delete;
    KesPrefsDeveloperModeIndicator &operator=(const KesPrefsDeveloperModeIndicator &) = delete;

    /// The strip; owned by whoever it is added to. Shown exactly while DeveloperMode is on.
    QWidget *view() const { return m_view; }
    QPushButton *settingsButton() const { return m_button; }
    /// Runs after the strip showed or hid, so the window can refit its height.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    void refresh();

    QPointer<QWidget> m_view;
    QPointer<QPushButton> m_button;
    QPointer<QAction> m_openSettings;
    std::function<void()> m_changeHandler;
};
