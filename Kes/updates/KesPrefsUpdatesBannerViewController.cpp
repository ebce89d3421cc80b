#include "Kes/updates/KesPrefsUpdatesBannerViewController.h"

#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsStackBox.h"
#include "Kes/prefs/KesPrefsStackView.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/updates/KesUpdatesController.h"

#include <QLabel>
#include <QPushButton>

namespace {

const QColor kSystemGreen(52, 199, 89);
const QString kShowSubtleNotificationKey = QStringLiteral("showSubtleNotification");

QPixmap greenSymbol(const QString &name, qreal scale)
{
    return KesPrefsIconViews::tintedPixmap(KesSymbols::templateImageNamed(name), kSystemGreen,
                                           KesPrefsMetrics::iconSize, scale);
}

} // namespace

KesPrefsUpdatesBannerViewController::KesPrefsUpdatesBannerViewController(KesPrefsServices &services)
    : m_services(services)
{
    m_view = makeView();
    updateView();
    m_statusObservation =
        platform::NotificationObservation(KesUpdatesControllerStatusChangedNotification, nullptr,
                                          [this](const platform::Notification &) { updateView(); });
    // Marking the update seen changes only this key, with no status notification.
    if (const std::shared_ptr<KesUpdatesController> controller = updatesController()) {
        controller->addObserver(this, kShowSubtleNotificationKey);
        m_observed = controller;
    }
}

void KesPrefsUpdatesBannerViewController::observeValueForKeyPath(const QString &keyPath, const void *,
                                                                 const QVariantMap &, void *)
{
    if (keyPath == kShowSubtleNotificationKey)
        wantsToShowMayHaveChanged();
}

KesPrefsUpdatesBannerViewController::~KesPrefsUpdatesBannerViewController()
{
    m_statusObservation.reset();
    if (const std::shared_ptr<KesUpdatesController> controller = m_observed.lock())
        controller->removeObserver(this, kShowSubtleNotificationKey);
    if (m_view && !m_view->parent())
        delete m_view;
}

KesPrefsBannerFactory KesPrefsUpdatesBannerViewController::factory()
{
    return [](KesPrefsServices &services) -> std::unique_ptr<KesPrefsBanner> {
        return std::make_unique<KesPrefsUpdatesBannerViewController>(services);
    };
}

std::shared_ptr<KesUpdatesController> KesPrefsUpdatesBannerViewController::updatesController() const
{
    return m_services.prefsUpdatesController();
}

bool KesPrefsUpdatesBannerViewController::wantsToShow() const
{
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    return controller && controller->showSubtleNotification();
}

QWidget *KesPrefsUpdatesBannerViewController::makeView()
{
    auto *box = new KesPrefsStackBox;
    box->setObjectName(QStringLiteral("UpdatesBanner"));
    // A tinted strip of its own, apart from the panes below it.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::AlternateBase));
    box->setPalette(palette);
    box->setBackgroundRole(QPalette::AlternateBase);
    box->setContentsMargins(KesPrefsMetrics::innerMargin, KesPrefsMetrics::tightMargin,
                            KesPrefsMetrics::innerMargin, KesPrefsMetrics::tightMargin);

    m_statusImage = new QLabel;
    m_statusImage->setFixedSize(KesPrefsMetrics::iconSize, KesPrefsMetrics::iconSize);
    m_primary = KesPrefsControls::smallWrappingLabelWithText(QString());
    m_primary->setObjectName(QStringLiteral("UpdatesBannerLabel"));
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    m_details = new QPushButton(controller ? controller->viewUpdateButtonTitle()
                                           : KesLocalizedStrings::text(QStringLiteral("View Details…")));
    m_details->setObjectName(QStringLiteral("UpdatesBannerDetailsButton"));
    m_details->setFont(KesPrefsControls::smallFont());
    m_details->setAutoDefault(false);
    QObject::connect(m_details, &QPushButton::clicked, m_details,
                     [this] { m_services.prefsOpenSoftwareUpdate(); });
    box->stackView()->addRow({m_statusImage, m_primary}, {}, {m_details}, 0);
    return box;
}

void KesPrefsUpdatesBannerViewController::updateView()
{
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    if (!controller)
        return;
    // Only an available or installed update has a symbol; the banner is refreshed while hidden too.
    const QString symbol = controller->titleSymbolName();
    if (symbol.isEmpty())
        m_statusImage->clear();
    else
        m_statusImage->setPixmap(greenSymbol(symbol, m_view->devicePixelRatioF()));
    m_primary->setFont(KesPrefsControls::smallFont());
    m_primary->setText(controller->titleString());
}
