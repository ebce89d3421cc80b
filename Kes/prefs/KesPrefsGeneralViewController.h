#pragma once

// The "General" pane: the Permissions box while the session's accessibility is off, else the Activation
// and Appearance boxes. The boxes are built once; only which of them shows follows the accessibility state,
// at the moment it changes (before the settings window refits its height to it).

#include "Kes/prefs/KesPrefsPane.h"
#include "XVKit/XVKeyValueObserver.h"

#include <QPointer>

#include <memory>

class KesPrefsActivationBoxViewController;
class KesPrefsAppearanceBoxViewController;
class KesPrefsPermissionsBoxViewController;
class XVUniversalAccessHelper;

class KesPrefsGeneralViewController : public KesPrefsPane, public XVKeyValueObserver {
public:
    /// The helper whose state picks the boxes: the shared one in the program.
    KesPrefsGeneralViewController(KesPrefsServices &services, XVUniversalAccessHelper &accessHelper);
    ~KesPrefsGeneralViewController() override;
    KesPrefsGeneralViewController(const KesPrefsGeneralViewController &) = delete;
    KesPrefsGeneralViewController &operator=(const KesPrefsGeneralViewController &) = delete;

    /// The pane over the shared accessibility helper.
    static KesPrefsPaneFactory factory();

    QWidget *view() override { return m_view; }
    KesPrefsServices &services() const { return m_services; }
    KesPrefsPermissionsBoxViewController *permissionsBox() const { return m_permissionsBox.get(); }
    KesPrefsActivationBoxViewController *activationBox() const { return m_activationBox.get(); }
    KesPrefsAppearanceBoxViewController *appearanceBox() const { return m_appearanceBox.get(); }

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    void setUpView();
    void showBoxesForAccessibility();

    KesPrefsServices &m_services;
    XVUniversalAccessHelper &m_accessHelper;
    QPointer<QWidget> m_view;
    std::unique_ptr<KesPrefsPermissionsBoxViewController> m_permissionsBox;
    std::unique_ptr<KesPrefsActivationBoxViewController> m_activationBox;
    std::unique_ptr<KesPrefsAppearanceBoxViewController> m_appearanceBox;
};
