#pragma once

// The App pane's "App Settings" box: start at login, the status icon, crash reports, and the menu button
// of the program's tools (debug console, developer settings, icon picker, quit). The tools menu is built
// once, from the first box's services, and shared by every box of the process; its shortcuts work while
// the box shows, through the settings window's key router.

#include "XVKit/XVKeyValueObserver.h"

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

#include "Kes/prefs/KesCompatMenuButton.h"
class KesPrefsServices;
class QMenu;
class XVStartAtLogin;

class KesPrefsAppSettingsBoxViewController : public XVKeyValueObserver {
public:
    static const QString kShowInMenuBarKey;
    /// Read once at start-up, so a change takes effect at the next launch.
    static const QString kEnableCrashReportsKey;

    /// The login controller is the one the checkbox follows (the shared one in the program).
    KesPrefsAppSettingsBoxViewController(KesPrefsServices &services, XVStartAtLogin &loginController);
    ~KesPrefsAppSettingsBoxViewController() override;
    KesPrefsAppSettingsBoxViewController(const KesPrefsAppSettingsBoxViewController &) = delete;
    KesPrefsAppSettingsBoxViewController &operator=(const KesPrefsAppSettingsBoxViewController &) = delete;

    /// The box; owned by whoever it is added to.
    QWidget *view() const { return m_view; }
    KesCompatMenuButton *menuButton() const { return m_menuButton; }
    QCheckBox *startAtLoginCheckBox() const { return m_startAtLogin; }
    QCheckBox *showInMenuBarCheckBox() const { return m_showInMenuBar; }
    QCheckBox *crashReportsCheckBox() const { return m_crashReports; }

    /// The shared tools menu, built on first use with these services: the debug console (Ctrl+Alt+,),
    /// the developer settings (Ctrl+Alt+D), the icon picker (Ctrl+Alt+I), a separator and quit (Ctrl+Q).
    static QMenu *menu(KesPrefsServices &services);
    /// Forgets the shared menu, so the next box builds it again from its own services.
    static void resetMenuForTesting();

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    QWidget *makeView();
    QCheckBox *boundCheckBox(const QString &title, const QString &key);
    void refreshCheckBoxes();

    KesPrefsServices &m_services;
    XVStartAtLogin &m_loginController;
    QPointer<QWidget> m_view;
    QPointer<KesCompatMenuButton> m_menuButton;
    QPointer<QCheckBox> m_startAtLogin;
    QPointer<QCheckBox> m_showInMenuBar;
    QPointer<QCheckBox> m_crashReports;
};
