/*
 * Builds the settings window with its toolbar, banner, filter bar and panes, and switches between
 * the panes. The pane identifier in m_selected decides the sizing: Actions has a height the user
 * can drag, which is saved and restored, while the other panes fix the window at its fitting
 * height. Toolbar, shortcuts and outside requests come together in switchToPane(). Notifications
 * and change handlers update the banner and the height, and the window reports closing, resizing
 * and palette changes back through its delegate calls.
 */
#include "Kes/prefs/KesPrefsWindowController.h"

#include "Kes/popup/KesAppearance.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsDeveloperModeIndicator.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Kes/prefs/KesPrefsKeyRouter.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsPlaceholderPane.h"
#include "Kes/prefs/KesPrefsWindow.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/shell/core/KesConstants.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"

#include "Platform/appearance/ColorScheme.h"
#include "Platform/foundation/StringFormat.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The identifiers serve as keys of the pane, title and button maps, as string table keys and as
// the start of the buttons' object names, so changing one changes all of these.
const QString kGeneral = QStringLiteral("General");
const QString kActions = QStringLiteral("Actions");
const QString kApp = QStringLiteral("App");
const QString kToolbarStyleKey = QStringLiteral("PrefsToolbarStyle");
const QString kOverflowLocalesKey = QStringLiteral("PrefsToolbarOverflowLocales");
// Names the constant that holds the default height; the height the user leaves is stored under
// kActionsPaneHeightKey.
const QString kActionsPaneDefaultHeight = QStringLiteral("ActionsPaneDefaultHeight");
const QString kAccessStateChanged = QStringLiteral("XVUniversalAccessStateChangedNotification");
const QString kUpdatesStatusChanged = QStringLiteral("KesUpdatesControllerStatusChangedNotification");
// The toolbar's symbols, drawn at this size in logical pixels.
constexpr int kToolbarIconSize = 24;
// The bounce of a window that is already in front: up by this part of its height and back.
constexpr double kBounceFraction = 0.04;
constexpr int kBounceDelayMs = 50;
// One leg is the way up or the way down, so a whole bounce lasts 2 * 80 = 160 ms.
constexpr int kBounceLegMs = 80;

// A symbol's black artwork in the colour, at the sizes a 1x and a 2x screen draw.
QIcon tintedIcon(const QImage &artwork, const QColor &color)
{
    // The colour is baked into the pixmaps, so a palette change needs new icons;
    // refreshAppearance() makes them.
    QIcon icon;
    for (const int scale : {1, 2})
        icon.addPixmap(KesPrefsIconViews::tintedPixmap(artwork, color, kToolbarIconSize, scale));
    return icon;
}

QImage paneArtwork(const QString &identifier)
{
    if (identifier == kGeneral)
        return KesSymbols::imageNamed(QStringLiteral("lightswitch.off.square.fill"));
    if (identifier == kActions)
        return KesSymbols::imageNamed(QStringLiteral("puzzlepiece.extension"));
    // Any identifier other than General and Actions ends here, which for the toolbar's order means
    // App.
    return KesSymbols::imageNamed(QStringLiteral("status-icon"));
}

} // namespace

const QString KesPrefsWindowController::kActionsPaneHeightKey = QStringLiteral("ActionsPaneHeight");

KesPrefsWindowController::PaneFactories KesPrefsWindowController::PaneFactories::placeholders()
{
    // The empty last member is the banner factory; buildWindow() then leaves the banner out.
    return {KesPrefsPlaceholderPane::generalFactory(),
            KesPrefsPlaceholderPane::actionsFactory(),
            KesPrefsPlaceholderPane::appFactory(),
            {}};
}

KesPrefsWindowController::KesPrefsWindowController(KesPrefsServices &services, PaneFactories factories)
    : m_services(services), m_toolbarOrder{kGeneral, kActions, kApp}
{
    // Made before buildWindow(), which hands the stack to the pane factories and creates the undo
    // and redo actions from it.
    m_undoStack = new QUndoStack(this);
    // Before the first push: the limit cannot change once the stack holds commands.
    m_undoStack->setUndoLimit(kUndoLimit);
    buildWindow(factories);
    m_keyRouter = new KesPrefsKeyRouter(this);
    m_keyRouter->addWindow(m_window.get());
    // The palette and the toolbar's icons first: they count in the fitted height.
    m_colorScheme = platform::ColorScheme::shared();
    // The callback captures this, so the destructor gives the token back.
    m_colorSchemeToken = m_colorScheme->addObserver([this] { refreshAppearance(); });
    refreshAppearance();

    // Needs the built panes and toolbar. It also gives the window its first height, which is why
    // it follows refreshAppearance().
    switchToPane(kGeneral);
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    for (const QString &name : {kAccessStateChanged, kUpdatesStatusChanged}) {
        // Posted on the main thread; the General pane's boxes and the banner change the height.
        m_observers.append(center.addObserver(name, nullptr, [this](const platform::Notification &) {
            updateBannerVisibility();
            resizeToFittingHeight();
        }));
    }
}

KesPrefsWindowController::~KesPrefsWindowController()
{
    // The observers capture this, so they must go before the controller does.
    for (const platform::NotificationCenter::Token token : m_observers)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    if (m_colorScheme)
        m_colorScheme->removeObserver(m_colorSchemeToken);
    // Cleared first, so that events sent while the window is torn down do not call back into a
    // controller that is being destroyed.
    if (m_window)
        m_window->setDelegate(nullptr);
    // The window and its child widgets go here, while the undo stack, the key router and the pane
    // map still exist.
    m_window.reset();
}

QVariantMap KesPrefsWindowController::initialDefaults()
{
    // The default goes under the key that restoreActionsPaneHeight() reads, so with these defaults
    // registered a first run opens Actions at the configured height.
    return {{kActionsPaneHeightKey, KesConstants::cgfloatNamed(kActionsPaneDefaultHeight)}};
}

KesPrefsWindowController::ToolbarStyle KesPrefsWindowController::preferredToolbarStyle(
    const QString &setting, const QStringList &preferredLocalizations, const QSet<QString> &overflowLocales)
{
    // An explicit setting wins; any other value, an empty one included, falls through to the
    // choice by language.
    if (setting == QLatin1String("unified"))
        return ToolbarStyle::Unified;
    if (setting == QLatin1String("preference"))
        return ToolbarStyle::Preference;
    // Only the first localization counts. With "de" first and "de" among the overflow locales the
    // result is Preference; with "en" first and the same set it is Unified.
    const QString localization =
        preferredLocalizations.isEmpty() ? QStringLiteral("en") : preferredLocalizations.first();
    return overflowLocales.contains(localization) ? ToolbarStyle::Preference : ToolbarStyle::Unified;
}

KesPrefsWindowController::ToolbarStyle KesPrefsWindowController::preferredToolbarStyle()
{
    // The string table is English only, so English is the one localization the window shows.
    return preferredToolbarStyle(XVDefaults::defaults().stringForKey(kToolbarStyleKey),
                                 {QStringLiteral("en")},
                                 XVConfigUtils::setFromArrayWithConfigName(kOverflowLocalesKey));
}

void KesPrefsWindowController::applyAppearance(QWidget *window)
{
    if (!window)
        return;
    // Without a platform theme the palette stays light whatever the desktop prefers; a default palette
    // gives the window the application's own back.
    window->setPalette(KesAppearance::needsDarkPalette() ? KesAppearance::darkPalette() : QPalette());
}

void KesPrefsWindowController::buildWindow(const PaneFactories &factories)
{
    m_window = std::make_unique<KesPrefsWindow>();
    m_window->setWindowTitle(HVAppInfo::displayName());
    m_window->setDelegate(this);
    // buildToolbar() reads the style for its layout, so it is settled before that call.
    m_toolbarStyle = preferredToolbarStyle();

    // Paired by index with m_toolbarOrder (General, Actions, App); a change to either order must
    // be made in both.
    const QList<KesPrefsPaneFactory> makers{factories.general, factories.actions, factories.app};
    for (int index = 0; index < m_toolbarOrder.size(); ++index) {
        const QString &identifier = m_toolbarOrder[index];
        m_titles.insert(identifier, KesLocalizedStrings::text(identifier));
        // A pane whose factory is empty or returns null gets no entry in m_panes, though its title
        // and toolbar button are still made. switchToPane() returns false for it.
        if (makers[index]) {
            if (KesPrefsPanePtr pane = makers[index](m_services, m_undoStack))
                m_panes.insert(identifier, std::move(pane));
        }
    }

    auto *root = new QVBoxLayout(m_window.get());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Runs after the loop above, since the buttons take their texts from m_titles.
    buildToolbar();
    root->addWidget(m_toolbar);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    m_developerModeIndicator = std::make_unique<KesPrefsDeveloperModeIndicator>(m_services);
    root->addWidget(m_developerModeIndicator->view());
    // The indicator's view sits in the window's layout, so a change in it can alter the fitting
    // height.
    m_developerModeIndicator->setChangeHandler([this] { resizeToFittingHeight(); });
    if (factories.banner)
        m_banner = factories.banner(m_services);
    if (m_banner && m_banner->view()) {
        // Hidden until updateBannerVisibility() has asked the banner whether it wants to show.
        m_banner->view()->hide();
        root->addWidget(m_banner->view());
        m_banner->setChangeHandler([this] {
            updateBannerVisibility();
            resizeToFittingHeight();
        });
    }
    // The bar belongs to the Actions pane but sits in the window's own layout above the panel, so
    // hiding the pane's view does not hide it; switchToPane() shows and hides it.
    if (const KesPrefsPanePtr actions = actionsPane()) {
        m_filterBar = actions->filterBarAccessory();
        if (m_filterBar) {
            m_filterBar->hide();
            root->addWidget(m_filterBar);
        }
    }
    m_panelView = new QWidget;
    m_panelView->setObjectName(QStringLiteral("PanelView"));
    auto *panel = new QVBoxLayout(m_panelView);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    // The stretch of 1 gives the panel the extra height when the window is dragged taller.
    root->addWidget(m_panelView, 1);

    // Measured as shown: the style's polish changes the sizes, and a window is polished only when shown.
    m_window->ensurePolished();
    // The width is measured once, over every pane, so that switching never changes it.
    m_width = std::max(kMinimumWidth, m_toolbar->sizeHint().width());
    for (const QString &identifier : m_toolbarOrder) {
        const KesPrefsPanePtr pane = m_panes.value(identifier);
        QWidget *view = pane ? pane->view() : nullptr;
        if (!view)
            continue;
        // The widest of all wins: with a toolbar of 420 and panes of 560, 610 and 480, the width
        // is 610, provided kMinimumWidth is not larger.
        m_width = std::max(m_width, view->sizeHint().width());
        panel->addWidget(view);
        // All views share the panel's layout, and hidden ones take no room in it, so only the
        // shown pane counts in the fitting height.
        view->hide();
    }
    m_window->setFixedWidth(m_width);
    buildActions();
}

void KesPrefsWindowController::buildToolbar()
{
    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("PrefsToolbar"));
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(KesPrefsMetrics::innerMargin, KesPrefsMetrics::tightMargin,
                            KesPrefsMetrics::innerMargin, KesPrefsMetrics::tightMargin);
    row->setSpacing(KesPrefsMetrics::tightMargin);
    m_paneActions = new QActionGroup(this);
    // Exclusive, so checking one pane's action unchecks the one before.
    m_paneActions->setExclusive(true);
    // With the stretch added after the buttons this centres them; in the unified style they stay
    // at the leading edge.
    if (m_toolbarStyle == ToolbarStyle::Preference)
        row->addStretch();
    for (int index = 0; index < m_toolbarOrder.size(); ++index) {
        const QString identifier = m_toolbarOrder[index];
        auto *action = new QAction(m_titles.value(identifier), m_paneActions);
        action->setCheckable(true);
        action->setData(index);
        // The key follows the position: index 0 gives Ctrl+1, index 2 gives Ctrl+3.
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index)));
        action->setToolTip(platform::format(QStringLiteral("%@ (%@)"), m_titles.value(identifier),
                                            action->shortcut().toString(QKeySequence::NativeText)));
        // triggered() comes from the user's click or shortcut and not from setChecked(), so
        // switchToPane() can check the action without calling itself again.
        connect(action, &QAction::triggered, this, [this, index] { selectPaneFromMenu(index); });
        auto *button = new QToolButton;
        button->setObjectName(identifier + QStringLiteral("ToolbarButton"));
        // The button takes its text, icon, tool tip and checked state from the action, so
        // refreshAppearance() has to set the icon only there.
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
        button->setAutoRaise(true);
        // Reachable by Tab like every other control of the window.
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(m_titles.value(identifier));
        row->addWidget(button);
        m_toolbarButtons.insert(identifier, button);
    }
    row->addStretch();
}

void KesPrefsWindowController::buildActions()
{
    m_focusFilterAction =
        new QAction(KesLocalizedStrings::text(QStringLiteral("Filter Actions")), m_window.get());
    m_focusFilterAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(m_focusFilterAction, &QAction::triggered, this, [this] { focusActionsFilter(); });
    // Actions made by the stack enable themselves and name the edit as the stack's contents
    // change.
    m_undoAction =
        m_undoStack->createUndoAction(m_window.get(), KesLocalizedStrings::text(QStringLiteral("Undo")));
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction =
        m_undoStack->createRedoAction(m_window.get(), KesLocalizedStrings::text(QStringLiteral("Redo")));
    m_redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    m_closeAction = new QAction(KesLocalizedStrings::text(QStringLiteral("Close")), m_window.get());
    m_closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // Goes through QWidget::close(), so the close event still saves the height and clears the undo
    // history.
    connect(m_closeAction, &QAction::triggered, m_window.get(), &QWidget::close);
    // A shortcut works only once its action is added to a widget; being a child of the window is
    // not enough.
    m_window->addActions({m_focusFilterAction, m_undoAction, m_redoAction, m_closeAction});
}

QToolButton *KesPrefsWindowController::toolbarButton(const QString &identifier) const
{
    return m_toolbarButtons.value(identifier);
}

QAction *KesPrefsWindowController::paneAction(const QString &identifier) const
{
    QToolButton *button = toolbarButton(identifier);
    return button ? button->defaultAction() : nullptr;
}

bool KesPrefsWindowController::isHeightResizable() const
{
    // setFixedSize() makes the two equal, while enableHeightResizing() opens the maximum again for
    // Actions.
    return m_window->minimumHeight() != m_window->maximumHeight();
}

bool KesPrefsWindowController::switchToPane(const QString &paneIdentifier)
{
    // An unknown pane changes nothing: the toolbar keeps showing the pane that is in the slot.
    const KesPrefsPanePtr pane = m_panes.value(paneIdentifier);
    if (!pane || !pane->view())
        return false;
    // Read before m_selected changes, to be compared with the new state at the end.
    const bool wasShowingAbout = isShowingAboutPane();
    // The size changes below are not the user's. The flag keeps prefsWindowDidResize() from saving
    // them as the height of the Actions pane.
    m_switching = true;
    // Set before the calls below, since the banner's visibility and resizeToFittingHeight() depend
    // on the selected pane.
    m_selected = paneIdentifier;
    if (QAction *action = paneAction(paneIdentifier))
        action->setChecked(true);
    if (m_filterBar)
        m_filterBar->setVisible(paneIdentifier == kActions);
    showPaneView(paneIdentifier);
    updateBannerVisibility();
    if (paneIdentifier == kActions) {
        // Comes before the restoring: another pane has fixed the window's height, and resize()
        // cannot leave the limits in force.
        enableHeightResizing();
        restoreActionsPaneHeight();
        pane->focusActionsList();
    } else {
        resizeToFittingHeight();
    }
    m_switching = false;
    // Emitted last, when the pane, the banner and the size are settled, and only when the answer
    // has changed; going from General to Actions emits nothing.
    if (wasShowingAbout != isShowingAboutPane())
        emit showingAboutPaneChanged(isShowingAboutPane());
    return true;
}

void KesPrefsWindowController::showPaneView(const QString &identifier)
{
    // Shows the one matching view and hides all the others. The identifier must be a key of
    // m_panes, which switchToPane() has checked.
    for (auto it = m_panes.cbegin(); it != m_panes.cend(); ++it) {
        if (QWidget *view = it.value()->view())
            view->setVisible(it.key() == identifier);
    }
    // A window not yet shown gets no layout request: measure the new content now.
    m_window->ensurePolished();
    if (QWidget *view = m_panes.value(identifier)->view())
        view->updateGeometry();
    m_panelView->updateGeometry();
    // Layouts cache their size hints, nested ones too; a stale hint would give the height of the
    // pane shown before.
    for (QLayout *layout : m_window->findChildren<QLayout *>())
        layout->invalidate();
    m_window->layout()->invalidate();
    m_window->layout()->activate();
}

int KesPrefsWindowController::fittingHeight() const
{
    QLayout *layout = m_window->layout();
    // Wrapped text grows taller as it gets narrower, so the height is asked for at the window's
    // fixed width where the layout supports that.
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(m_width)
                                       : layout->totalSizeHint().height();
}

int KesPrefsWindowController::largestClientHeightOnScreen() const
{
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    // With no screen to measure there is no limit.
    if (!screen)
        return QWIDGETSIZE_MAX;
    // The frame is known once the window is mapped; before, the title bar's usual height stands in.
    const int frameExtra = m_window->isVisible() && m_window->frameGeometry().height() > m_window->height()
                               ? m_window->frameGeometry().height() - m_window->height()
                               : m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    // With 1040 pixels available and a window of 1000 whose frame measures 1030, the frame takes
    // 30 and the client may have 1010. The result is at least 1.
    return std::max(1, screen->availableGeometry().height() - frameExtra);
}

void KesPrefsWindowController::enableHeightResizing()
{
    // A usable least height: the list keeps the configuration's minimum, never dragged to nothing.
    const int minimum =
        std::min(m_window->layout()->totalMinimumSize().height(), largestClientHeightOnScreen());
    m_window->setMinimumSize(m_width, minimum);
    // The width stays fixed at m_width; only the maximum height is opened.
    m_window->setMaximumSize(m_width, QWIDGETSIZE_MAX);
}

void KesPrefsWindowController::restoreActionsPaneHeight()
{
    const double stored = XVDefaults::defaults().doubleForKey(kActionsPaneHeightKey);
    // No usable height is stored, so the window keeps the one it has.
    if (stored <= 0)
        return;
    // A height saved on a taller screen would put the window's bottom off this one.
    const int height = std::clamp(static_cast<int>(stored), m_window->minimumHeight(),
                                  std::max(m_window->minimumHeight(), largestClientHeightOnScreen()));
    m_window->resize(m_width, height);
}

void KesPrefsWindowController::saveActionsPaneHeight()
{
    // The client height: the frame is known only after mapping, and mixing the two drifts by the title bar.
    if (m_selected == kActions)
        XVDefaults::defaults().setDouble(m_window->height(), kActionsPaneHeightKey);
}

void KesPrefsWindowController::resizeToFittingHeight()
{
    // The height of Actions belongs to the user, so banner, indicator and notification changes
    // must not reset it.
    if (m_selected == kActions)
        return;
    // Fixes both the minimum and the maximum, so the user cannot drag the height of these panes.
    m_window->setFixedSize(m_width, std::min(fittingHeight(), largestClientHeightOnScreen()));
}

bool KesPrefsWindowController::isWindowVisible() const
{
    return m_window->isVisible();
}

void KesPrefsWindowController::centerWindow()
{
    // The screen under the pointer is taken first, then the primary one.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Uses the frame's size, but never less than the client's.
    const QSize size = m_window->frameGeometry().size().expandedTo(m_window->size());
    const int x = available.x() + (available.width() - size.width()) / 2;
    // A window taller than the available area starts at its top edge, so the title bar stays in
    // reach. Otherwise it is centred: 1000 available and a height of 600 give an offset of 200.
    const int y = available.y() + std::max(0, (available.height() - size.height()) / 2);
    m_window->move(x, y);
}

void KesPrefsWindowController::bounceWindow()
{
    // The weak pointer covers a window that goes away during the delay or the animation; with this
    // as its context, the timer is dropped together with the controller.
    QPointer<KesPrefsWindow> window = m_window.get();
    QTimer::singleShot(kBounceDelayMs, this, [window] {
        if (!window || !window->isVisible())
            return;
        // Not while a sheet hangs on the window: it would be left behind.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != window && top->isVisible() && top->parentWidget() == window)
                return;
        }
        const QPoint origin = window->pos();
        // A height of 500 gives a lift of 20 pixels; very low windows still move by one.
        const int lift = std::max(1, static_cast<int>(window->height() * kBounceFraction));
        auto *animation = new QVariantAnimation(window);
        animation->setDuration(2 * kBounceLegMs);
        animation->setStartValue(0.0);
        // The value runs 0, 1, 0, so the window is highest halfway, after 80 ms, and ends where it
        // started.
        animation->setKeyValueAt(0.5, 1.0);
        animation->setEndValue(0.0);
        QObject::connect(animation, &QVariantAnimation::valueChanged, window,
                         [window, origin, lift](const QVariant &value) {
                             // Each step is worked out from the saved origin, not from the current
                             // position, so rounding does not add up.
                             window->move(origin.x(), origin.y() - static_cast<int>(lift * value.toDouble()));
                         });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void KesPrefsWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Runs after the window is shown and activated, so the list gets the keyboard focus in a
    // window that can take it.
    focusActionsListIfShowingActionsPane();
}

void KesPrefsWindowController::focusActionsListIfShowingActionsPane()
{
    if (m_selected == kActions)
        if (const KesPrefsPanePtr pane = actionsPane())
            pane->focusActionsList();
}

void KesPrefsWindowController::focusActionsFilter()
{
    if (!m_window->isVisible())
        return;
    // Already on Actions, the switch is skipped, so the window's height is not restored again; if
    // the pane cannot be shown, nothing gets the focus.
    if (m_selected != kActions && !switchToPane(kActions))
        return;
    if (const KesPrefsPanePtr pane = actionsPane())
        pane->focusFilterField();
}

void KesPrefsWindowController::selectPaneFromMenu(int index)
{
    // The index comes from the action's place in the toolbar; one out of range is ignored.
    if (index >= 0 && index < m_toolbarOrder.size())
        switchToPane(m_toolbarOrder[index]);
}

void KesPrefsWindowController::updateBannerVisibility()
{
    // Both must hold: the banner asks to be shown and the About pane is not in front. Callers that
    // also fit the height do so afterwards, because a visible banner takes part in it.
    if (m_banner && m_banner->view())
        m_banner->view()->setVisible(m_banner->wantsToShow() && !isShowingAboutPane());
}

void KesPrefsWindowController::showReleaseNotes()
{
    // The pane is brought to the front first; without it there is nowhere to present the notes.
    if (!switchToPane(kApp))
        return;
    if (const KesPrefsPanePtr pane = aboutPane())
        pane->showReleaseNotes();
}

void KesPrefsWindowController::reloadActionsFromLayout()
{
    if (const KesPrefsPanePtr pane = actionsPane())
        pane->reloadActionsFromLayout();
}

void KesPrefsWindowController::refreshActionsAfterRemoteImport()
{
    // Local undo does not survive a remote change: its inverse edits were made against the old rows.
    m_undoStack->clear();
    if (const KesPrefsPanePtr pane = actionsPane())
        pane->refreshActionsAfterRemoteImport();
}

void KesPrefsWindowController::flashActionsWithProviderIdentifier(const QString &providerIdentifier)
{
    if (const KesPrefsPanePtr pane = actionsPane())
        pane->flashActionsWithProviderIdentifier(providerIdentifier);
}

void KesPrefsWindowController::showActionSettingsSheetForLayoutItemIdentifier(
    const QString &layoutItemIdentifier, std::function<void()> onClose)
{
    const KesPrefsPanePtr pane = actionsPane();
    // The caller's onClose runs even when no sheet can be shown, so code waiting for the end of
    // the sheet still continues. Otherwise it is handed on to the pane.
    if (!pane || !switchToPane(kActions)) {
        if (onClose)
            onClose();
        return;
    }
    pane->showActionSettingsSheetForLayoutItemIdentifier(layoutItemIdentifier, std::move(onClose));
}

void KesPrefsWindowController::prefsWindowWillClose()
{
    // Writes the height only while Actions is selected; for other panes the last saved one stays.
    saveActionsPaneHeight();
    // Undo history never outlives a closing of the window.
    m_undoStack->clear();
}

void KesPrefsWindowController::prefsWindowDidResize()
{
    // Sizes set before the window is visible, or during a switch of panes, are not the user's
    // choice and are not saved here.
    if (!m_switching && m_window->isVisible())
        saveActionsPaneHeight();
}

void KesPrefsWindowController::prefsWindowPaletteDidChange()
{
    refreshAppearance();
}

void KesPrefsWindowController::refreshAppearance()
{
    // Comes first, because the ink below is read from the palette this sets.
    applyAppearance(m_window.get());
    const QColor ink = m_window->palette().color(QPalette::WindowText);
    for (auto it = m_toolbarButtons.cbegin(); it != m_toolbarButtons.cend(); ++it)
        it.value()->defaultAction()->setIcon(tintedIcon(paneArtwork(it.key()), ink));
}
