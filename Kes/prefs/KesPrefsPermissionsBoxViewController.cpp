/*
 * Builds the box that tells the user the session's accessibility support is off and offers to
 * switch it on. The constructor makes the whole view once; whoever shows it gives it a parent and
 * so becomes its owner. The request button switches the support on and has the helper read its
 * state again, while the help button opens a help link. The services and the helper are held by
 * reference, so both must outlive this controller.
 */
#include "Kes/prefs/KesPrefsPermissionsBoxViewController.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsStackBox.h"
#include "Kes/prefs/KesPrefsStackView.h"
#include "Kes/prefs/KesPrefsSymbolView.h"
#include "Kes/shell/KesPrefsServices.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVUniversalAccessHelper.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {
// In a wider box the explanation still wraps at this width.
constexpr int kExplanationMaxWidth = 400;
} // namespace

KesPrefsPermissionsBoxViewController::KesPrefsPermissionsBoxViewController(
    KesPrefsServices &services, XVUniversalAccessHelper &accessHelper)
    : m_services(services), m_accessHelper(accessHelper)
{
    m_view = makeView();
}

KesPrefsPermissionsBoxViewController::~KesPrefsPermissionsBoxViewController()
{
    // The pointer is null if a parent has already destroyed the view, and a view with a parent is
    // left to that parent.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget *KesPrefsPermissionsBoxViewController::makeView()
{
    auto *box = new KesPrefsStackBox(KesLocalizedStrings::text(QStringLiteral("Permissions")));
    box->setObjectName(QStringLiteral("PermissionsBox"));
    KesPrefsStackView *stack = box->stackView();

    auto *symbol = new KesPrefsSymbolView(m_services.prefsAccessibilityInfoSymbol());
    QLabel *headline = KesPrefsControls::singleLineLabelWithText(m_services.prefsAccessibilityInfoText());
    headline->setObjectName(QStringLiteral("PermissionsHeadline"));
    // The row has nothing after the headline: it takes the rest, so the icon stays beside it.
    headline->setSizePolicy(QSizePolicy::Expanding, headline->sizePolicy().verticalPolicy());
    headline->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stack->addRow({symbol, headline}, {}, {}, KesPrefsMetrics::tightMargin - 2);

    // Linux has no per-program permission: the session's accessibility switch is what lets Kestrix read.
    QLabel *explanation = KesPrefsControls::secondaryWrappingLabelWithText(KesLocalizedStrings::text(
        QStringLiteral("Kestrix reads the text you select in other apps through the desktop's accessibility "
                       "support, which is switched off in this session. Turn it on to let Kestrix read your "
                       "selections and perform actions for you. Apps started before you turn it on need a "
                       "restart before Kestrix can read them.")));
    explanation->setObjectName(QStringLiteral("PermissionsExplanation"));
    explanation->setMaximumWidth(kExplanationMaxWidth);
    // sizePolicy() returns a copy, so the changed policy has to be set again. The flag makes the
    // layout ask the label how tall it is at its real width, which a wrapped text needs to show
    // all its lines.
    QSizePolicy policy = explanation->sizePolicy();
    policy.setHeightForWidth(true);
    explanation->setSizePolicy(policy);
    stack->addRow({explanation}, {}, {}, KesPrefsMetrics::outerMargin);

    m_request = new QPushButton(KesLocalizedStrings::text(QStringLiteral("Turn On Accessibility")));
    m_request->setObjectName(QStringLiteral("RequestPermissionButton"));
    // Return in the pane presses it, wherever the focus is.
    m_request->setDefault(true);
    m_request->setAutoDefault(true);
    // The button is the context because this controller is no QObject. The handler calls into the
    // controller, which therefore has to live as long as the button can be clicked.
    QObject::connect(m_request, &QPushButton::clicked, m_request, [this] { requestPermission(); });
    auto *help = new QToolButton;
    help->setObjectName(QStringLiteral("PermissionsHelpButton"));
    help->setText(QStringLiteral("?"));
    // The button shows just a question mark, so a screen reader needs the word.
    help->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Help")));
    help->setToolTip(KesLocalizedStrings::text(QStringLiteral("Help")));
    // A tool button takes the focus by Tab alone unless told otherwise; this lets a click give it
    // the focus too.
    help->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(help, &QToolButton::clicked, help, [this] { showHelp(); });
    stack->addRow({}, {m_request}, {help}, 0);
    return box;
}

void KesPrefsPermissionsBoxViewController::requestPermission()
{
    // This has to come before the refresh, which would otherwise read the state from before the
    // switch.
    XVUniversalAccessHelper::enableUniversalAccess();
    // The housekeeping would notice later; the boxes switch now.
    m_accessHelper.refreshState();
}

void KesPrefsPermissionsBoxViewController::showHelp()
{
    HVSupportUtils::openLink(QStringLiteral("ax-help"));
}
