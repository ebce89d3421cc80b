#pragma once

// The "App" pane: the about box, the program-updates box and the App Settings box, in this order. The
// release notes open from the updates box, which the program hands in through a factory (it lives with
// the updates code); without one the pane has no updates box.

#include "Kes/prefs/KesPrefsPane.h"
#include "Kes/prefs/KesPrefsUpdatesBox.h"

#include <QPointer>

#include <memory>

class KesPrefsAboutBoxViewController;
class KesPrefsAppSettingsBoxViewController;
class XVStartAtLogin;

class KesPrefsAboutViewController : public KesPrefsPane {
public:
    KesPrefsAboutViewController(KesPrefsServices &services, XVStartAtLogin &loginController,
                                const KesPrefsUpdatesBoxFactory &makeUpdatesBox = {});
    ~KesPrefsAboutViewController() override;
    KesPrefsAboutViewController(const KesPrefsAboutViewController &) = delete;
    KesPrefsAboutViewController &operator=(const KesPrefsAboutViewController &) = delete;

    /// The pane over the shared login controller, with the updates box the factory makes.
    static KesPrefsPaneFactory factory(KesPrefsUpdatesBoxFactory makeUpdatesBox = {});

    QWidget *view() override { return m_view; }
    KesPrefsServices &services() const { return m_services; }
    KesPrefsAboutBoxViewController *aboutBox() const { return m_aboutBox.get(); }
    KesPrefsAppSettingsBoxViewController *appSettingsBox() const { return m_appSettingsBox.get(); }
    KesPrefsUpdatesBox *updatesBox() const { return m_updatesBox.get(); }

    void showReleaseNotes() override;

private:
    void setUpView(XVStartAtLogin &loginController, const KesPrefsUpdatesBoxFactory &makeUpdatesBox);

    KesPrefsServices &m_services;
    QPointer<QWidget> m_view;
    std::unique_ptr<KesPrefsAboutBoxViewController> m_aboutBox;
    std::unique_ptr<KesPrefsUpdatesBox> m_updatesBox;
    std::unique_ptr<KesPrefsAppSettingsBoxViewController> m_appSettingsBox;
};
