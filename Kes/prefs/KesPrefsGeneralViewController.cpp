/*
 * Builds a pane that holds all its boxes at once and switches between them by hiding and showing.
 * setUpView creates and stacks them and picks the first state; after that, a change of the
 * accessibility key comes through observeValueForKeyPath to showBoxesForAccessibility. The
 * services and the helper are held by reference, so both must outlive the pane.
 */
#include "Kes/prefs/KesPrefsGeneralViewController.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsActivationBoxViewController.h"
#include "Kes/prefs/KesPrefsAppearanceBoxViewController.h"
#include "Kes/prefs/KesPrefsLayout.h"
#include "Kes/prefs/KesPrefsPermissionsBoxViewController.h"
#include "XVKit/XVUniversalAccessHelper.h"

#include <QVBoxLayout>

KesPrefsGeneralViewController::KesPrefsGeneralViewController(KesPrefsServices &services,
                                                             XVUniversalAccessHelper &accessHelper)
    : m_services(services), m_accessHelper(accessHelper)
{
    // The boxes must exist before the observer is registered, because a notification dereferences
    // them without a null check.
    setUpView();
    // The did-change arrives before the helper's notification, on which the window refits.
    m_accessHelper.addObserver(this, XVUniversalAccessHelper::AxEnabledKey);
}

KesPrefsGeneralViewController::~KesPrefsGeneralViewController()
{
    // Observing stops before the boxes are reset, so that no notification can reach a null box.
    m_accessHelper.removeObserver(this, XVUniversalAccessHelper::AxEnabledKey);
    // The boxes' views belong to the pane's view; the boxes go first so they do not delete them twice.
    m_appearanceBox.reset();
    m_activationBox.reset();
    m_permissionsBox.reset();
    // Deletes the pane's view only while it has no parent; the pointer is null if a parent has
    // already deleted it.
    if (m_view && !m_view->parent())
        delete m_view;
}

KesPrefsPaneFactory KesPrefsGeneralViewController::factory()
{
    // The undo stack is there to fit the factory's signature; this pane does not use it.
    return [](KesPrefsServices &services, QUndoStack *) {
        return std::make_shared<KesPrefsGeneralViewController>(services,
                                                               XVUniversalAccessHelper::sharedInstance());
    };
}

void KesPrefsGeneralViewController::setUpView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("GeneralPane"));
    m_view->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("General")));
    QVBoxLayout *stack = KesPrefsLayout::panelStack();
    stack->setContentsMargins(KesPrefsLayout::boxedPanelEdgeInsets());
    m_view->setLayout(stack);

    m_permissionsBox = std::make_unique<KesPrefsPermissionsBoxViewController>(m_services, m_accessHelper);
    m_activationBox = std::make_unique<KesPrefsActivationBoxViewController>();
    stack->addWidget(m_permissionsBox->view());
    m_appearanceBox = std::make_unique<KesPrefsAppearanceBoxViewController>();
    stack->addWidget(m_activationBox->view());
    stack->addWidget(m_appearanceBox->view());
    // The stretch takes the spare height and keeps the visible boxes at the top.
    stack->addStretch();
    // Runs after the boxes were added to the stack, which made them children of the pane's view;
    // un-hiding a box with no parent would open it as a window.
    showBoxesForAccessibility();
}

void KesPrefsGeneralViewController::observeValueForKeyPath(const QString &keyPath, const void *,
                                                           const QVariantMap &, void *)
{
    if (keyPath == XVUniversalAccessHelper::AxEnabledKey)
        showBoxesForAccessibility();
}

void KesPrefsGeneralViewController::showBoxesForAccessibility()
{
    // With accessibility on, the permissions box is hidden and the other two are shown; with it
    // off, the reverse. The state is read afresh from the helper, not taken from the notification.
    const bool enabled = m_accessHelper.isAxEnabled();
    m_permissionsBox->view()->setHidden(enabled);
    m_activationBox->view()->setHidden(!enabled);
    m_appearanceBox->view()->setHidden(!enabled);
}
