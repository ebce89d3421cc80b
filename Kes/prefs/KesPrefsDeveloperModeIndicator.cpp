/*
 * Builds a warning strip with a button and ties its visibility to the developer mode setting. The
 * constructor assembles the widgets, registers for the settings key and sets the first state;
 * later changes arrive in observeValueForKeyPath, which refreshes the strip and then runs the
 * change handler. The strip starts without a parent, so this object deletes it unless a parent has
 * taken it over.
 */
#include "Kes/prefs/KesPrefsDeveloperModeIndicator.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsSymbolView.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "XVKit/XVPrefsObservation.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>

KesPrefsDeveloperModeIndicator::KesPrefsDeveloperModeIndicator(KesPrefsServices &services)
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("DeveloperModeIndicator"));
    m_view->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Developer Mode is on")));
    // A warm strip, apart from the panes, in light and dark alike.
    m_view->setAutoFillBackground(true);
    // The selector names the strip by its object name, so the label and the button inside do not
    // take on the background.
    m_view->setStyleSheet(
        QStringLiteral("#DeveloperModeIndicator { background-color: rgba(255, 159, 10, 60); }"));
    auto *row = new QHBoxLayout(m_view);
    row->setContentsMargins(KesPrefsMetrics::outerMargin, KesPrefsMetrics::tightMargin,
                            KesPrefsMetrics::outerMargin, KesPrefsMetrics::tightMargin);
    row->setSpacing(KesPrefsMetrics::tightMargin);
    row->addWidget(new KesPrefsSymbolView(QStringLiteral("exclamationmark.triangle")));
    QLabel *text = KesPrefsControls::smallWrappingLabelWithText(KesLocalizedStrings::text(
        QStringLiteral("Developer Mode is on: Kestrix installs unsigned extensions without asking.")));
    text->setObjectName(QStringLiteral("DeveloperModeIndicatorText"));
    row->addWidget(text, 1);
    m_openSettings = services.prefsDeveloperSettingsMenuItem(m_view);
    m_button = new QPushButton(KesLocalizedStrings::text(QStringLiteral("Developer Settings…")));
    m_button->setObjectName(QStringLiteral("DeveloperModeIndicatorButton"));
    m_button->setFont(KesPrefsControls::smallFont());
    // In a dialog a push button is auto-default, and Return could press it.
    m_button->setAutoDefault(false);
    // The lambda holds its own guarded pointer: if the action is destroyed before the button, a
    // click does nothing.
    QObject::connect(m_button, &QPushButton::clicked, m_button, [action = m_openSettings] {
        if (action)
            action->trigger();
    });
    row->addWidget(m_button);
    observePrefsKey(this, KesDeveloperModeKey);
    // Sets the starting visibility; no change handler can be set yet, so none runs.
    refresh();
}

KesPrefsDeveloperModeIndicator::~KesPrefsDeveloperModeIndicator()
{
    stopObservingPrefsKey(this, KesDeveloperModeKey);
    // A parent that already deleted the strip has left the pointer null, and a living parent will
    // delete it later.
    if (m_view && !m_view->parent())
        delete m_view;
}

void KesPrefsDeveloperModeIndicator::observeValueForKeyPath(const QString &, const void *,
                                                            const QVariantMap &, void *)
{
    refresh();
    if (m_changeHandler)
        m_changeHandler();
}

void KesPrefsDeveloperModeIndicator::refresh()
{
    if (m_view)
        m_view->setHidden(!KesDeveloperSettings::developerMode());
}
