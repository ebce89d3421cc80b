/*
 * Builds and runs the sheet that lists the user's extensions. configureWithRows is the entry
 * point: it stores the rows, handlers and updater, then builds the updates bar, list and header
 * around them. Status notifications flow from the updater into the status line and, when a check
 * ends, into a reload of the rows. The sort order and update policy live in the shared defaults,
 * so menus read them afresh when built. m_rows and the list view must hold the same rows in the
 * same order, since selection works by index and cell configuration looks rows up in m_rows.
 */
#include "Kes/actionspane/KesPrefsExtensionsSheetViewController.h"

#include "Kes/actionspane/KesListCellPresentation.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"

#include <QApplication>
#include <QCollator>
#include <QHBoxLayout>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString localizedText(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

// Wraps the named symbol's image as an icon, with no tint applied here; statusPresentation hands
// out symbol names, and applyUpdaterStatus turns them into icons through this.
QIcon symbolIcon(const QString &name)
{
    return QIcon(QPixmap::fromImage(KesSymbols::imageNamed(name)));
}

} // namespace

KesPrefsExtensionsSheetViewController::KesPrefsExtensionsSheetViewController(QWidget *parent)
    : KesPrefsSheet(parent)
{
    setObjectName(QStringLiteral("KesPrefsExtensionsSheet"));
}

// The notification centre is shared and outlives the sheet, so the registration has to be taken
// back here. The callback's weak pointer covers a sheet that is gone, but would not remove the
// entry itself.
KesPrefsExtensionsSheetViewController::~KesPrefsExtensionsSheetViewController()
{
    if (m_statusObservation)
        platform::NotificationCenter::defaultCenter().removeObserver(*m_statusObservation);
}

QVariantMap KesPrefsExtensionsSheetViewController::initialDefaults()
{
    return {{kSortOrderKey, 1}, {kUpdatePolicyKey, QStringLiteral("auto")}};
}

// Can be called again on the same sheet: the bar, list and header are built anew and the earlier
// observation is replaced. The steps depend on each other. The rows must be sorted before
// createContentView chooses between list and placeholder, and the status widgets must exist before
// applyUpdaterStatus fills them. The updater may be null, which leaves the status line blank and
// makes the check command do nothing.
void KesPrefsExtensionsSheetViewController::configureWithRows(
    const QList<KesPrefsExtensionRowInfoPtr> &rows, std::shared_ptr<KesExtensionUpdater> updater,
    Handler infoHandler, Handler newInstanceHandler, Handler viewSourceHandler, Handler viewWebPageHandler,
    ReloadRowsHandler reloadRowsHandler, CloseHandler onClose)
{
    setPreferredWidth(400);
    m_updater = std::move(updater);
    m_reloadRowsHandler = std::move(reloadRowsHandler);
    // Sorted with the stored order, so the caller may pass the rows in whatever order it has them.
    m_rows = sortedRows(rows, currentSortOrder());
    m_infoHandler = std::move(infoHandler);
    m_newInstanceHandler = std::move(newInstanceHandler);
    m_viewSourceHandler = std::move(viewSourceHandler);
    m_viewWebPageHandler = std::move(viewWebPageHandler);
    // Creates the label, icon and spinner that applyUpdaterStatus writes to at the end of this
    // method.
    setBottomBarLeadingView(createUpdatesBar());
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // Drops the observation of the previous updater first; otherwise a second configuration would
    // leave two callbacks registered, and the old token would be lost when the new one is stored.
    if (m_statusObservation)
        center.removeObserver(*m_statusObservation);
    // Clears the token even when no new updater follows, so the destructor does not try to remove
    // an observation that was already removed.
    m_statusObservation.reset();
    if (m_updater) {
        const QPointer<KesPrefsExtensionsSheetViewController> self(this);
        // The updater's address limits the observation to this one updater. m_updater shares
        // ownership, so the address stays valid while the sheet is registered for it.
        m_statusObservation = center.addObserver(KesExtensionUpdaterStatusDidChangeNotification,
                                                 m_updater.get(), [self](const platform::Notification &) {
                                                     // Posted on the main queue.
                                                     if (self)
                                                         self->updaterStatusDidChange();
                                                 });
    }
    setFullBleedContentView(createContentView());
    configure(headerView(), QList<KesPrefsSheetContentSection>(), std::move(onClose));
    // Shows the state the updater is already in, such as a manual check still running from before;
    // a notification would come only with the next change.
    applyUpdaterStatus();
}

void KesPrefsExtensionsSheetViewController::showEvent(QShowEvent *event)
{
    KesPrefsSheet::showEvent(event);
    // The base leaves nothing focused; the list takes the keys once the sheet is up.
    const QPointer<KesPrefsExtensionsSheetViewController> self(this);
    // Runs after the current event has been handled, so everything is tested again: by then the
    // sheet may be deleted or hidden, and with no extensions there is no list to focus.
    XVDispatchMainAsync([self] {
        if (self && self->m_outlineView && self->isVisible())
            self->m_outlineView->setFocus(Qt::OtherFocusReason);
    });
}

// Takes the first row whose identifier matches and leaves the selection alone when none does. The
// index found in m_rows is passed straight to the list, which is correct only because the list is
// given m_rows unchanged.
void KesPrefsExtensionsSheetViewController::selectRowForProviderIdentifier(const QString &providerIdentifier)
{
    if (!m_outlineView || providerIdentifier.isEmpty())
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->providerIdentifier() == providerIdentifier) {
            m_outlineView->selectRow(i);
            return;
        }
    }
}

qint64 KesPrefsExtensionsSheetViewController::currentSortOrder()
{
    return XVDefaults::defaults().integerForKey(kSortOrderKey);
}

// Saves the order and re-sorts the rows already held, without asking the reload handler for new
// ones. Choosing the current order again neither writes the defaults nor rebuilds the list.
void KesPrefsExtensionsSheetViewController::setSortOrder(qint64 order)
{
    if (order == currentSortOrder())
        return;
    XVDefaults::defaults().setInteger(order, kSortOrderKey);
    // m_rows is replaced before the list gets it, because the list's configurer searches m_rows
    // for the row it is asked about. As the sort is stable, rows with equal names keep the order
    // they had before the switch.
    m_rows = sortedRows(m_rows, order);
    if (m_outlineView)
        m_outlineView->setRows(m_rows);
}

// Sorts a copy and leaves the input as it is. For order 1, take A without an update dated 2000 ms,
// B with an update and no date, and C without an update dated 3000 ms: B comes first for its
// update, then C as the later date, then A. With another order the names alone decide.
QList<KesPrefsExtensionRowInfoPtr>
KesPrefsExtensionsSheetViewController::sortedRows(const QList<KesPrefsExtensionRowInfoPtr> &rows,
                                                  qint64 order)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits in names compare as numbers, so "Tool 2" comes before "Tool 10".
    collator.setNumericMode(true);
    const auto byName = [&collator](const KesPrefsExtensionRowInfoPtr &a,
                                    const KesPrefsExtensionRowInfoPtr &b) {
        return collator.compare(a->sortName(), b->sortName()) < 0;
    };
    QList<KesPrefsExtensionRowInfoPtr> sorted = rows;
    if (order == 1) {
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [&byName](const KesPrefsExtensionRowInfoPtr &a, const KesPrefsExtensionRowInfoPtr &b) {
                // An available update outranks the other keys, so even an undated row with an
                // update stands above a recently dated row without one.
                if (a->updateAvailable() != b->updateAvailable())
                    return a->updateAvailable();
                // An invalid date is the distant past.
                const qint64 dateA = a->sortDate().isValid() ? a->sortDate().toMSecsSinceEpoch()
                                                             : std::numeric_limits<qint64>::min();
                const qint64 dateB = b->sortDate().isValid() ? b->sortDate().toMSecsSinceEpoch()
                                                             : std::numeric_limits<qint64>::min();
                // Two undated rows have the same minimum value, so they are equal here and go on
                // to the rank, while a dated row comes before an undated one.
                if (dateA != dateB)
                    return dateA > dateB;
                if (a->sortRank() != b->sortRank())
                    return a->sortRank() < b->sortRank();
                return byName(a, b);
            });
    } else {
        std::stable_sort(sorted.begin(), sorted.end(), byName);
    }
    return sorted;
}

// Builds a new menu at each call, so the check mark reflects the order stored at that moment. The
// caller owns the menu and may keep it longer than the sheet lives; the connections use the sheet
// as context and end with it.
std::unique_ptr<QMenu> KesPrefsExtensionsSheetViewController::sortMenu()
{
    auto menu = std::make_unique<QMenu>();
    const qint64 order = currentSortOrder();
    const QPointer<KesPrefsExtensionsSheetViewController> self(this);
    QAction *byName = menu->addAction(localizedText("Sort by Name"));
    byName->setCheckable(true);
    byName->setChecked(order == 0);
    connect(byName, &QAction::triggered, this, [self] {
        if (self)
            self->setSortOrder(0);
    });
    QAction *byDate = menu->addAction(localizedText("Sort by Date"));
    byDate->setCheckable(true);
    byDate->setChecked(order == 1);
    connect(byDate, &QAction::triggered, this, [self] {
        if (self)
            self->setSortOrder(1);
    });
    return menu;
}

QWidget *KesPrefsExtensionsSheetViewController::headerView()
{
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sortButton = createSortButton();
    QLabel *title = KesPrefsControls::singleLineLabelWithText(localizedText("Extensions"));
    title->setObjectName(QStringLiteral("KesExtensionsSheetTitle"));
    QFont bold = QApplication::font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_sortButton, 0, Qt::AlignVCenter);
    layout->addWidget(title, 1);
    // Keeps the title centred over the sheet, not over what the sort button leaves.
    layout->addSpacing(m_sortButton->sizeHint().width());
    return header;
}

// The button keeps a provider rather than a finished menu. The provider asks the sheet for
// sortMenu each time it is called and returns null once the sheet is gone.
KesCompatMenuButton *KesPrefsExtensionsSheetViewController::createSortButton()
{
    auto *button =
        new KesCompatMenuButton(symbolIcon(QStringLiteral("arrow.up.arrow.down")), localizedText("Sort"));
    button->setObjectName(QStringLiteral("KesExtensionsSortButton"));
    button->setToolTip(localizedText("Sort"));
    const QPointer<KesPrefsExtensionsSheetViewController> self(this);
    button->syncWithMenuProvider(
        [self]() -> std::unique_ptr<QMenu> { return self ? self->sortMenu() : nullptr; });
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Shared by the list and the empty placeholder, so the content area has the same height with or
// without extensions.
int KesPrefsExtensionsSheetViewController::fixedListHeight()
{
    return 10 * KesListCellPresentation::kPreferredRowHeightWithSubtitle;
}

// Derives one cell's look and its command button from the row. The accent colour marks a subtitle
// whose row has an update waiting, and the shield symbol marks a signed extension.
KesListCellDelegate::Configuration
KesPrefsExtensionsSheetViewController::configurationForRow(const KesPrefsExtensionRowInfoPtr &row)
{
    KesListCellDelegate::Configuration configuration;
    configuration.subtitle = row->subtitle();
    if (row->updateAvailable())
        configuration.subtitleColor = KesPrefsColors::accent(this);
    if (row->isSigned())
        configuration.nameSymbolName = QStringLiteral("checkmark.shield");
    const QPointer<KesPrefsExtensionsSheetViewController> self(this);
    // The menu callback keeps its own reference to the row, so it still works after a sort or
    // reload has replaced m_rows.
    const KesPrefsExtensionRowInfoPtr held = row;
    configuration.menu = KesListCellButtonItem::menuButtonWithImage(
        symbolIcon(QStringLiteral("ellipsis.circle")), QString(), localizedText("Extension Commands"),
        [self, held]() -> std::unique_ptr<QMenu> {
            if (!self)
                return nullptr;
            // Selects the row first, so the highlighted row is the one the opened menu acts on,
            // even when the button of an unselected row was clicked.
            self->selectRowForProviderIdentifier(held->providerIdentifier());
            return self->commandMenuForProviderIdentifier(held->providerIdentifier(), held->canNewInstance(),
                                                          held->canViewSource(), held->hasWebPage());
        });
    return configuration;
}

// Returns either the list or a placeholder label, depending on m_rows at this moment. The three
// list callbacks hold the sheet weakly, as the list could call them while the sheet is going away.
QWidget *KesPrefsExtensionsSheetViewController::createContentView()
{
    // Cleared first so that a sheet configured again with no rows does not keep pointing at its
    // former list.
    m_outlineView = nullptr;
    if (m_rows.isEmpty()) {
        auto *container = new QWidget;
        container->setFixedHeight(fixedListHeight());
        auto *layout = new QVBoxLayout(container);
        QLabel *label =
            KesPrefsControls::secondaryWrappingLabelWithText(localizedText("No extensions installed"));
        label->setObjectName(QStringLiteral("KesExtensionsEmptyLabel"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label, 0, Qt::AlignVCenter);
        return container;
    }
    auto *list = new KesPrefsExtensionsListView;
    list->setFixedHeight(fixedListHeight());
    const QPointer<KesPrefsExtensionsSheetViewController> self(this);
    // The list asks by item info, so the matching row is found by walking m_rows. An item that is
    // not there gets a default configuration: no subtitle, symbol or menu.
    list->setConfigurer([self](const KesPrefsItemInfoPtr &item) {
        KesListCellDelegate::Configuration none;
        if (!self || !self->m_outlineView)
            return none;
        for (const auto &row : self->m_rows)
            if (row->itemInfo() == item)
                return self->configurationForRow(row);
        return none;
    });
    list->setDefaultAction([self](const KesPrefsExtensionRowInfoPtr &row) {
        if (self)
            self->showInfoForRow(row);
    });
    list->setRowMenu([self](const KesPrefsExtensionRowInfoPtr &row) -> std::unique_ptr<QMenu> {
        if (!self)
            return nullptr;
        return self->commandMenuForProviderIdentifier(row->providerIdentifier(), row->canNewInstance(),
                                                      row->canViewSource(), row->hasWebPage());
    });
    // Must come before setRows: the configurer answers with an empty configuration while
    // m_outlineView is null, so cells configured during setRows would lose their subtitles and
    // menus.
    m_outlineView = list;
    list->setRows(m_rows);
    return list;
}

// Builds the updates button and the three status widgets. Spinner and icon start hidden and the
// label empty; applyUpdaterStatus decides what appears. The members are weak pointers, since the
// widgets belong to the bar through its layout.
QWidget *KesPrefsExtensionsSheetViewController::createUpdatesBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("KesExtensionsUpdatesBar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(KesPrefsMetrics::tightMargin);
    m_updatesButton =
        new KesCompatMenuButton(symbolIcon(QStringLiteral("arrow.clockwise")), localizedText("Updates"));
    m_updatesButton->setObjectName(QStringLiteral("KesExtensionsUpdatesButton"));
    m_updatesButton->setToolTip(localizedText("Updates"));
    const QPointer<KesPrefsExtensionsSheetViewController> self(this);
    m_updatesButton->syncWithMenuProvider(
        [self]() -> std::unique_ptr<QMenu> { return self ? self->updatesMenu() : nullptr; });
    layout->addWidget(m_updatesButton);
    m_statusSpinner = new QProgressBar;
    // A range of 0 to 0 makes a QProgressBar show endless activity instead of a percentage, as the
    // updater's progress is not measured here.
    m_statusSpinner->setRange(0, 0);
    m_statusSpinner->setTextVisible(false);
    m_statusSpinner->setFixedSize(KesPrefsMetrics::iconSize * 2, KesPrefsMetrics::iconSize / 2);
    m_statusSpinner->hide();
    layout->addWidget(m_statusSpinner);
    m_statusIcon = KesPrefsIconViews::iconViewWithImage(QIcon());
    m_statusIcon->setObjectName(QStringLiteral("KesExtensionsStatusIcon"));
    m_statusIcon->hide();
    layout->addWidget(m_statusIcon);
    m_statusLabel = KesPrefsControls::singleLineLabelWithText(QString());
    m_statusLabel->setObjectName(QStringLiteral("KesExtensionsStatusLabel"));
    m_statusLabel->setFont(KesPrefsControls::smallFont());
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, KesPrefsColors::secondaryLabel(m_statusLabel));
    m_statusLabel->setPalette(palette);
    layout->addWidget(m_statusLabel);
    return bar;
}

// Built anew for each call, so the check mark on the automatic item follows the stored policy.
std::unique_ptr<QMenu> KesPrefsExtensionsSheetViewController::updatesMenu()
{
    auto menu = std::make_unique<QMenu>();
    const QPointer<KesPrefsExtensionsSheetViewController> self(this);
    QAction *check = menu->addAction(symbolIcon(QStringLiteral("arrow.clockwise")),
                                     localizedText("Check for extension updates"));
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(check, &QAction::triggered, this, [self] {
        if (self)
            self->checkForUpdatesAction();
    });
    menu->addSeparator();
    QAction *automatic = menu->addAction(localizedText("Update automatically"));
    automatic->setCheckable(true);
    automatic->setChecked(automaticUpdatesEnabled());
    connect(automatic, &QAction::triggered, this, [] { toggleAutomaticUpdates(); });
    return menu;
}

bool KesPrefsExtensionsSheetViewController::automaticUpdatesEnabled()
{
    return KesExtensionUpdater::currentPolicy() == QLatin1String("auto");
}

void KesPrefsExtensionsSheetViewController::checkForUpdatesAction()
{
    if (m_updater)
        m_updater->checkForUpdates();
}

// Writes one of two policies: "auto" becomes "off", and a policy other than "auto" becomes "auto".
// The open menu is not touched; the next one built reads the new value.
void KesPrefsExtensionsSheetViewController::toggleAutomaticUpdates()
{
    XVDefaults::defaults().setString(
        automaticUpdatesEnabled() ? QStringLiteral("off") : QStringLiteral("auto"), kUpdatePolicyKey);
}

// Maps an updater state to what the status line shows, without touching widgets. Checking and
// Installing run the spinner with no icon, and the finished states show an icon with no spinner.
// An Error with the message "No connection" gives the label "Update error", the triangle icon and
// that message as tool tip.
KesPrefsExtensionsSheetViewController::StatusPresentation
KesPrefsExtensionsSheetViewController::statusPresentation(KesExtensionUpdaterStatus status, qsizetype count,
                                                          const QString &message, bool fromManualCheck)
{
    // Checks that the user did not start stay silent, errors included: the empty presentation
    // clears the label and hides icon and spinner.
    if (!fromManualCheck)
        return {};
    switch (status) {
    case KesExtensionUpdaterStatus::Checking:
        return {localizedText("Checking…"), QString(), true, QString()};
    case KesExtensionUpdaterStatus::Installing:
        return {localizedText("Installing…"), QString(), true, QString()};
    case KesExtensionUpdaterStatus::UpToDate:
        return {localizedText("Up to date"), QStringLiteral("checkmark.circle"), false, QString()};
    case KesExtensionUpdaterStatus::Updated:
        return {KesLocalizedStrings::countText(count, QStringLiteral("%1 extension updated"),
                                               QStringLiteral("%1 extensions updated")),
                QStringLiteral("checkmark.circle"), false, QString()};
    case KesExtensionUpdaterStatus::UpdatesAvailable:
        return {KesLocalizedStrings::countText(count, QStringLiteral("%1 update available"),
                                               QStringLiteral("%1 updates available")),
                QStringLiteral("arrow.down.circle"), false, QString()};
    case KesExtensionUpdaterStatus::Error:
        return {localizedText("Update error"), QStringLiteral("exclamationmark.triangle"), false, message};
    case KesExtensionUpdaterStatus::Idle:
        break;
    }
    return {};
}

// Brings all status widgets in line with the updater's present state, so it can be called at any
// time and repeatedly. It returns early before the bar has been built or after its label is
// destroyed.
void KesPrefsExtensionsSheetViewController::applyUpdaterStatus()
{
    if (!m_statusLabel)
        return;
    const StatusPresentation shown =
        m_updater ? statusPresentation(m_updater->status(), m_updater->statusCount(),
                                       m_updater->statusMessage(), m_updater->statusFromManualCheck())
                  : StatusPresentation();
    m_statusLabel->setText(shown.label);
    m_statusLabel->setToolTip(shown.toolTip);
    m_statusIconSymbol = shown.iconSymbolName;
    if (m_statusIcon) {
        if (shown.iconSymbolName.isEmpty()) {
            m_statusIcon->clear();
            m_statusIcon->hide();
        } else {
            // A temporary label is made just to get the symbol tinted by the icon view helper. Its
            // pixmap is copied into the existing icon, which keeps its place in the bar, and the
            // temporary has no parent, so it must be deleted here.
            QLabel *fresh = KesPrefsIconViews::iconViewWithImage(
                symbolIcon(shown.iconSymbolName), KesPrefsColors::secondaryLabel(m_statusIcon));
            m_statusIcon->setPixmap(fresh->pixmap());
            delete fresh;
            m_statusIcon->setToolTip(shown.toolTip);
            m_statusIcon->show();
        }
    }
    if (m_statusSpinner)
        m_statusSpinner->setVisible(shown.spinnerRunning);
}

// Updates the status line on every notification but reloads the rows only when a check has ended.
// A run through Checking, Installing and Updated therefore refreshes the line three times and the
// rows once.
void KesPrefsExtensionsSheetViewController::updaterStatusDidChange()
{
    applyUpdaterStatus();
    if (!m_updater)
        return;
    switch (m_updater->status()) {
    case KesExtensionUpdaterStatus::UpToDate:
    case KesExtensionUpdaterStatus::Updated:
    case KesExtensionUpdaterStatus::UpdatesAvailable:
    case KesExtensionUpdaterStatus::Error:
        // A check ended, automatic ones too: an updated extension loses its update-available state.
        reloadRowsFromHandler();
        break;
    default:
        break;
    }
}

// Fetches fresh rows and sorts them by the stored order, since the handler's order is not relied
// on. A sheet showing the placeholder has no list to refill, so it returns before calling the
// handler.
void KesPrefsExtensionsSheetViewController::reloadRowsFromHandler()
{
    if (!m_reloadRowsHandler || !m_outlineView)
        return;
    m_rows = sortedRows(m_reloadRowsHandler(), currentSortOrder());
    m_outlineView->setRows(m_rows);
}

// Pairs each command with a flag. Info needs just its handler; the other three also need the row
// to support them, so canViewSource without a view-source handler still gives false. The flags are
// fixed when the menu is built.
std::unique_ptr<QMenu> KesPrefsExtensionsSheetViewController::commandMenuForProviderIdentifier(
    const QString &providerIdentifier, bool canNewInstance, bool canViewSource, bool hasWebPage)
{
    // The menu's blocks hold the sheet weakly and ask for its handlers when chosen.
    const QPointer<KesPrefsExtensionsSheetViewController> self(this);
    // Captures which handler member to use, not the handler itself. The member is read when the
    // command is chosen, so a sheet configured again in the meantime uses its new handler, and an
    // empty one is skipped.
    const auto route = [self](Handler KesPrefsExtensionsSheetViewController::*member) {
        return [self, member](const QString &identifier) {
            if (self && self->*member)
                (self->*member)(identifier);
        };
    };
    return KesExtensionCommandsMenu::menu(
        {route(&KesPrefsExtensionsSheetViewController::m_infoHandler), bool(m_infoHandler)},
        {route(&KesPrefsExtensionsSheetViewController::m_newInstanceHandler),
         canNewInstance && bool(m_newInstanceHandler)},
        {route(&KesPrefsExtensionsSheetViewController::m_viewSourceHandler),
         canViewSource && bool(m_viewSourceHandler)},
        {route(&KesPrefsExtensionsSheetViewController::m_viewWebPageHandler),
         hasWebPage && bool(m_viewWebPageHandler)},
        providerIdentifier);
}

// Runs as the list's default action. The handler is tested because calling an empty std::function
// throws.
void KesPrefsExtensionsSheetViewController::showInfoForRow(const KesPrefsExtensionRowInfoPtr &row)
{
    if (row && m_infoHandler)
        m_infoHandler(row->providerIdentifier());
}
