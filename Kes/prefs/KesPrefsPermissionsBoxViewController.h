#pragma once

// The General pane's "Permissions" box, shown while the session's accessibility is off: what it is, why
// Kestrix needs it, and a button that switches it on.

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class KesPrefsServices;
class XVUniversalAccessHelper;

class KesPrefsPermissionsBoxViewController {
public:
    /// The helper is the one whose state the pane follows (the shared one in the program).
    KesPrefsPermissionsBoxViewController(KesPrefsServices &services, XVUniversalAccessHelper &accessHelper);
    ~KesPrefsPermissionsBoxViewController();

    KesPrefsServices &services() const { return m_services; }
    /// The box; owned by whoever it is added to.
    QWidget *view() const { return m_view; }
    QPushButton *requestButton() const { return m_request; }

    /// Switches the session's accessibility on (XVUniversalAccessHelper::enableUniversalAccess), then
    /// reads the state again so that the pane changes at once.
    void requestPermission();
    void showHelp();

private:
    QWidget *makeView();

    KesPrefsServices &m_services;
    XVUniversalAccessHelper &m_accessHelper;
    QPointer<QWidget> m_view;
    QPointer<QPushButton> m_request;
};
