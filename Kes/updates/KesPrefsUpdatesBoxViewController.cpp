#include "Kes/updates/KesPrefsUpdatesBoxViewController.h"

#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsSpinner.h"
#include "Kes/prefs/KesPrefsStackBox.h"
#include "Kes/prefs/KesPrefsStackView.h"
#include "Kes/prefs/KesPrefsToneLabel.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/updates/KesPrefsReleaseNotesViewController.h"
#include "Kes/updates/KesUpdatesController.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVStringUtils.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kSystemGreen(52, 199, 89);

QPixmap tintedSymbol(const QString &name, const QColor &tint, qreal scale)
{
    return KesPrefsIconViews::tintedPixmap(KesSymbols::templateImageNamed(name), tint,
                                           KesPrefsMetrics::iconSize, scale);
}

} // namespace

KesPrefsUpdatesBoxViewController::KesPrefsUpdatesBoxViewController(KesPrefsServices &services)
    : m_services(services)
{
    m_view = makeView();
    m_view->installEventFilter(this);
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    QObject::connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refreshRelativeTime(); });
    updateView();
    m_statusObservation =
        platform::NotificationObservation(KesUpdatesControllerStatusChangedNotification, nullptr,
                                          [this](const platform::Notification &) { updateView(); });
    // Another settings sheet about to open closes the release notes.
    m_dismissObservation =
        platform::NotificationObservation(KesPrefsSheetHost::dismissAllSheetsNotificationName(), nullptr,
                                          [this](const platform::Notification &) {
                                              if (m_releaseNotesSheet && m_releaseNotesSheet->isVisible())
                                                  m_releaseNotesSheet->close();
                                          });
}

KesPrefsUpdatesBoxViewController::~KesPrefsUpdatesBoxViewController()
{
    m_dismissObservation.reset();
    m_statusObservation.reset();
    if (m_view) {
        m_view->removeEventFilter(this);
        if (!m_view->parent())
            delete m_view;
    }
    delete m_releaseNotesSheet;
}

KesPrefsUpdatesBoxFactory KesPrefsUpdatesBoxViewController::factory()
{
    return [](KesPrefsServices &services) -> std::unique_ptr<KesPrefsUpdatesBox> {
        return std::make_unique<KesPrefsUpdatesBoxViewController>(services);
    };
}

std::shared_ptr<KesUpdatesController> KesPrefsUpdatesBoxViewController::updatesController() const
{
    return m_services.prefsUpdatesController();
}

bool KesPrefsUpdatesBoxViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Show)
            m_refreshTimer.start();
        else if (event->type() == QEvent::Hide)
            m_refreshTimer.stop();
        else if (event->type() == QEvent::PaletteChange)
            // The symbols are tinted with the text colour, which light and dark change.
            updateView();
    }
    return QObject::eventFilter(watched, event);
}

QWidget *KesPrefsUpdatesBoxViewController::makeView()
{
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    auto *box =
        new KesPrefsStackBox(controller ? controller->genericTitleString()
                                        : KesLocalizedStrings::text(QStringLiteral("Software Update")));
    box->setObjectName(QStringLiteral("UpdatesBox"));

    m_menuButton =
        new KesCompatMenuButton(QIcon(tintedSymbol(QStringLiteral("arrow.clockwise"), QColor(128, 128, 128),
                                                   box->devicePixelRatioF())),
                                KesLocalizedStrings::text(QStringLiteral("Update Options")));
    m_menuButton->setObjectName(QStringLiteral("UpdatesMenuButton"));
    m_menuButton->setFocusPolicy(Qt::StrongFocus);
    m_menuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QPointer<QWidget> guard(box);
    m_menuButton->syncWithMenuProvider([this, guard]() -> std::unique_ptr<QMenu> {
        if (!guard)
            return nullptr;
        return KesPrefsControls::smallContextMenuForMenu(menu());
    });
    // Ctrl+U opens the menu, wherever the focus is in the window.
    auto *open = new QAction(m_menuButton);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    QObject::connect(open, &QAction::triggered, m_menuButton, [button = m_menuButton] {
        if (button && button->isVisible() && button->isEnabled())
            button->showMenu();
    });
    m_menuButton->addAction(open);

    m_spinner = new KesPrefsSpinner;
    m_spinner->setFixedSize(KesPrefsMetrics::iconSize, KesPrefsMetrics::iconSize);
    m_statusImage = new QLabel;
    m_statusImage->setObjectName(QStringLiteral("UpdatesStatusImage"));
    m_statusImage->setFixedSize(KesPrefsMetrics::iconSize, KesPrefsMetrics::iconSize);
    m_primary = KesPrefsControls::smallWrappingLabelWithText(QString());
    m_primary->setObjectName(QStringLiteral("UpdatesPrimaryLabel"));
    m_secondary = new KesPrefsToneLabel(QString(), KesPrefsToneLabel::Tone::Secondary);
    m_secondary->setWordWrap(true);
    m_secondary->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_secondary->setObjectName(QStringLiteral("UpdatesSecondaryLabel"));

    m_details = new QPushButton(controller ? controller->viewUpdateButtonTitle()
                                           : KesLocalizedStrings::text(QStringLiteral("View Details…")));
    m_details->setObjectName(QStringLiteral("UpdatesDetailsButton"));
    m_details->setAutoDefault(false);
    QObject::connect(m_details, &QPushButton::clicked, m_details, [this] { showReleaseNotes(); });
    m_action = new QPushButton;
    m_action->setObjectName(QStringLiteral("UpdatesActionButton"));
    QObject::connect(m_action, &QPushButton::clicked, m_action, [this] {
        if (const std::shared_ptr<KesUpdatesController> current = updatesController())
            current->performInstall();
    });
    for (QPushButton *button : {m_details.data(), m_action.data()})
        button->setFont(KesPrefsControls::smallFont());

    auto *top = new QHBoxLayout;
    top->setSpacing(KesPrefsMetrics::tightMargin);
    top->addWidget(m_spinner);
    top->addWidget(m_statusImage);
    top->addWidget(m_primary, 1);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(KesPrefsMetrics::tightMargin);
    middle->addWidget(m_secondary, 1);
    m_bottomRow = new QWidget;
    auto *bottom = new QHBoxLayout(m_bottomRow);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(KesPrefsMetrics::tightMargin);
    bottom->addWidget(m_details);
    bottom->addWidget(m_action);
    bottom->addStretch(1);

    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(KesPrefsMetrics::tightMargin);
    rows->addLayout(top);
    rows->addLayout(middle);
    rows->addSpacing(KesPrefsMetrics::innerMargin - KesPrefsMetrics::tightMargin);
    rows->addWidget(m_bottomRow);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(KesPrefsMetrics::tightMargin);
    row->addLayout(rows, 1);
    row->addWidget(m_menuButton, 0, Qt::AlignTop);
    box->stackView()->addArrangedWidget(content);
    return box;
}

void KesPrefsUpdatesBoxViewController::setStatusSymbol(const QString &name, const QColor &tint)
{
    m_statusImage->setPixmap(tintedSymbol(name, tint, m_view ? m_view->devicePixelRatioF() : 1.0));
}

void KesPrefsUpdatesBoxViewController::setSpinning(bool spinning)
{
    if (spinning)
        m_spinner->startAnimation();
    else
        m_spinner->stopAnimation();
    m_spinner->setVisible(spinning);
    m_statusImage->setVisible(!spinning);
}

void KesPrefsUpdatesBoxViewController::updateView()
{
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    // The box's own palette: it changes before its labels' do.
    const QColor label = m_view->palette().color(QPalette::WindowText);
    m_primary->setFont(KesPrefsControls::smallFont());
    m_bottomRow->hide();
    m_action->hide();
    if (!controller) {
        // A build without program updates says so rather than showing a state it cannot have.
        setStatusSymbol(QStringLiteral("square.dotted"), KesPrefsColors::secondaryLabel(m_view));
        m_primary->setText(
            KesLocalizedStrings::text(QStringLiteral("Updates are not available in this build")));
        m_secondary->setText(QString());
        m_primary->setToolTip(QString());
        setSpinning(false);
        return;
    }
    m_primary->setToolTip(controller->informationalString().value_or(QString()));
    const QString status = controller->status();
    auto show = [&](const char *symbol, const QColor &tint, const QString &primary, const QString &secondary,
                    bool spinning) {
        if (symbol)
            setStatusSymbol(QString::fromUtf8(symbol), tint);
        m_primary->setText(primary);
        m_secondary->setText(secondary);
        setSpinning(spinning);
    };
    const auto text = [](const char *english) {
        return KesLocalizedStrings::text(QString::fromUtf8(english));
    };
    if (status == KesUpdatesController::StatusWaiting) {
        show("hourglass.circle", label, text("Waiting to check for updates"), lastCheckedDisplayString(),
             false);
    } else if (status == KesUpdatesController::StatusCurrent) {
        show("checkmark.circle", label, text("Up to date"), lastCheckedDisplayString(), false);
    } else if (status == KesUpdatesController::StatusChecking) {
        show(nullptr, label, text("Checking for updates…"),
             text("Connecting to %1…").arg(controller->feedUrl().host()), true);
    } else if (status == KesUpdatesController::StatusError) {
        show("exclamationmark.triangle", label, text("Updater error"),
             controller->lastErrorDisplayString().value_or(QString()), false);
    } else if (status == KesUpdatesController::StatusAvailable ||
               status == KesUpdatesController::StatusInstalled) {
        show(nullptr, label, controller->titleString(), controller->availableEntityDescription(false), false);
        setStatusSymbol(controller->titleSymbolName(), kSystemGreen);
        m_bottomRow->show();
        m_action->setText(controller->actionButtonTitle());
        m_action->show();
        // Return presses the install or relaunch button; the details button has no key of its own.
        m_action->setDefault(true);
        m_details->setDefault(false);
    } else if (status == KesUpdatesController::StatusDownloading) {
        show(nullptr, label, text("Downloading update…"), controller->downloadProgressString(), true);
    } else if (status == KesUpdatesController::StatusExtracting) {
        show(nullptr, label, text("Extracting update…"), controller->extractionProgressString(), true);
    } else if (status == KesUpdatesController::StatusInstalling) {
        show(nullptr, label, text("Installing update…"), QString(), true);
    } else {
        setSpinning(false);
    }
    if (status != KesUpdatesController::StatusAvailable && status != KesUpdatesController::StatusInstalled)
        m_action->setDefault(false);
}

QString KesPrefsUpdatesBoxViewController::lastCheckedRelative() const
{
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    return KesPrefsControls::relativeTimeStringForDate(controller ? controller->lastUpdateInfoDate()
                                                                  : std::nullopt);
}

QString KesPrefsUpdatesBoxViewController::lastCheckedDisplayString() const
{
    return KesLocalizedStrings::text(QStringLiteral("Last checked: %1")).arg(lastCheckedRelative());
}

void KesPrefsUpdatesBoxViewController::refreshRelativeTime()
{
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    if (!controller)
        return;
    const QString status = controller->status();
    if (status == KesUpdatesController::StatusWaiting || status == KesUpdatesController::StatusCurrent)
        m_secondary->setText(lastCheckedDisplayString());
}

QMenu *KesPrefsUpdatesBoxViewController::menu()
{
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        QMenu *menu = m_menu.get();
        const auto text = [](const char *english) {
            return KesLocalizedStrings::text(QString::fromUtf8(english));
        };
        m_checkItem = menu->addAction(text("Check for updates"));
        m_checkItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        m_checkItem->setIcon(
            QIcon(tintedSymbol(QStringLiteral("arrow.clockwise"), QColor(128, 128, 128), 2)));
        QObject::connect(m_checkItem, &QAction::triggered, menu, [this] {
            if (const std::shared_ptr<KesUpdatesController> controller = updatesController())
                controller->checkForUpdates();
        });
        // Qt menus have no alternate items: the background check is an item of its own, shown only while
        // an override feed is set.
        m_backgroundCheckItem = menu->addAction(text("Check in background"));
        m_backgroundCheckItem->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
        QObject::connect(m_backgroundCheckItem, &QAction::triggered, menu, [this] {
            if (const std::shared_ptr<KesUpdatesController> controller = updatesController())
                controller->checkForUpdatesInBackground();
        });
        menu->addSeparator();
        QMenu *policy = menu->addMenu(text("Automatic updates"));
        const std::pair<QAction **, const char *> policies[] = {
            {&m_offItem, "Off"}, {&m_notifyItem, "Notify only"}, {&m_autoItem, "Install automatically"}};
        int tag = 1;
        for (const auto &[item, title] : policies) {
            *item = policy->addAction(text(title));
            (*item)->setCheckable(true);
            (*item)->setData(tag);
            QObject::connect(*item, &QAction::triggered, menu, [this, tag] { updatesOptionClicked(tag); });
            ++tag;
        }
        m_betaItem = menu->addAction(text("Include beta versions"));
        m_betaItem->setCheckable(true);
        QObject::connect(m_betaItem, &QAction::triggered, menu, [this] { betaUpdatesClicked(); });
    }
    updateAutomaticUpdatesMenuState();
    return m_menu.get();
}

void KesPrefsUpdatesBoxViewController::updateAutomaticUpdatesMenuState()
{
    if (!m_menu)
        return;
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    const bool canCheck = controller && controller->canCheckForUpdates();
    m_checkItem->setEnabled(canCheck);
    m_backgroundCheckItem->setEnabled(canCheck);
    m_backgroundCheckItem->setVisible(controller && controller->usesFeedOverride());
    const QString policy = controller ? controller->updatesPolicy() : QString();
    m_offItem->setChecked(policy == QLatin1String("off"));
    m_notifyItem->setChecked(policy == QLatin1String("notify"));
    m_autoItem->setChecked(policy == QLatin1String("auto"));
    for (QAction *item : {m_offItem, m_notifyItem, m_autoItem})
        item->setEnabled(bool(controller));
    m_betaItem->setChecked(XVDefaults::defaults().boolForKey(KesUpdatesController::BetaUpdatesKey));
}

void KesPrefsUpdatesBoxViewController::updatesOptionClicked(int tag)
{
    static const char *const kPolicies[] = {"off", "notify", "auto"};
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    if (!controller || tag < 1 || tag > 3)
        return;
    controller->setUpdatesPolicy(QString::fromLatin1(kPolicies[tag - 1]));
}

void KesPrefsUpdatesBoxViewController::betaUpdatesClicked()
{
    XVDefaults::defaults().setBool(!XVDefaults::defaults().boolForKey(KesUpdatesController::BetaUpdatesKey),
                                   KesUpdatesController::BetaUpdatesKey);
}

void KesPrefsUpdatesBoxViewController::showReleaseNotes()
{
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    if (!controller)
        return;
    if (!m_releaseNotesSheet) {
        m_releaseNotesSheet = new QDialog(m_view ? m_view->window() : nullptr);
        m_releaseNotesSheet->setObjectName(QStringLiteral("ReleaseNotesSheet"));
        m_releaseNotesSheet->setWindowTitle(KesLocalizedStrings::text(QStringLiteral("Release Notes")));
        m_releaseNotesSheet->setWindowModality(Qt::WindowModal);
        auto *layout = new QVBoxLayout(m_releaseNotesSheet);
        layout->setContentsMargins(0, 0, 0, 0);
        m_releaseNotes = new KesPrefsReleaseNotesViewController(m_services, {}, m_releaseNotesSheet);
        layout->addWidget(m_releaseNotes);
        QPointer<QDialog> sheet(m_releaseNotesSheet);
        m_releaseNotes->setDismissHandler([sheet] {
            if (sheet)
                sheet->close();
        });
    }
    // Any other settings sheet closes first, so the notes are the one sheet over the window.
    m_sheetHost.dismissAllPreferenceSheets();
    m_releaseNotes->updateView();
    // A completion-free open: never a nested loop.
    m_releaseNotesSheet->open();
    controller->didShowReleaseNotes();
}
