/*
 * Stacks the about box, an optional updates box and the app settings box into one pane. The box
 * controllers are owned here, but their views become children of the pane's view through its
 * layout. That split sets the order of destruction: the controllers go while their views still
 * have a parent, and the pane's view follows only if nobody has adopted it.
 */
#include "Kes/prefs/KesPrefsAboutViewController.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsAboutBoxViewController.h"
#include "Kes/prefs/KesPrefsAppSettingsBoxViewController.h"
#include "Kes/prefs/KesPrefsLayout.h"
#include "XVKit/XVStartAtLogin.h"

#include <QVBoxLayout>

KesPrefsAboutViewController::KesPrefsAboutViewController(KesPrefsServices &services,
                                                         XVStartAtLogin &loginController,
                                                         const KesPrefsUpdatesBoxFactory &makeUpdatesBox)
    : m_services(services)
{
    setUpView(loginController, makeUpdatesBox);
}

KesPrefsAboutViewController::~KesPrefsAboutViewController()
{
    // The boxes' views belong to the pane's view; the boxes go first so they do not delete them twice.
    m_appSettingsBox.reset();
    m_updatesBox.reset();
    m_aboutBox.reset();
    if (m_view && !m_view->parent())
        delete m_view;
}

KesPrefsPaneFactory KesPrefsAboutViewController::factory(KesPrefsUpdatesBoxFactory makeUpdatesBox)
{
    // The updates factory is captured by value, since the returned function is called after this
    // one has ended. The pane has no use for the undo stack it is offered.
    return [makeUpdatesBox](KesPrefsServices &services, QUndoStack *) {
        return std::make_shared<KesPrefsAboutViewController>(services, XVStartAtLogin::sharedInstance(),
                                                             makeUpdatesBox);
    };
}

void KesPrefsAboutViewController::setUpView(XVStartAtLogin &loginController,
                                            const KesPrefsUpdatesBoxFactory &makeUpdatesBox)
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("AppPane"));
    m_view->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("App")));
    QVBoxLayout *stack = KesPrefsLayout::panelStack();
    stack->setContentsMargins(KesPrefsLayout::boxedPanelEdgeInsets());
    m_view->setLayout(stack);

    m_aboutBox = std::make_unique<KesPrefsAboutBoxViewController>();
    m_appSettingsBox = std::make_unique<KesPrefsAppSettingsBoxViewController>(m_services, loginController);
    // An empty factory leaves m_updatesBox null, and the pane is then built without that box.
    if (makeUpdatesBox)
        m_updatesBox = makeUpdatesBox(m_services);
    stack->addWidget(m_aboutBox->view());
    if (m_updatesBox)
        stack->addWidget(m_updatesBox->view());
    stack->addWidget(m_appSettingsBox->view());
    // The stretch takes up spare height, so the boxes stay together at the top.
    stack->addStretch();
}

void KesPrefsAboutViewController::showReleaseNotes()
{
    // Without an updates box the request does nothing.
    if (m_updatesBox)
        m_updatesBox->showReleaseNotes();
}
