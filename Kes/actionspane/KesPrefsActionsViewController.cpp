/*
 * Runs the settings pane that shows the layout as an outline of rows and lets the user edit it.
 * User changes, whether from a menu, key, drop, popover or sheet, become a layout edit that
 * applyLayoutEdit() hands to the services and records on the undo stack with its inverse. The
 * result's snapshot is then brought to the list in a second step, as single row changes where
 * possible and by a full reload otherwise. The tree, the outline model and m_appliedSnapshot must
 * move on together, since the next difference is computed from that snapshot. Rows are looked up
 * by identifier wherever work is put off, because a reload replaces the row objects.
 */
#include "Kes/actionspane/KesPrefsActionsViewController.h"

#include "Kes/actionspane/KesActionsOutlineView.h"
#include "Kes/actionspane/KesFooterView.h"
#include "Kes/actionspane/KesLayoutItemCommandMenuBuilder.h"
#include "Kes/actionspane/KesListCellButtonItem.h"
#include "Kes/actionspane/KesPrefsActionSettingsSheetViewController.h"
#include "Kes/actionspane/KesPrefsActionsCreationMenus.h"
#include "Kes/actionspane/KesPrefsActionsSheetConfiguration.h"
#include "Kes/actionspane/KesLayoutItemEditorPopoverViewController.h"
#include "Kes/actionspane/KesPrefsExtensionsSheetViewController.h"
#include "Kes/actionspane/KesPrefsInlineRenameField.h"
#include "Kes/actionspane/KesPrefsPopover.h"
#include "Kes/actionspane/KesPrefsProviderInfoSheetViewController.h"
#include "Kes/actionspane/KesPrefsActionsUndoCommand.h"
#include "Kes/actionspane/KesPrefsLayoutOutlineModel.h"
#include "Kes/actionspane/KesPrefsLayoutStaging.h"
#include "Kes/actionspane/KesPrefsLayoutTree.h"
#include "Kes/actionspane/KesSourceViewerWindowController.h"
#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/iconpicker/KesIconPickerViewController.h"
#include "Kes/layout/KesLayoutSnapshotDiff.h"
#include "Kes/popup/KesIconHelper.h"
#include "Kes/popup/KesIconNotifier.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/shell/core/KesConstants.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kRemoteImportRetryMs = 50;
constexpr int kBarSideMargin = 16;
constexpr int kBarVerticalMargin = 5;
constexpr int kFooterVerticalMargin = 8;

QIcon symbolIcon(const char *name)
{
    return QIcon(QPixmap::fromImage(KesSymbols::imageNamed(QString::fromLatin1(name))));
}

// A failed call may leave its error null; the log lines and the undo command's error text still
// get words then.
QString describeError(const KesErrorPtr &error)
{
    return error ? error->localizedDescription() : QStringLiteral("unknown error");
}

} // namespace

// No shared pointer owns the object yet, so weak_from_this() would be empty here. The tree
// therefore starts without rows and without a provider source, and the first reload replaces it.
// The sheet configuration gets a closure that reads m_tree when called, not the present pointer,
// which would dangle after that reload.
KesPrefsActionsViewController::KesPrefsActionsViewController(KesPrefsServices &services,
                                                             QUndoStack *undoStack)
    : m_services(services), m_undoStack(undoStack),
      m_tree(std::make_unique<KesPrefsLayoutTree>(KesLayoutSnapshot({}),
                                                  std::weak_ptr<KesPrefsActionProviderSource>())),
      m_sheetConfiguration(std::make_unique<KesPrefsActionsSheetConfiguration>(
          services, [this]() -> const KesPrefsLayoutTree * { return m_tree.get(); }))
{
    // Another settings controller about to present a sheet closes the pane's too.
    m_sheetHost.observeDismissAllSheets();
    // One shot per start: an attempt that still finds the pane busy starts the timer again itself.
    m_remoteImportRetry.setSingleShot(true);
    m_remoteImportRetry.setInterval(kRemoteImportRetryMs);
    connect(&m_remoteImportRetry, &QTimer::timeout, this,
            &KesPrefsActionsViewController::refreshActionsAfterRemoteImport);
}

KesPrefsActionsViewController::~KesPrefsActionsViewController()
{
    // The sheets call back into the sheet configuration, which goes with the pane.
    delete m_extensionsSheet;
    delete m_providerInfoSheet;
    delete m_actionSettingsSheet;
    // The window owns the views it took; the ones it never showed are ours.
    if (m_filterBar && !m_filterBar->parent())
        delete m_filterBar;
    if (m_view && !m_view->parent())
        delete m_view;
}

// Panes are made here because set-up needs the shared pointer: setUpView() hands weak_from_this()
// to the outline and the menu buttons, and called from the constructor it would give them empty
// pointers. The views come before the first reload, which writes to the model and reads the filter
// field and the scroll bar.
std::shared_ptr<KesPrefsActionsViewController>
KesPrefsActionsViewController::create(KesPrefsServices &services, QUndoStack *undoStack)
{
    auto controller = std::make_shared<KesPrefsActionsViewController>(services, undoStack);
    controller->setUpView();
    controller->reloadActionsFromLayout();
    return controller;
}

KesPrefsPaneFactory KesPrefsActionsViewController::factory()
{
    return [](KesPrefsServices &services, QUndoStack *undoStack) -> KesPrefsPanePtr {
        return create(services, undoStack);
    };
}

// The kind's number is the index into the table, so a new kind needs its name at the matching
// position. There are 14 names for kinds 0 to 13; anything else, such as the -1 passed for a null
// edit, gives an empty name.
QString KesPrefsActionsViewController::undoActionNameForEditKind(qint64 kind)
{
    // Used as they stand, like the rest of the undo menu's names.
    static const char *const names[] = {"Move",
                                        "Delete",
                                        "Delete",
                                        "Add",
                                        "Duplicate",
                                        "Add Folder",
                                        "Add",
                                        "Rename",
                                        "Change Icon",
                                        "Change Color",
                                        "Change Appearance",
                                        "Enable/Disable",
                                        "Change Style",
                                        "Change Insertion Point"};
    if (kind < 0 || kind >= qint64(std::size(names)))
        return QStringLiteral("");
    return QString::fromLatin1(names[kind]);
}

// MARK: - Views

void KesPrefsActionsViewController::setUpView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("ActionsPane"));
    // The layout must be in place before the two set-up calls below, which add their views to the
    // container's layout: first the list, then the footer under it.
    auto *stack = new QVBoxLayout(m_view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    makeFilterBar();
    setupExtensionsContainer(m_view);
    setupFooter(m_view);
}

void KesPrefsActionsViewController::makeFilterBar()
{
    // Made without a parent and not added to the pane's layout: the window takes it and places it.
    // If none does, the destructor deletes it.
    m_filterBar = new QWidget;
    m_filterBar->setObjectName(QStringLiteral("ActionsFilterBar"));
    auto *layout = new QHBoxLayout(m_filterBar);
    layout->setContentsMargins(kBarSideMargin, kBarVerticalMargin, kBarSideMargin, kBarVerticalMargin);
    m_filterField = new QLineEdit(m_filterBar);
    m_filterField->setObjectName(QStringLiteral("ActionsFilterField"));
    m_filterField->setPlaceholderText(KesLocalizedStrings::text(QStringLiteral("Search")));
    m_filterField->setClearButtonEnabled(true);
    m_filterField->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Filter actions")));
    layout->addWidget(m_filterField);
    // Lets the pane see the keys first, so that Escape, Tab and Down can act on the list instead
    // of on the text.
    m_filterField->installEventFilter(this);
    connect(m_filterField, &QLineEdit::textChanged, this, &KesPrefsActionsViewController::filterFieldChanged);
}

void KesPrefsActionsViewController::setupExtensionsContainer(QWidget *container)
{
    m_outline = new KesActionsOutlineView(container);
    m_outline->setObjectName(QStringLiteral("ActionsOutline"));
    m_outline->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Actions")));
    m_outline->setActionsViewController(weak_from_this());
    m_outline->setListDelegate(weak_from_this());
    m_outline->setSelectionMode(QAbstractItemView::SingleSelection);
    m_outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_outline->setIndentation(KesPrefsMetrics::iconSize + 8);
    m_outline->setFrameShape(QFrame::NoFrame);
    m_outline->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_outline->setExpandsOnDoubleClick(false);
    m_outline->setMinimumHeight(qRound(KesConstants::cgfloatNamed(QStringLiteral("ActionsListMinHeight"))));
    // The delegate's closure holds the pane weakly. Once the pane is gone, a cell gets an empty
    // configuration, without a menu button.
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    m_outline->cellDelegate()->setConfigurer([weak](const KesPrefsItemInfoPtr &item) {
        const auto controller = weak.lock();
        return controller ? controller->cellConfigurationForItem(item) : KesListCellDelegate::Configuration();
    });
    m_model = new KesPrefsLayoutOutlineModel(this);
    m_outline->setModel(m_model);
    // These two keep m_expandedFolders in step with what the user opens and closes. Changes made
    // by the code are kept out by m_suppressExpansionStateUpdates, which is set around them.
    connect(m_outline, &QTreeView::expanded, this, &KesPrefsActionsViewController::outlineExpanded);
    connect(m_outline, &QTreeView::collapsed, this, &KesPrefsActionsViewController::outlineCollapsed);
    // A row inserted by a batch of deltas (a folder back from an undo) takes its remembered state.
    connect(
        m_model, &QAbstractItemModel::rowsInserted, this, [this] { applyExpansionStateToOutlineView(); },
        Qt::QueuedConnection);
    // An icon that loads from elsewhere draws its placeholder first; its rows are redrawn once it is in.
    connect(&KesIconNotifier::instance(), &KesIconNotifier::iconUpdated, this,
            &KesPrefsActionsViewController::iconUpdated);
    container->layout()->addWidget(m_outline);
}

void KesPrefsActionsViewController::setupFooter(QWidget *container)
{
    m_footer = new KesFooterView(container);
    m_footer->setObjectName(QStringLiteral("ActionsFooter"));
    auto *layout = new QHBoxLayout(m_footer);
    layout->setContentsMargins(kBarSideMargin, kFooterVerticalMargin, kBarSideMargin, kFooterVerticalMargin);
    layout->setSpacing(8);
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();

    m_layoutCreationButton =
        new KesCompatMenuButton(symbolIcon("plus"), KesLocalizedStrings::text("Add"), m_footer);
    // The menu is built anew at each call of the provider, so it reflects the state of that
    // moment. With the pane gone the provider answers null.
    m_layoutCreationButton->syncWithMenuProvider([weak]() -> std::unique_ptr<QMenu> {
        const auto controller = weak.lock();
        return controller ? controller->layoutCreationMenu() : nullptr;
    });
    layout->addWidget(m_layoutCreationButton);

    m_getExtensionButton =
        new QPushButton(KesLocalizedStrings::text(QStringLiteral("Get Extensions")), m_footer);
    connect(m_getExtensionButton, &QPushButton::clicked, this,
            &KesPrefsActionsViewController::getExtensionClicked);
    layout->addWidget(m_getExtensionButton);
    layout->addStretch(1);

    m_footerMenuButton = new KesCompatMenuButton(symbolIcon("wrench.and.screwdriver"),
                                                 KesLocalizedStrings::text("More"), m_footer);
    m_footerMenuButton->syncWithMenuProvider([weak]() -> std::unique_ptr<QMenu> {
        const auto controller = weak.lock();
        return controller ? controller->footerCommandMenu() : nullptr;
    });
    layout->addWidget(m_footerMenuButton);
    container->layout()->addWidget(m_footer);
}

std::unique_ptr<QMenu> KesPrefsActionsViewController::layoutCreationMenu()
{
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    // The kinds passed below are the layout's numbers as they are used throughout this code: 1 is
    // an action, 2 a folder and 3 a separator.
    KesPrefsActionsCreationMenus::CreationHandlers handlers;
    handlers.createFolder = [weak] {
        if (const auto controller = weak.lock())
            controller->createLayoutItemOfKind(2);
    };
    handlers.createSeparator = [weak] {
        if (const auto controller = weak.lock())
            controller->createLayoutItemOfKind(3);
    };
    return std::unique_ptr<QMenu>(KesPrefsActionsCreationMenus::layoutCreationMenu(nullptr, handlers));
}

std::unique_ptr<QMenu> KesPrefsActionsViewController::footerCommandMenu()
{
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    KesPrefsActionsCreationMenus::FooterHandlers handlers;
    handlers.showExtensions = [weak] {
        if (const auto controller = weak.lock())
            controller->showExtensionsSheet();
    };
    // Reads the setting when the command is chosen rather than when the menu is built, so the
    // toggle starts from the current state.
    handlers.toggleSync = [weak] {
        if (const auto controller = weak.lock())
            controller->m_services.prefsSetICloudSyncEnabled(
                !controller->m_services.prefsICloudSyncEnabled());
    };
    handlers.chooseSyncFolder = [weak] {
        if (const auto controller = weak.lock())
            KesPrefsActionsCreationMenus::chooseSyncFolder(
                controller->m_view ? controller->m_view->window() : nullptr, controller->m_services);
    };
    return std::unique_ptr<QMenu>(
        KesPrefsActionsCreationMenus::footerCommandMenu(nullptr, m_services, handlers));
}

void KesPrefsActionsViewController::getExtensionClicked()
{
    KesBrowserHelper::openUrl(HVSupportUtils::makeLink(QStringLiteral("get-extensions")));
}

// MARK: - Creation

qsizetype KesPrefsActionsViewController::layoutChildIndexForInsertion(const KesPrefsItemInfoPtr &parent,
                                                                      qsizetype visibleIndex) const
{
    // Turns a position among the shown rows into one in the store's list of children, which can
    // hold items the list leaves out. With children A, X, B in the store and A, B shown, visible
    // index 1 means B and gives layout index 2. The answer is -1 when the parent or the row is no
    // longer in the store, and callers must not insert then.
    const auto snapshot = m_services.prefsLayoutSnapshot();
    QList<KesLayoutSnapshotItemPtr> children;
    if (parent) {
        const KesLayoutSnapshotItemPtr item = snapshot->itemWithIdentifier(parent->layoutItemIdentifier());
        if (!item)
            return -1;
        children = item->children();
    } else {
        children = snapshot->rootItems();
    }
    const QList<KesPrefsItemInfoPtr> visible = parent ? m_tree->childrenForItem(parent) : m_tree->rootItems();
    // Any index outside the shown rows means the end. In the example above, visible index 2 gives
    // 3, behind hidden children too.
    if (visibleIndex < 0 || visibleIndex >= visible.size())
        return children.size();
    for (qsizetype i = 0; i < children.size(); ++i)
        if (children[i]->identifier() == visible[visibleIndex]->layoutItemIdentifier())
            return i;
    return -1;
}

// Gives the creation code its view of the outline as a set of closures. They capture the raw tree
// pointer and this, so the seams serve the call at hand and must not be kept across a reload,
// which destroys the tree. A null item stands for the root level throughout.
KesPrefsActionsCreationMenus::OutlineSeams KesPrefsActionsViewController::creationSeams() const
{
    // Folders nest at most five deep: a subtree fits when its depth and the parent's stay below six.
    constexpr int kFolderDepthLimit = 6;
    const KesPrefsLayoutTree *tree = m_tree.get();
    const auto parentOf = [tree](const KesPrefsItemInfoPtr &item) -> KesPrefsItemInfoPtr {
        return item ? tree->parentItemForParentIdentifier(
                          tree->parentIdentifierForItemIdentifier(item->layoutItemIdentifier()))
                    : nullptr;
    };
    const auto visibleChildren = [tree](const KesPrefsItemInfoPtr &parent) {
        return parent ? tree->childrenForItem(parent) : tree->rootItems();
    };
    KesPrefsActionsCreationMenus::OutlineSeams seams;
    seams.selectedItem = [this] {
        return selectedLayoutItem();
    };
    seams.parentOf = parentOf;
    seams.visibleChildren = visibleChildren;
    seams.isExpanded = [this](const KesPrefsItemInfoPtr &folder) {
        const QModelIndex index =
            folder ? m_model->indexForIdentifier(folder->layoutItemIdentifier()) : QModelIndex();
        return index.isValid() && m_outline->isExpanded(index);
    };
    seams.layoutIndex = [this](const KesPrefsItemInfoPtr &parent, qsizetype visibleIndex) {
        return layoutChildIndexForInsertion(parent, visibleIndex);
    };
    // Finds the nearest level that can still take a folder. The depth counts the folders from the
    // level up to the root: a parent four deep gives 1 + 4 = 5, below the limit of 6, and is kept
    // with its index. A parent five deep gives 6 and is given up for a level further up.
    seams.remapToNestingLimit =
        [parentOf, visibleChildren](
            const KesPrefsItemInfoPtr &parent,
            qsizetype visibleIndex) -> std::optional<std::pair<KesPrefsItemInfoPtr, qsizetype>> {
        const auto fits = [&](const KesPrefsItemInfoPtr &level) {
            int depth = 0;
            for (KesPrefsItemInfoPtr row = level; row; row = parentOf(row))
                depth += row->kind() == 2 ? 1 : 0;
            return 1 + depth < kFolderDepthLimit;
        };
        if (fits(parent))
            return std::make_pair(parent, visibleIndex);
        if (!parent)
            return std::nullopt;
        KesPrefsItemInfoPtr child = parent;
        KesPrefsItemInfoPtr level = parentOf(parent);
        // Climbs until a level fits and remembers the folder it came from. The new folder then
        // goes right behind that one: if the folder is third at its level, at index 2, the answer
        // is index 3.
        while (level && !fits(level)) {
            child = level;
            level = parentOf(level);
        }
        const qsizetype index = visibleChildren(level).indexOf(child);
        if (index < 0)
            return std::nullopt;
        return std::make_pair(level, index + 1);
    };
    return seams;
}

void KesPrefsActionsViewController::createLayoutItemOfKind(qint32 kind)
{
    // Resolves the place, builds the edit, applies it and then shows the outcome. A failure at any
    // of the first three steps is logged and leaves the list as it is.
    const std::optional<KesPrefsActionsCreationMenus::Target> target =
        KesPrefsActionsCreationMenus::creationTargetForKind(kind, creationSeams());
    if (!target) {
        XVLogError(QStringLiteral("Failed to resolve target for created layout item kind %@."),
                   QString::number(kind));
        return;
    }
    const QString parent = target->parent ? target->parent->layoutItemIdentifier() : QString();
    const quint64 index = quint64(target->layoutChildIndex);
    // Stays null for a kind other than folder and separator, which the test below catches before
    // anything reaches the store.
    KesLayoutEditConstPtr edit;
    if (kind == 3)
        edit = KesLayoutEdit::createSeparatorInParent(parent, index);
    else if (kind == 2)
        edit = KesLayoutEdit::createFolderWithName(
            KesPrefsActionsCreationMenus::suggestedFolderName(m_tree->allItems()), parent, index);
    if (!edit) {
        XVLogError(QStringLiteral("Failed to create layout edit for layout item kind %@."),
                   QString::number(kind));
        return;
    }
    KesErrorPtr error;
    const KesLayoutEditResultPtr result = applyLayoutEdit(edit, &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to create layout item kind %@: %@"), QString::number(kind),
                   describeError(error));
        return;
    }
    // Applying the edit changed the store and the undo stack but not the list; this call brings
    // the new row in.
    showPostCreateConfigurationForResult(result);
}

void KesPrefsActionsViewController::showPostCreateConfigurationForResult(const KesLayoutEditResultPtr &result)
{
    if (!result || result->createdItemIdentifier().isEmpty()) {
        XVLogError(
            QStringLiteral("Cannot show created layout item because layout edit result did not include "
                           "a created item identifier."));
        return;
    }
    const QString identifier = result->createdItemIdentifier();
    // The filter has to go first: a targeted insertion is refused while it is on, and the new item
    // might not match it and stay unseen.
    resetFilterShowingFullList();
    if (!applyInsertionFromLayoutEditResult(result)) {
        XVLogError(QStringLiteral("Failed to apply targeted insert for created layout item %@."), identifier);
        reloadActionsFromLayoutSnapshot(result->snapshot());
    }
    // Comes after the insertion, when the row is in the model. Opening the folders before
    // selecting makes the row one the user can see.
    expandParentChainForLayoutItemIdentifier(identifier);
    revealAndSelectLayoutItemIdentifiers({identifier});
}

// MARK: - Focus

void KesPrefsActionsViewController::focusActionsList()
{
    if (m_outline && m_outline->window()->isVisible())
        m_outline->setFocus(Qt::OtherFocusReason);
}

void KesPrefsActionsViewController::focusFilterField()
{
    if (!m_filterField || !m_filterField->window()->isVisible())
        return;
    m_filterField->setFocus(Qt::OtherFocusReason);
    m_filterField->selectAll();
}

void KesPrefsActionsViewController::focusActionsListFromFilter()
{
    focusActionsList();
    // focusActionsList() does nothing in a hidden window, hence the test for the focus. The first
    // row is selected only when nothing is, so that the arrow keys have a place to start and an
    // existing selection survives.
    if (m_outline && m_outline->hasFocus() && !m_outline->selectionModel()->hasSelection() &&
        m_model->rowCount() > 0) {
        const QModelIndex first = m_model->index(0, 0);
        if (m_model->itemForIndex(first))
            selectLayoutItemIfVisible(m_model->itemForIndex(first));
    }
}

bool KesPrefsActionsViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the field's pointer is not read while the field is being destroyed.
    if (event->type() == QEvent::KeyPress && watched == m_filterField)
        return filterFieldKey(static_cast<QKeyEvent *>(event));
    return QObject::eventFilter(watched, event);
}

bool KesPrefsActionsViewController::filterFieldKey(QKeyEvent *event)
{
    // The arrow keys of the number pad carry the keypad modifier and still count. A key with
    // Shift, Control, Alt or Meta goes on to the field as usual.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        clearFilter();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Down:
        focusActionsListFromFilter();
        return true;
    default:
        return false;
    }
}

// MARK: - The road of layout edits

KesLayoutEditResultPtr KesPrefsActionsViewController::applyLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                                      KesErrorPtr *error)
{
    // The undo name comes from the kind of the edit. A null edit is named with kind -1, which
    // gives an empty name.
    return applyLayoutEdit(edit, undoActionNameForEditKind(edit ? edit->kind() : -1), error);
}

KesLayoutEditResultPtr KesPrefsActionsViewController::applyLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                                      const QString &undoActionName,
                                                                      KesErrorPtr *error)
{
    // Taken before the edit, since bringing the result to the list moves the selection and may
    // open folders. The first undo returns to this state.
    const OutlineState before = outlineState();
    KesLayoutEditResultPtr result = m_services.prefsApplyLayoutEdit(edit, error);
    if (!result)
        return nullptr;
    // An edit that was applied without an inverse, or in a pane without an undo stack, stands but
    // leaves no undo step.
    if (result->inverseEdit() && m_undoStack) {
        const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
        // Each step puts back the selection and scroll offset the other direction left, so undo and
        // redo return the user to the list as it was, not only to its rows.
        auto otherState = std::make_shared<OutlineState>(before);
        m_undoStack->push(new KesPrefsActionsUndoCommand(
            undoActionName, result->inverseEdit(),
            [weak, otherState](const KesLayoutEditConstPtr &inverse,
                               QString *errorText) -> KesLayoutEditConstPtr {
                const auto controller = weak.lock();
                if (!controller) {
                    *errorText = QStringLiteral("The Actions pane is gone");
                    return nullptr;
                }
                // The two states change places at each step. If the list was in state A before the
                // edit and is in state B when the user undoes, the undo restores A and keeps B;
                // the redo then restores B and keeps A. A step without an answered edit leaves the
                // kept state alone.
                const OutlineState now = controller->outlineState();
                KesLayoutEditConstPtr next = controller->applyInverseLayoutEdit(inverse, errorText);
                if (next) {
                    controller->restoreOutlineState(*otherState);
                    *otherState = now;
                }
                return next;
            }));
    }
    return result;
}

KesLayoutEditConstPtr KesPrefsActionsViewController::applyInverseLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                                            QString *errorText)
{
    // Not through applyLayoutEdit(): the undo command on the stack is this edit's undo step already,
    // and keeps the answered inverse for the opposite direction.
    KesErrorPtr error;
    const KesLayoutEditResultPtr result = m_services.prefsApplyLayoutEdit(edit, &error);
    if (!result) {
        *errorText = describeError(error);
        return nullptr;
    }
    // The store has changed by now, so the list follows it even if no inverse was answered and the
    // step is reported as failed.
    refreshAfterInverseLayoutEdit(edit, result);
    if (!result->inverseEdit())
        *errorText = QStringLiteral("The layout answered no edit to go back with");
    return result->inverseEdit();
}

void KesPrefsActionsViewController::refreshAfterInverseLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                                  const KesLayoutEditResultPtr &result)
{
    // Picks the smallest update that can show the edit. A move or a deletion is one row change. A
    // restore or a changed insertion point can touch more than one row and goes through a
    // comparison of snapshots. The rest is tried as a change to one row. The targeted helpers
    // answer false when they could not show the change, and a full reload does it then.
    switch (KesLayoutEditKind(edit->kind())) {
    case KesLayoutEditKind::Move:
        if (!applyMoveFromLayoutEditResult(result, edit->itemIdentifier()))
            reloadActionsFromLayoutSnapshot(result->snapshot());
        break;
    case KesLayoutEditKind::Delete:
        if (!applyDeletionFromLayoutEditResult(result, edit->itemIdentifier()))
            reloadActionsFromLayoutSnapshot(result->snapshot());
        break;
    case KesLayoutEditKind::Restore:
    case KesLayoutEditKind::SetInsertionPoint:
        applyAnimatedUpdateToSnapshot(result->snapshot());
        break;
    default:
        if (!refreshSingleAffectedActionFromLayoutEditResult(result))
            reloadActionsFromLayoutSnapshot(result->snapshot());
        break;
    }
}

// MARK: - Outline updates

void KesPrefsActionsViewController::reloadActionsFromLayout()
{
    reloadActionsFromLayoutSnapshot(m_services.prefsLayoutSnapshot());
}

void KesPrefsActionsViewController::reloadActionsFromLayoutSnapshot(
    const std::shared_ptr<const KesLayoutSnapshot> &snapshot)
{
    // Without a snapshot the list keeps what it shows.
    if (!snapshot)
        return;
    // All row objects are new after this. Pointers to earlier rows still work as objects but no
    // longer belong to the tree, so later lookups go by identifier. Tree and snapshot are replaced
    // together, and before the outline, which is filled from the tree.
    m_tree = std::make_unique<KesPrefsLayoutTree>(*snapshot, weak_from_this());
    m_appliedSnapshot = snapshot;
    reloadOutlineViewMaintainingLayout();
}

void KesPrefsActionsViewController::reloadOutlineViewMaintainingLayout()
{
    // The rows a drag hovered are gone: it resolves afresh at its next move.
    clearDragReorderTarget();
    // Selection and scroll offset are read before setFilterQuery() rebuilds the rows and loses
    // them.
    const QStringList selection = selectedLayoutItemIdentifiers();
    const int scroll = m_outline->verticalScrollBar()->value();
    m_model->setFilterQuery(m_filterField->text(), *m_tree);
    // Folders open before the selection and the scroll offset return, because both depend on which
    // rows are shown.
    applyExpansionStateToOutlineView();
    restoreSelectionToLayoutItemIdentifiers(selection);
    m_outline->updateGeometry();
    // Lays the rows out now rather than at the next event, so that the scroll bar has its new
    // range. With the old one, the value set below could be cut short.
    m_outline->doItemsLayout();
    m_outline->verticalScrollBar()->setValue(scroll);
}

bool KesPrefsActionsViewController::refreshSingleAffectedActionFromLayoutEditResult(
    const KesLayoutEditResultPtr &result)
{
    // Meant for edits that change one row and nothing else. With a filter on, a new name could
    // make the row appear or vanish, so that case is left to a reload.
    if (!result || !result->snapshot() || result->affectedItemIdentifiers().size() != 1 || isFiltering())
        return false;
    const QString identifier = result->affectedItemIdentifiers().constFirst();
    // A second tree, built only to read the row as the new snapshot has it.
    const KesPrefsLayoutTree updated(*result->snapshot(), weak_from_this());
    const KesPrefsItemInfoPtr fresh = updated.itemWithLayoutItemIdentifier(identifier);
    const KesPrefsItemInfoPtr row = m_tree->itemWithLayoutItemIdentifier(identifier);
    if (!fresh || !row || !m_model->indexForIdentifier(identifier).isValid())
        return false;
    // The row object in use is updated in place, so the tree, the model and others that hold it
    // see the new values without a structural change.
    row->updateWithItemInfo(*fresh);
    // Moved on with the row; otherwise the next comparison would report this change a second time.
    m_appliedSnapshot = result->snapshot();
    m_model->itemsChanged({identifier});
    return true;
}

QStringList KesPrefsActionsViewController::rowIdentifiersForUpdatedIcon(const KesIcon *icon) const
{
    QStringList shown;
    if (!icon)
        return shown;
    // By identity: another icon of the same specifier is another load, and tells about itself.
    for (const KesPrefsItemInfoPtr &row : m_tree->allItems()) {
        // A row the model does not show, for instance because of the filter, has no cell to redraw
        // and is left out.
        if (row->displayIcon().get() == icon &&
            m_model->indexForIdentifier(row->layoutItemIdentifier()).isValid())
            shown.append(row->layoutItemIdentifier());
    }
    return shown;
}

void KesPrefsActionsViewController::iconUpdated(const std::shared_ptr<KesIcon> &icon)
{
    m_model->itemsChanged(rowIdentifiersForUpdatedIcon(icon.get()));
}

void KesPrefsActionsViewController::playDeltas(const QList<KesPrefsLayoutTreeDelta> &deltas,
                                               const std::shared_ptr<const KesLayoutSnapshot> &snapshot)
{
    // Expects m_tree to be at the new snapshot already, with the deltas telling how it got there.
    // The changed contents are found against the old snapshot, so this must come before
    // m_appliedSnapshot is replaced.
    const QSet<QString> changed =
        m_appliedSnapshot ? KesContentChangedIdentifiers(*m_appliedSnapshot, *snapshot) : QSet<QString>();
    m_appliedSnapshot = snapshot;
    // Kept for the case that the model refuses the deltas and reloads, which drops the selection
    // and the scroll offset.
    const QStringList selection = selectedLayoutItemIdentifiers();
    const int scroll = m_outline->verticalScrollBar()->value();
    if (!m_model->applyDeltas(deltas, *m_tree)) {
        // The model reloaded: what the row changes would have kept comes back by hand.
        applyExpansionStateToOutlineView();
        restoreSelectionToLayoutItemIdentifiers(selection);
        m_outline->verticalScrollBar()->setValue(scroll);
    }
    // After the structure, so that a row that was both moved and changed is at its new place when
    // its cell is refreshed.
    applyContentChangesForIdentifiers(changed, snapshot);
    applyExpansionStateToOutlineView();
}

void KesPrefsActionsViewController::applyContentChangesForIdentifiers(
    const QSet<QString> &identifiers, const std::shared_ptr<const KesLayoutSnapshot> &snapshot)
{
    if (identifiers.isEmpty())
        return;
    // As for a single row, a temporary tree supplies the fresh values and the rows in use take
    // them over.
    const KesPrefsLayoutTree updated(*snapshot, weak_from_this());
    QStringList shown;
    for (const QString &identifier : identifiers) {
        const KesPrefsItemInfoPtr row = m_tree->itemWithLayoutItemIdentifier(identifier);
        const KesPrefsItemInfoPtr fresh = updated.itemWithLayoutItemIdentifier(identifier);
        // An identifier without a row in both trees has nothing to update, or nothing to update it
        // from.
        if (!row || !fresh)
            continue;
        if (row != fresh)
            row->updateWithItemInfo(*fresh);
        shown.append(identifier);
    }
    m_model->itemsChanged(shown);
}

bool KesPrefsActionsViewController::applyTargetedUpdateToSnapshot(
    const std::shared_ptr<const KesLayoutSnapshot> &snapshot)
{
    // Tries to play the way from the shown snapshot to the new one as row changes. False means
    // that the rows are still the old ones and the caller must update them another way; folders
    // may have been opened by then.
    if (!snapshot || !m_appliedSnapshot || isFiltering())
        return false;
    const KesLayoutSnapshotDiff diff = KesLayoutSnapshotDiffBetween(*m_appliedSnapshot, *snapshot);
    // Nothing to show, yet the snapshot is taken over, so that later comparisons start from the
    // newest one.
    if (diff.isEmpty()) {
        m_appliedSnapshot = snapshot;
        return true;
    }
    // A change over the limit is refused as a whole. applyAnimatedUpdateToSnapshot() then tries it
    // in smaller stages.
    const qsizetype count = diff.insertedIdentifiers().size() + diff.deletedIdentifiers().size() +
                            diff.movedIdentifiers().size() + diff.contentChangedIdentifiers().size();
    if (count > kTargetedUpdateLimit)
        return false;
    // The folders the change happens in open, so the user sees it happen.
    for (const QString &identifier : diff.insertedIdentifiers())
        expandParentChainForItem(identifier, *snapshot);
    for (const QString &identifier : diff.movedIdentifiers()) {
        // A moved row leaves one folder and enters another. The new snapshot knows the second and
        // the shown one the first, so both chains are opened.
        expandParentChainForItem(identifier, *snapshot);
        expandParentChainForItem(identifier, *m_appliedSnapshot);
    }
    for (const QString &identifier : diff.deletedIdentifiers())
        expandParentChainForItem(identifier, *m_appliedSnapshot);
    // Tested after the folders were opened, because a parent passes only when it is shown and
    // open. It also has to come before reconcileToSnapshot(), which changes the tree: from there
    // on the deltas must be played.
    if (!structuralChangesAreOutlineAnimatable(diff, *snapshot))
        return false;
    const QList<KesPrefsLayoutTreeDelta> deltas = m_tree->reconcileToSnapshot(*snapshot);
    playDeltas(deltas, snapshot);
    return true;
}

bool KesPrefsActionsViewController::isParentVisibleForOutlineMutation(const KesPrefsItemInfoPtr &parent) const
{
    if (!parent)
        return true;
    // Shown and open: the row and every folder above it expanded.
    const QModelIndex shown = m_model->indexForIdentifier(parent->layoutItemIdentifier());
    if (!shown.isValid())
        return false;
    for (QModelIndex index = shown; index.isValid(); index = index.parent())
        if (!m_outline->isExpanded(index))
            return false;
    return true;
}

bool KesPrefsActionsViewController::parentIsOutlineAnimatableForItemIdentifier(
    const QString &identifier, const KesLayoutSnapshot &snapshot) const
{
    const QString parent = snapshot.parentIdentifierForItemIdentifier(identifier);
    if (parent.isEmpty())
        return true;
    // The tree still shows the old layout: a folder only the new one has is no place to show a row in.
    const KesPrefsItemInfoPtr row = m_tree->itemWithLayoutItemIdentifier(parent);
    return row && isParentVisibleForOutlineMutation(row);
}

bool KesPrefsActionsViewController::structuralChangesAreOutlineAnimatable(
    const KesLayoutSnapshotDiff &diff, const KesLayoutSnapshot &snapshot) const
{
    // Each change is checked in the snapshot that holds its parent: an insertion in the new one, a
    // deletion in the shown one, a move in both. One unsuitable parent rules out the whole batch.
    for (const QString &identifier : diff.insertedIdentifiers())
        if (!parentIsOutlineAnimatableForItemIdentifier(identifier, snapshot))
            return false;
    for (const QString &identifier : diff.deletedIdentifiers())
        if (!parentIsOutlineAnimatableForItemIdentifier(identifier, *m_appliedSnapshot))
            return false;
    for (const QString &identifier : diff.movedIdentifiers())
        if (!parentIsOutlineAnimatableForItemIdentifier(identifier, snapshot) ||
            !parentIsOutlineAnimatableForItemIdentifier(identifier, *m_appliedSnapshot))
            return false;
    return true;
}

void KesPrefsActionsViewController::applyAnimatedUpdateToSnapshot(
    const std::shared_ptr<const KesLayoutSnapshot> &snapshot)
{
    if (applyTargetedUpdateToSnapshot(snapshot))
        return;
    // Without a base to compare with, or with a filter on, stages would be refused just the same.
    // A null snapshot ends here as well, and the reload ignores it.
    if (!snapshot || !m_appliedSnapshot || isFiltering()) {
        reloadActionsFromLayoutSnapshot(snapshot);
        return;
    }
    // Too big for one batch: new folders first, then the inserts and moves, then the deletes, each a
    // batch of its own under the same limit. A refused step leaves a full reload to finish.
    const auto shown = m_appliedSnapshot;
    // The starting snapshot is held in a variable of its own, because m_appliedSnapshot moves on
    // with each stage that succeeds.
    const auto [first, second] = KesPrefsLayoutStaging::intermediateSnapshots(
        shown, snapshot, KesLayoutSnapshotDiffBetween(*shown, *snapshot));
    // If both stages equal the two ends, nothing was split and the attempt above would only be
    // repeated. The stages run in order and stop at the first refusal; the list then stands at the
    // last stage that worked, and the reload below takes it to the final snapshot.
    if ((first != shown || second != snapshot) && applyTargetedUpdateToSnapshot(first) &&
        applyTargetedUpdateToSnapshot(second) && applyTargetedUpdateToSnapshot(snapshot))
        return;
    reloadActionsFromLayoutSnapshot(snapshot);
}

bool KesPrefsActionsViewController::applyInsertionFromLayoutEditResult(const KesLayoutEditResultPtr &result)
{
    // False tells the caller that the insertion was not shown and that it has to reload.
    if (!result || result->createdItemIdentifier().isEmpty() || isFiltering())
        return false;
    // Changes the tree and answers how; playDeltas() then repeats the same change in the model.
    // Calling one without the other would let the two drift apart.
    const auto delta =
        m_tree->reconcileInsertionOfItemWithIdentifier(result->createdItemIdentifier(), *result->snapshot());
    if (!delta)
        return false;
    playDeltas({*delta}, result->snapshot());
    return true;
}

bool KesPrefsActionsViewController::applyMoveFromLayoutEditResult(const KesLayoutEditResultPtr &result,
                                                                  const QString &identifier)
{
    if (!result || isFiltering())
        return false;
    const auto delta = m_tree->reconcileMoveOfItemWithIdentifier(identifier, *result->snapshot());
    if (!delta)
        return false;
    // Opens the folders above the row's new place before the move is played, so the user sees
    // where it lands.
    expandParentChainForItem(identifier, *result->snapshot());
    playDeltas({*delta}, result->snapshot());
    return true;
}

bool KesPrefsActionsViewController::applyDeletionFromLayoutEditResult(const KesLayoutEditResultPtr &result,
                                                                      const QString &identifier)
{
    if (!result)
        return false;
    // Answers true here, unlike the insertion and the move, which refuse while a filter is on. The
    // reload has shown the deletion already, and deleteItem() takes false for a failure.
    if (isFiltering()) {
        reloadActionsFromLayoutSnapshot(result->snapshot());
        return true;
    }
    const auto delta = m_tree->reconcileDeletionOfItemWithIdentifier(identifier, *result->snapshot());
    if (!delta)
        return false;
    // The row that takes the deleted one's place: the one above it, else the new first, else the folder.
    const KesPrefsItemInfoPtr oldParent = delta->oldParent();
    const QList<KesPrefsItemInfoPtr> remaining =
        oldParent ? m_tree->childrenForItem(oldParent) : m_tree->rootItems();
    // The index was the row's place before it went. With rows a, b, c and c deleted, the index is
    // 2 and the row at 1, b, is next. With a deleted, the index is 0 and the new first row, b,
    // follows. The last row of a folder gives the folder, and the last row of the root level gives
    // null, which clears the selection.
    const qint64 oldIndex = delta->oldIndex();
    KesPrefsItemInfoPtr next = oldParent;
    if (oldIndex > 0 && oldIndex - 1 < remaining.size())
        next = remaining[oldIndex - 1];
    else if (!remaining.isEmpty())
        next = remaining.constFirst();
    // The selection comes after the deltas, since the next row is looked up in the model as it is
    // then.
    playDeltas({*delta}, result->snapshot());
    selectLayoutItemIfVisible(next);
    return true;
}

// MARK: - Remote imports

void KesPrefsActionsViewController::refreshActionsAfterRemoteImport()
{
    // A drag or an open menu holds rows of the layout as it was: the import waits until they end.
    if (m_dragInProgress || QApplication::activePopupWidget()) {
        // The timer calls this method again after 50 ms, and so on until drag and menu are over.
        // Another import in between merely restarts the wait, so several end in one refresh, which
        // reads the store's latest snapshot.
        m_remoteImportRetry.start();
        return;
    }
    performRemoteImportRefresh();
}

void KesPrefsActionsViewController::performRemoteImportRefresh()
{
    // A direct call during the wait does the work, so the pending attempt is dropped.
    m_remoteImportRetry.stop();
    // Local undo does not survive a remote change: its inverse edits were made against the old rows.
    if (m_undoStack)
        m_undoStack->clear();
    // Taken before the update, which can select nothing by itself or rebuild the rows. If none of
    // these rows is left, the restoring call leaves the selection as it finds it.
    const QStringList selection = selectedLayoutItemIdentifiers();
    applyAnimatedUpdateToSnapshot(m_services.prefsLayoutSnapshot());
    restoreSelectionToLayoutItemIdentifiers(selection);
}

// MARK: - Filter

bool KesPrefsActionsViewController::isFiltering() const
{
    // Any text counts, blanks too. While a filter is on, the shown rows can be a mere part of
    // their siblings, so row-by-row updates, drags, cut, copy and paste are held back.
    return m_filterField && !m_filterField->text().isEmpty();
}

void KesPrefsActionsViewController::filterFieldChanged()
{
    // Read while the old rows are still in the model.
    const QStringList selection = selectedLayoutItemIdentifiers();
    m_model->setFilterQuery(m_filterField->text(), *m_tree);
    applyExpansionStateToOutlineView();
    // A filter shows its matches with all folders open, so the selection is simply set again. Once
    // the text is gone, the selected row may lie in a closed folder, which is opened and scrolled
    // to.
    if (isFiltering())
        restoreSelectionToLayoutItemIdentifiers(selection);
    else
        revealAndSelectLayoutItemIdentifiers(selection);
}

bool KesPrefsActionsViewController::resetFilterShowingFullList()
{
    if (!isFiltering())
        return false;
    {
        // Without the blocker, clear() would signal a text change and filterFieldChanged() would
        // refresh the list and the selection too. Here the caller decides what is selected
        // afterwards.
        const QSignalBlocker blocker(m_filterField);
        m_filterField->clear();
    }
    m_model->setFilterQuery(QString(), *m_tree);
    applyExpansionStateToOutlineView();
    return true;
}

void KesPrefsActionsViewController::clearFilter()
{
    const QStringList selection = selectedLayoutItemIdentifiers();
    // Reveals the former selection only if a filter was in fact taken off; otherwise Escape leaves
    // the list alone.
    if (resetFilterShowingFullList())
        revealAndSelectLayoutItemIdentifiers(selection);
}

// MARK: - Rows and selection

KesPrefsItemInfoPtr
KesPrefsActionsViewController::itemWithLayoutItemIdentifier(const QString &identifier) const
{
    return m_tree->itemWithLayoutItemIdentifier(identifier);
}

KesPrefsItemInfoPtr KesPrefsActionsViewController::selectedLayoutItem() const
{
    const QModelIndexList rows = m_outline->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->itemForIndex(rows.constFirst());
}

QStringList KesPrefsActionsViewController::selectedLayoutItemIdentifiers() const
{
    QModelIndexList rows = m_outline->selectionModel()->selectedRows();
    // Put in order from top to bottom, because the selection model promises none and
    // restoreSelectionToLayoutItemIdentifiers() makes the first row it finds the current one.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return m_outline->visualRect(a).top() < m_outline->visualRect(b).top();
    });
    QStringList identifiers;
    for (const QModelIndex &row : rows)
        if (const KesPrefsItemInfoPtr item = m_model->itemForIndex(row);
            item && !item->layoutItemIdentifier().isEmpty())
            identifiers.append(item->layoutItemIdentifier());
    return identifiers;
}

void KesPrefsActionsViewController::restoreSelectionToLayoutItemIdentifiers(const QStringList &identifiers)
{
    QItemSelection selection;
    QModelIndex first;
    for (const QString &identifier : identifiers) {
        const QModelIndex index = m_model->indexForIdentifier(identifier);
        // Rows that have gone or are filtered out are passed over. If none is left, the method
        // returns below without touching the present selection.
        if (!index.isValid())
            continue;
        selection.select(index, index);
        if (!first.isValid())
            first = index;
    }
    if (!first.isValid())
        return;
    // Without auto-scroll: scrolling to a row inside a closed folder would open it.
    const bool autoScroll = m_outline->hasAutoScroll();
    m_outline->setAutoScroll(false);
    // Moves the current row without selecting anything; the next call then sets the selection as a
    // whole.
    m_outline->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    m_outline->selectionModel()->select(selection,
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_outline->setAutoScroll(autoScroll);
}

KesPrefsActionsViewController::OutlineState KesPrefsActionsViewController::outlineState() const
{
    return {selectedLayoutItemIdentifiers(), m_outline->verticalScrollBar()->value(), m_expandedFolders};
}

void KesPrefsActionsViewController::restoreOutlineState(const OutlineState &state)
{
    // The folders an update opened to show its change close again with its undo.
    m_expandedFolders = state.expandedFolders;
    applyExpansionStateToOutlineView();
    // An empty list has to be cleared by hand, since the restoring method does nothing when it
    // finds no row.
    if (state.selection.isEmpty())
        m_outline->selectionModel()->clearSelection();
    else
        restoreSelectionToLayoutItemIdentifiers(state.selection);
    // Folders were just opened or closed, so the rows are laid out first to give the scroll bar
    // the range for the old offset.
    m_outline->doItemsLayout();
    m_outline->verticalScrollBar()->setValue(state.scrollOffset);
}

void KesPrefsActionsViewController::revealAndSelectLayoutItemIdentifiers(const QStringList &identifiers)
{
    if (identifiers.isEmpty() || !m_appliedSnapshot)
        return;
    // Uses the snapshot the list shows, not the store's, which may already be ahead of the rows.
    for (const QString &identifier : identifiers)
        expandParentChainForItem(identifier, *m_appliedSnapshot);
    restoreSelectionToLayoutItemIdentifiers(identifiers);
    if (m_outline->currentIndex().isValid())
        m_outline->scrollTo(m_outline->currentIndex());
}

// A null item clears the selection, which a deletion relies on when no row is left to select. An
// item the model does not show leaves the selection as it is.
void KesPrefsActionsViewController::selectLayoutItemIfVisible(const KesPrefsItemInfoPtr &item)
{
    if (!item) {
        m_outline->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->indexForIdentifier(item->layoutItemIdentifier());
    if (!index.isValid())
        return;
    m_outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    m_outline->scrollTo(index);
}

void KesPrefsActionsViewController::revealActionInListForItem(const KesPrefsItemInfoPtr &item)
{
    if (!item || item->layoutItemIdentifier().isEmpty())
        return;
    expandParentChainForLayoutItemIdentifier(item->layoutItemIdentifier());
    // The caller's pointer may come from a tree that has since been replaced, for instance through
    // a sheet that stayed open, so the row is looked up again.
    selectLayoutItemIfVisible(m_tree->itemWithLayoutItemIdentifier(item->layoutItemIdentifier()));
}

// MARK: - Expansion

void KesPrefsActionsViewController::expandParentChainForLayoutItemIdentifier(const QString &identifier)
{
    // Remembered like any folder the user opens, so the next update does not close it again.
    if (const auto snapshot = m_services.prefsLayoutSnapshot(); snapshot && !identifier.isEmpty())
        expandParentChainForItem(identifier, *snapshot);
}

void KesPrefsActionsViewController::expandParentChainForItem(const QString &identifier,
                                                             const KesLayoutSnapshot &snapshot)
{
    // Collected from the item upwards but stored outermost first: for a row in folder B inside
    // folder A the list is A, B. Opening then goes from the root down. The item itself is not
    // opened.
    QStringList ancestors;
    for (QString parent = snapshot.parentIdentifierForItemIdentifier(identifier); !parent.isEmpty();
         parent = snapshot.parentIdentifierForItemIdentifier(parent)) {
        // Ends the walk if the parents should ever form a loop, which would otherwise run forever.
        if (ancestors.contains(parent))
            break;
        ancestors.prepend(parent);
    }
    // The former value is kept and put back instead of false, so that a caller that had already
    // muted the updates finds them still muted.
    const bool suppressed = std::exchange(m_suppressExpansionStateUpdates, true);
    for (const QString &ancestor : std::as_const(ancestors)) {
        // The snapshot can be ahead of the tree. A folder that has no row yet cannot be opened,
        // and neither can those inside it.
        if (!m_tree->itemWithLayoutItemIdentifier(ancestor))
            break;
        // Remembered even when the model does not show the folder at the moment, so it opens once
        // its row is back.
        m_expandedFolders.insert(ancestor);
        const QModelIndex index = m_model->indexForIdentifier(ancestor);
        if (index.isValid() && !m_outline->isExpanded(index))
            m_outline->expand(index);
    }
    m_suppressExpansionStateUpdates = suppressed;
}

void KesPrefsActionsViewController::applyExpansionStateToOutlineView()
{
    // Muted because the signals would otherwise feed back: collapsing a folder here would take the
    // folders below it out of m_expandedFolders, the very set being applied.
    const bool suppressed = std::exchange(m_suppressExpansionStateUpdates, true);
    const bool animated = m_outline->isAnimated();
    // Without animation the rows are at their final places at once, which the selection and scroll
    // steps that follow count on.
    m_outline->setAnimated(false);
    applyExpansionStateToChildren(QModelIndex());
    m_outline->setAnimated(animated);
    m_suppressExpansionStateUpdates = suppressed;
}

void KesPrefsActionsViewController::applyExpansionStateToChildren(const QModelIndex &parent)
{
    const bool filtering = isFiltering();
    for (int row = 0, rows = m_model->rowCount(parent); row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        const KesPrefsItemInfoPtr item = m_model->itemForIndex(index);
        if (!item || item->kind() != 2 || item->layoutItemIdentifier().isEmpty())
            continue;
        // A filter opens all folders to show its matches but leaves m_expandedFolders as it was,
        // so the former state returns when the filter goes.
        if (filtering || m_expandedFolders.contains(item->layoutItemIdentifier())) {
            if (!m_outline->isExpanded(index))
                m_outline->expand(index);
            applyExpansionStateToChildren(index);
        } else {
            // There is no need to look further down: what lies in a closed folder is closed as
            // well, whatever the set remembers of it.
            collapseWithDescendants(index);
        }
    }
}

void KesPrefsActionsViewController::collapseWithDescendants(const QModelIndex &index)
{
    // Inner folders close first. They stay in m_expandedFolders when the updates are muted, and
    // outlineExpanded() opens them again together with their parent.
    for (int row = 0, rows = m_model->rowCount(index); row < rows; ++row)
        collapseWithDescendants(m_model->index(row, 0, index));
    if (m_outline->isExpanded(index))
        m_outline->collapse(index);
}

void KesPrefsActionsViewController::outlineExpanded(const QModelIndex &index)
{
    // Ignores folders the code opens and those a filter holds open; neither is the user's choice.
    if (m_suppressExpansionStateUpdates || isFiltering())
        return;
    const KesPrefsItemInfoPtr item = m_model->itemForIndex(index);
    if (!item || item->layoutItemIdentifier().isEmpty())
        return;
    m_expandedFolders.insert(item->layoutItemIdentifier());
    // Sub-folders open as they were when their parent closed.
    const bool suppressed = std::exchange(m_suppressExpansionStateUpdates, true);
    applyExpansionStateToChildren(index);
    m_suppressExpansionStateUpdates = suppressed;
}

void KesPrefsActionsViewController::outlineCollapsed(const QModelIndex &index)
{
    if (m_suppressExpansionStateUpdates || isFiltering())
        return;
    // Forgets this folder alone. Sub-folders that were open stay remembered for the next time it
    // opens.
    if (const KesPrefsItemInfoPtr item = m_model->itemForIndex(index))
        m_expandedFolders.remove(item->layoutItemIdentifier());
}

// MARK: - Providers and the list's delegate

std::shared_ptr<const KesActionProvider>
KesPrefsActionsViewController::prefsActionProviderWithIdentifier(const QString &identifier) const
{
    return m_services.prefsActionProviderWithIdentifier(identifier);
}

KesActionsOutlineView *KesPrefsActionsViewController::outlineView() const
{
    return m_outline;
}

// MARK: - Row menus and keys

KesListCellDelegate::Configuration
KesPrefsActionsViewController::cellConfigurationForItem(const KesPrefsItemInfoPtr &item)
{
    KesListCellDelegate::Configuration configuration;
    if (!item)
        return configuration;
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    // The row is held weakly too, so a cell's configuration does not keep a replaced row alive. If
    // pane or row is gone, there is no menu.
    const std::weak_ptr<KesPrefsItemInfo> weakItem = item;
    configuration.menu = KesListCellButtonItem::menuButtonWithImage(
        symbolIcon("ellipsis.circle"), QString(), QString(), [weak, weakItem]() -> std::unique_ptr<QMenu> {
            const auto controller = weak.lock();
            const auto row = weakItem.lock();
            if (!controller || !row)
                return nullptr;
            // Selects the row the menu belongs to, so that the list shows which one the commands
            // will change.
            controller->selectLayoutItemIfVisible(row);
            return controller->menuForItem(row);
        });
    return configuration;
}

std::unique_ptr<QMenu> KesPrefsActionsViewController::menuForItem(const KesPrefsItemInfoPtr &item)
{
    // The flag is true for the menus of the list and false for the one in the settings sheet's
    // header.
    return KesLayoutItemCommandMenuBuilder::menuForItem(item, true, weak_from_this());
}

std::unique_ptr<QMenu>
KesPrefsActionsViewController::listOutlineViewContextMenuForEvent(KesListOutlineView *view,
                                                                  QContextMenuEvent *event)
{
    // The global position is mapped to the viewport, because indexAt() counts from there and not
    // from the widget the event reached.
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(event->globalPos()));
    const KesPrefsItemInfoPtr item = m_model->itemForIndex(index);
    if (!item) {
        // Below the rows: the clipboard's items, a paste going to the end of the list.
        m_outline->selectionModel()->clearSelection();
        auto edit = std::make_unique<QMenu>();
        m_outline->addEditItemsToMenu(edit.get());
        return edit;
    }
    // Selected before the menu is filled, since the edit items of the outline, such as copy and
    // paste, act on the selection.
    selectLayoutItemIfVisible(item);
    std::unique_ptr<QMenu> menu = menuForItem(item);
    std::unique_ptr<QMenu> small = KesPrefsControls::smallContextMenuForMenu(menu.get());
    small->addSeparator();
    m_outline->addEditItemsToMenu(small.get());
    // The small copy shows the menu's own items: they live as long as it does.
    QMenu *source = menu.release();
    // Ties the lifetime of the full menu, released just above, to the small one that is returned;
    // destroying that one deletes both.
    connect(small.get(), &QObject::destroyed, source, [source] { delete source; });
    return small;
}

bool KesPrefsActionsViewController::listOutlineViewOpenRowMenuForSelection(KesListOutlineView *view)
{
    const KesPrefsItemInfoPtr item = selectedLayoutItem();
    return item && view->openRowMenu(m_model->indexForIdentifier(item->layoutItemIdentifier()));
}

bool KesPrefsActionsViewController::listOutlineViewSpaceKeyForSelection(KesListOutlineView *view)
{
    (void)view;
    return toggleEnabledForSelectedLayoutItem(nullptr);
}

bool KesPrefsActionsViewController::listOutlineViewReturnKeyForSelection(KesListOutlineView *view)
{
    (void)view;
    // Without a selected row renameItem() does nothing, and the key still counts as handled.
    renameItem(selectedLayoutItem());
    return true;
}

bool KesPrefsActionsViewController::listOutlineViewOpenKeyForSelection(KesListOutlineView *view)
{
    // The default action runs first, and the key counts as handled whatever it answers, a
    // separator's refusal included.
    return listOutlineViewPerformDefaultActionForItem(view, selectedLayoutItem()) || true;
}

bool KesPrefsActionsViewController::listOutlineViewPerformDefaultActionForItem(
    KesListOutlineView *view, const KesPrefsItemInfoPtr &item)
{
    (void)view;
    // A separator has no default action. For actions and folders it is renaming, which itself
    // ignores rows that do not allow it.
    if (!item || item->kind() == 3)
        return false;
    renameItem(item);
    return true;
}

bool KesPrefsActionsViewController::toggleEnabledForSelectedLayoutItem(const QKeyEvent *event)
{
    // Holding the key down toggles once.
    if (event && event->isAutoRepeat())
        return true;
    const KesPrefsItemInfoPtr item = selectedLayoutItem();
    // Only actions can be switched on and off. For other rows the key is reported as not handled.
    if (!item || item->kind() != 1)
        return false;
    setItemEnabled(item, !item->isEnabled());
    return true;
}

void KesPrefsActionsViewController::deleteSelectedLayoutItem(const QKeyEvent *event)
{
    if (event && event->isAutoRepeat())
        return;
    const KesPrefsItemInfoPtr item = selectedLayoutItem();
    if (!item || !item->isDeletable()) {
        QApplication::beep();
        return;
    }
    // Goes through the command and not straight to deleteItem(), so that a settings sheet showing
    // the row closes with it.
    deleteLayoutItemCommand(item);
}

// MARK: - Commands

void KesPrefsActionsViewController::showActionSettingsCommand(const KesPrefsItemInfoPtr &item)
{
    showActionSettingsSheetForItem(item, nullptr);
}

void KesPrefsActionsViewController::renameLayoutItemCommand(const KesPrefsItemInfoPtr &item)
{
    renameItem(item);
}

void KesPrefsActionsViewController::changeLayoutItemIconCommand(const KesPrefsItemInfoPtr &item)
{
    changeIconForItem(item);
}

void KesPrefsActionsViewController::resetLayoutItemIconCommand(const KesPrefsItemInfoPtr &item)
{
    // An empty specifier takes the row's own icon away, and the default one shows again.
    applyIconSpecifier(QString(), item);
}

void KesPrefsActionsViewController::duplicateLayoutItemCommand(const KesPrefsItemInfoPtr &item)
{
    if (duplicateItem(item))
        dismissActionSettingsSheetIfShowingItem(item);
}

void KesPrefsActionsViewController::deleteLayoutItemCommand(const KesPrefsItemInfoPtr &item)
{
    // The item still carries its identifier after its row has gone, so the sheet can be matched to
    // it.
    if (deleteItem(item))
        dismissActionSettingsSheetIfShowingItem(item);
}

void KesPrefsActionsViewController::setLayoutItemEnabledCommand(const KesPrefsItemInfoPtr &item)
{
    if (item && item->kind() == 1)
        setItemEnabled(item, !item->isEnabled());
}

void KesPrefsActionsViewController::setLayoutItemPresentationModeCommand(const KesPrefsItemInfoPtr &item,
                                                                         qint32 mode)
{
    setPresentationMode(mode, item);
}

void KesPrefsActionsViewController::setLayoutItemSeparatorStyleCommand(const KesPrefsItemInfoPtr &item,
                                                                       qint32 style)
{
    setSeparatorStyle(style, item);
}

void KesPrefsActionsViewController::setLayoutItemInsertionPointCommand(const KesPrefsItemInfoPtr &item,
                                                                       qint32 insertionPoint)
{
    if (!item)
        return;
    // The row's own point again takes it away.
    const qint32 value = item->insertionPoint() == insertionPoint ? 0 : insertionPoint;
    // The value 0 stands for no insertion point. A row with point 1 that is given 1 again
    // therefore ends with 0.
    KesErrorPtr error;
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::setInsertionPoint(value, item->layoutItemIdentifier()), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to set insertion point for layout item %@: %@"),
                   item->layoutItemIdentifier(), describeError(error));
        reloadActionsFromLayout();
        return;
    }
    // Goes through the comparison of snapshots and not the refresh of one row, because the row
    // that held the insertion point before changes as well.
    applyAnimatedUpdateToSnapshot(result->snapshot());
}

void KesPrefsActionsViewController::setLayoutItemColorCommand(const KesPrefsItemInfoPtr &item,
                                                              const QString &colorKey)
{
    setColorKey(colorKey, item);
}

void KesPrefsActionsViewController::showExtensionInfoCommand(const KesPrefsItemInfoPtr &item)
{
    showProviderInfoSheetForItem(item, nullptr);
}

void KesPrefsActionsViewController::newExtensionInstanceCommand(const KesPrefsItemInfoPtr &item)
{
    if (item && !item->providerIdentifier().isEmpty())
        createNewInstanceForProviderIdentifier(item->providerIdentifier());
}

void KesPrefsActionsViewController::viewExtensionSourceCommand(const KesPrefsItemInfoPtr &item)
{
    if (item && !item->providerIdentifier().isEmpty())
        revealSourceForProviderIdentifier(item->providerIdentifier());
}

void KesPrefsActionsViewController::viewExtensionWebPageCommand(const KesPrefsItemInfoPtr &item)
{
    if (item && !item->providerIdentifier().isEmpty())
        openHomePageForProviderIdentifier(item->providerIdentifier());
}

bool KesPrefsActionsViewController::canPerformCommand(Command command) const
{
    // Has no default branch, so that compilers can warn when a command is added and not listed
    // here. A value outside the enumeration falls through to false.
    switch (command) {
    case Command::ActionSettings:
    case Command::ExtensionInfo:
    case Command::ViewSource:
    case Command::ViewWebPage:
    case Command::Rename:
    case Command::ChangeIcon:
    case Command::NewInstance:
        return true;
    }
    return false;
}

// MARK: - Property edits

void KesPrefsActionsViewController::refreshAfterPropertyEdit(const KesLayoutEditResultPtr &result)
{
    // A property edit is expected to change one row. If it touched more, or a filter is on, the
    // whole list is rebuilt from the result.
    if (!refreshSingleAffectedActionFromLayoutEditResult(result))
        reloadActionsFromLayoutSnapshot(result->snapshot());
}

// The property edits share one pattern: build the edit from the row's identifier, send it through
// applyLayoutEdit() so that it can be undone, then refresh the row. This one also tells its caller
// whether the edit was taken.
bool KesPrefsActionsViewController::setItemEnabled(const KesPrefsItemInfoPtr &item, bool enabled)
{
    if (!item)
        return false;
    KesErrorPtr error;
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::setEnabled(enabled, item->layoutItemIdentifier()), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to set action layout item %@ enabled=%@: %@"),
                   item->layoutItemIdentifier(), QString::number(enabled ? 1 : 0), describeError(error));
        return false;
    }
    refreshAfterPropertyEdit(result);
    return true;
}

void KesPrefsActionsViewController::setPresentationMode(qint32 mode, const KesPrefsItemInfoPtr &item)
{
    if (!item)
        return;
    KesErrorPtr error;
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::setPresentationMode(mode, item->layoutItemIdentifier()), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to set presentation mode for action layout item %@: %@"),
                   item->layoutItemIdentifier(), describeError(error));
        // A refused edit may mean that the list no longer matches the store, so it is rebuilt from
        // there. The setters that follow do the same.
        reloadActionsFromLayout();
        return;
    }
    refreshAfterPropertyEdit(result);
}

void KesPrefsActionsViewController::setSeparatorStyle(qint32 style, const KesPrefsItemInfoPtr &item)
{
    if (!item)
        return;
    KesErrorPtr error;
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::setSeparatorStyle(style, item->layoutItemIdentifier()), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to set separator style for layout item %@: %@"),
                   item->layoutItemIdentifier(), describeError(error));
        reloadActionsFromLayout();
        return;
    }
    refreshAfterPropertyEdit(result);
}

void KesPrefsActionsViewController::setColorKey(const QString &colorKey, const KesPrefsItemInfoPtr &item)
{
    if (!item)
        return;
    KesErrorPtr error;
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::setColor(colorKey, item->layoutItemIdentifier()), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to set color for action layout item %@: %@"),
                   item->layoutItemIdentifier(), describeError(error));
        reloadActionsFromLayout();
        return;
    }
    refreshAfterPropertyEdit(result);
}

void KesPrefsActionsViewController::applyIconSpecifier(const QString &specifier,
                                                       const KesPrefsItemInfoPtr &item)
{
    if (!item)
        return;
    KesErrorPtr error;
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::setIcon(specifier, item->layoutItemIdentifier()), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to set icon for layout item %@: %@"), item->layoutItemIdentifier(),
                   describeError(error));
        reloadActionsFromLayout();
        return;
    }
    refreshAfterPropertyEdit(result);
}

// MARK: - Duplicate and delete

void KesPrefsActionsViewController::quietlyRevealCreatedLayoutItemFromResult(
    const KesLayoutEditResultPtr &result)
{
    // The counterpart of showPostCreateConfigurationForResult() that leaves the filter on. The
    // insertion is then refused and a reload shows the result, and the new row is selected only if
    // it matches the filter.
    if (!result || result->createdItemIdentifier().isEmpty())
        return;
    if (!applyInsertionFromLayoutEditResult(result))
        reloadActionsFromLayoutSnapshot(result->snapshot());
    expandParentChainForLayoutItemIdentifier(result->createdItemIdentifier());
    selectLayoutItemIfVisible(m_tree->itemWithLayoutItemIdentifier(result->createdItemIdentifier()));
}

bool KesPrefsActionsViewController::duplicateItem(const KesPrefsItemInfoPtr &item)
{
    if (!item || item->layoutItemIdentifier().isEmpty())
        return false;
    const QString identifier = item->layoutItemIdentifier();
    const auto snapshot = m_services.prefsLayoutSnapshot();
    const QString parent = snapshot->parentIdentifierForItemIdentifier(identifier);
    const QList<KesLayoutSnapshotItemPtr> siblings =
        parent.isEmpty()
            ? snapshot->rootItems()
            : (snapshot->itemWithIdentifier(parent) ? snapshot->itemWithIdentifier(parent)->children()
                                                    : QList<KesLayoutSnapshotItemPtr>());
    // Used if the item is not found among its siblings. Otherwise the copy goes right behind the
    // original: an item at index 2 gives 3.
    quint64 index = KesLayoutEdit::kEndIndex;
    for (qsizetype i = 0; i < siblings.size(); ++i)
        if (siblings[i]->identifier() == identifier)
            index = quint64(i + 1);
    KesErrorPtr error;
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::duplicateActionWithIdentifier(
                            identifier, parent.isEmpty() ? QString() : parent, index),
                        &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to duplicate action layout item %@: %@"), identifier,
                   describeError(error));
        return false;
    }
    quietlyRevealCreatedLayoutItemFromResult(result);
    return true;
}

bool KesPrefsActionsViewController::promoteHiddenUnavailableActionsOfFolder(const QString &identifier,
                                                                            KesLayoutEditResultPtr *last,
                                                                            KesErrorPtr *error)
{
    // Moves actions the list does not show out of a folder that is about to be deleted, so that
    // the user does not lose items unseen. They go to the folder's own parent, just before the
    // folder. True means that the folder can go, also when nothing had to be moved.
    const auto snapshot = m_services.prefsLayoutSnapshot();
    const KesLayoutSnapshotItemPtr folder = snapshot->itemWithIdentifier(identifier);
    if (!folder)
        return false;
    QStringList hidden;
    const std::function<void(const QList<KesLayoutSnapshotItemPtr> &)> collect =
        [&](const QList<KesLayoutSnapshotItemPtr> &children) {
            for (const KesLayoutSnapshotItemPtr &child : children) {
                // An action counts as hidden when it has no provider or when its template is not
                // available. The search covers all levels below the folder.
                if (child->kind() == 1 &&
                    (child->providerIdentifier().isEmpty() || !child->isTemplateAvailable()))
                    hidden.append(child->identifier());
                collect(child->children());
            }
        };
    collect(folder->children());
    if (hidden.isEmpty())
        return true;
    const QString parent = snapshot->parentIdentifierForItemIdentifier(identifier);
    const QList<KesLayoutSnapshotItemPtr> siblings =
        parent.isEmpty() ? snapshot->rootItems() : snapshot->itemWithIdentifier(parent)->children();
    // Stays at -1 if the folder is not among its siblings. There is no place to move to then, and
    // the deletion is called off.
    qsizetype folderIndex = -1;
    for (qsizetype i = 0; i < siblings.size(); ++i)
        if (siblings[i]->identifier() == identifier)
            folderIndex = i;
    if (folderIndex < 0)
        return false;
    // Counting up keeps the order. With the folder at index 3 and hidden X and Y, X goes to 3 and
    // pushes the folder to 4, Y goes to 4 and pushes it to 5. Each move is an edit of its own,
    // with its own undo step.
    for (qsizetype i = 0; i < hidden.size(); ++i) {
        KesLayoutEditResultPtr result = applyLayoutEdit(
            KesLayoutEdit::moveItemWithIdentifier(hidden[i], parent, quint64(folderIndex + i)), error);
        if (!result)
            return false;
        *last = result;
    }
    return true;
}

bool KesPrefsActionsViewController::deleteItem(const KesPrefsItemInfoPtr &item)
{
    if (!item || !item->isDeletable())
        return false;
    const QString identifier = item->layoutItemIdentifier();
    KesErrorPtr error;
    // Must come before the deletion, which takes the folder with everything still inside it.
    if (item->kind() == 2) {
        KesLayoutEditResultPtr last;
        if (!promoteHiddenUnavailableActionsOfFolder(identifier, &last, &error)) {
            XVLogError(
                QStringLiteral("Failed to preserve hidden unavailable action descendants while deleting "
                               "folder %@: %@"),
                identifier, describeError(error));
            // Some moves may have succeeded before one failed. The last result that worked brings
            // the list up to date with them, while the folder stays.
            if (last)
                reloadActionsFromLayoutSnapshot(last->snapshot());
            return false;
        }
    }
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::deleteItemWithIdentifier(identifier), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to delete action layout item %@: %@"), identifier,
                   describeError(error));
        return false;
    }
    if (!applyDeletionFromLayoutEditResult(result, identifier)) {
        XVLogError(QStringLiteral("Failed to apply targeted delete for action layout item %@."), identifier);
        reloadActionsFromLayoutSnapshot(result->snapshot());
        return false;
    }
    return true;
}

// MARK: - Filled by the sheets and the icon picker

KesPrefsActionSettingsSheetViewController *
KesPrefsActionsViewController::actionSettingsSheetViewController() const
{
    return m_actionSettingsSheet;
}

KesPrefsProviderInfoSheetViewController *
KesPrefsActionsViewController::providerInfoSheetViewController() const
{
    return m_providerInfoSheet;
}

KesPrefsExtensionsSheetViewController *KesPrefsActionsViewController::extensionsSheetViewController() const
{
    return m_extensionsSheet;
}

KesPrefsActionSettingsSheetViewController &KesPrefsActionsViewController::actionSettingsSheet()
{
    // Made at first use and kept for later presentations; the destructor deletes it. The sheet
    // works on the pane's undo stack, so its edits line up with those made in the list.
    if (!m_actionSettingsSheet) {
        m_actionSettingsSheet = new KesPrefsActionSettingsSheetViewController;
        m_actionSettingsSheet->setUndoStack(m_undoStack);
    }
    return *m_actionSettingsSheet;
}

KesPrefsProviderInfoSheetViewController &KesPrefsActionsViewController::providerInfoSheet()
{
    if (!m_providerInfoSheet) {
        m_providerInfoSheet = new KesPrefsProviderInfoSheetViewController;
        m_providerInfoSheet->setUndoStack(m_undoStack);
    }
    return *m_providerInfoSheet;
}

void KesPrefsActionsViewController::closeForNewPresentation(KesPrefsSheet &sheet)
{
    // A sheet reads its close block only after it has gone: closed by the next presentation's dismissal,
    // it would run that presentation's block. It closes here, and its own block runs.
    if (!sheet.isVisible())
        return;
    // Copied before it is cleared. The dismissal then finds no block to run, and the copy can
    // still be called.
    const KesPrefsSheet::CloseHandler previous = sheet.onCloseHandler();
    sheet.setOnCloseHandler(nullptr);
    sheet.dismissController();
    // Queued and not called directly, so that the earlier caller's code does not run in the middle
    // of setting up the new presentation.
    if (previous)
        XVDispatchMainAsync(previous);
}

void KesPrefsActionsViewController::presentSheet(KesPrefsSheet *sheet)
{
    // Sheets that are still up go first, so the new one is not stacked on them. The info sheet
    // opened from the extensions sheet must therefore not come this way.
    m_sheetHost.dismissAllPreferenceSheets();
    m_sheetHost.presentSheet(sheet, m_view ? m_view->window() : nullptr);
}

void KesPrefsActionsViewController::showActionSettingsSheetForItem(const KesPrefsItemInfoPtr &item,
                                                                   std::function<void()> onClose)
{
    const KesResolvedActionItemPtr resolved =
        item ? m_services.prefsResolvedActionItemWithLayoutItemIdentifier(item->layoutItemIdentifier())
             : nullptr;
    // An item that is missing or cannot be resolved opens no sheet. The close block still runs, so
    // that a caller waiting for the sheet to end goes on.
    if (!resolved) {
        if (onClose)
            onClose();
        return;
    }
    selectLayoutItemIfVisible(item);
    KesPrefsActionSettingsSheetViewController &sheet = actionSettingsSheet();
    // Has to come before the configuration, which replaces the sheet's close block; afterwards the
    // earlier block would be lost.
    closeForNewPresentation(sheet);
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    m_sheetConfiguration->configureActionSettingsSheet(
        sheet, item, resolved,
        [weak, item]() -> std::unique_ptr<QMenu> {
            // The header's menu is built at each call, with the row this presentation was opened
            // for.
            return weak.lock() ? KesLayoutItemCommandMenuBuilder::menuForItem(item, false, weak) : nullptr;
        },
        std::move(onClose));
    presentSheet(&sheet);
}

void KesPrefsActionsViewController::showActionSettingsSheetForLayoutItemIdentifier(
    const QString &layoutItemIdentifier, std::function<void()> onClose)
{
    if (const KesPrefsItemInfoPtr item = m_tree->itemWithLayoutItemIdentifier(layoutItemIdentifier)) {
        showActionSettingsSheetForItem(item, std::move(onClose));
        return;
    }
    // The store can hold an item the list does not show yet. A tree made from the current snapshot
    // supplies its row for this one presentation; nothing is selected in the list.
    const KesPrefsLayoutTree fresh(*m_services.prefsLayoutSnapshot(),
                                   std::weak_ptr<KesPrefsActionProviderSource>(weak_from_this()));
    const KesPrefsItemInfoPtr item = fresh.itemWithLayoutItemIdentifier(layoutItemIdentifier);
    const KesResolvedActionItemPtr resolved =
        item ? m_services.prefsResolvedActionItemWithLayoutItemIdentifier(layoutItemIdentifier) : nullptr;
    if (!resolved) {
        if (onClose)
            onClose();
        return;
    }
    KesPrefsActionSettingsSheetViewController &sheet = actionSettingsSheet();
    closeForNewPresentation(sheet);
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    m_sheetConfiguration->configureActionSettingsSheet(
        sheet, item, resolved,
        [weak, item]() -> std::unique_ptr<QMenu> {
            return weak.lock() ? KesLayoutItemCommandMenuBuilder::menuForItem(item, false, weak) : nullptr;
        },
        std::move(onClose));
    presentSheet(&sheet);
}

void KesPrefsActionsViewController::dismissActionSettingsSheetIfShowingItem(const KesPrefsItemInfoPtr &item)
{
    // A sheet that is hidden or shows another item is left alone.
    if (item && m_actionSettingsSheet && m_actionSettingsSheet->isVisible() &&
        m_actionSettingsSheet->configuredLayoutItemIdentifier() == item->layoutItemIdentifier())
        m_actionSettingsSheet->dismissController();
}

void KesPrefsActionsViewController::configureProviderInfoSheet(const QString &providerIdentifier,
                                                               const KesPrefsItemInfoPtr &selectedItem,
                                                               std::function<void()> onClose)
{
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    KesPrefsActionsSheetConfiguration::ProviderInfoSheetHandlers handlers;
    // The sheet keeps these handlers for as long as it is configured, so they hold the pane weakly
    // and do nothing once it is gone.
    handlers.reveal = [weak](const KesPrefsItemInfoPtr &row) {
        if (const auto controller = weak.lock())
            controller->revealActionInListForItem(row);
    };
    handlers.settings = [weak](const KesPrefsItemInfoPtr &row) {
        if (const auto controller = weak.lock())
            controller->showActionSettingsSheetForItem(row, nullptr);
    };
    handlers.newInstance = [weak](const KesPrefsProviderInfoPtr &info) {
        if (const auto controller = weak.lock(); controller && info)
            controller->createNewInstanceForProviderIdentifier(info->providerIdentifier());
    };
    m_sheetConfiguration->configureProviderInfoSheet(providerInfoSheet(), providerIdentifier, selectedItem,
                                                     handlers, std::move(onClose));
}

void KesPrefsActionsViewController::showProviderInfoSheetForItem(const KesPrefsItemInfoPtr &item,
                                                                 std::function<void()> onClose)
{
    if (!item || item->providerIdentifier().isEmpty()) {
        if (onClose)
            onClose();
        return;
    }
    KesPrefsProviderInfoSheetViewController &sheet = providerInfoSheet();
    closeForNewPresentation(sheet);
    configureProviderInfoSheet(item->providerIdentifier(), item, std::move(onClose));
    presentSheet(&sheet);
}

void KesPrefsActionsViewController::showProviderInfoSheetStackedOn(KesPrefsSheet *presenting,
                                                                   const QString &providerIdentifier)
{
    if (!presenting || providerIdentifier.isEmpty())
        return;
    // The info sheet may still be up from a row of the list. It is closed, and its own close block
    // runs, before it is filled for this provider.
    closeForNewPresentation(providerInfoSheet());
    configureProviderInfoSheet(providerIdentifier, nullptr, nullptr);
    // Presented by the host of the sheet below and not by the pane's presentSheet(), which would
    // dismiss that very sheet first.
    presenting->sheetHost().presentSheet(&providerInfoSheet(), presenting);
}

void KesPrefsActionsViewController::showExtensionsSheet()
{
    if (!m_extensionsSheet) {
        m_extensionsSheet = new KesPrefsExtensionsSheetViewController;
        m_extensionsSheet->setUndoStack(m_undoStack);
    }
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    // Turns a method of the pane that takes a provider identifier into a handler that locks the
    // pane before calling it. The three plain commands below are made this way.
    const auto route = [weak](void (KesPrefsActionsViewController::*operation)(const QString &)) {
        return [weak, operation](const QString &providerIdentifier) {
            if (const auto controller = weak.lock())
                (controller.get()->*operation)(providerIdentifier);
        };
    };
    KesPrefsActionsSheetConfiguration::ExtensionsSheetHandlers handlers;
    // The handler may run after the sheet was deleted. The pointer is null then, and
    // showProviderInfoSheetStackedOn() returns at once.
    QPointer<KesPrefsExtensionsSheetViewController> sheet = m_extensionsSheet;
    handlers.info = [weak, sheet](const QString &providerIdentifier) {
        if (const auto controller = weak.lock())
            controller->showProviderInfoSheetStackedOn(sheet, providerIdentifier);
    };
    handlers.newInstance = route(&KesPrefsActionsViewController::createNewInstanceForProviderIdentifier);
    handlers.viewSource = route(&KesPrefsActionsViewController::revealSourceForProviderIdentifier);
    handlers.viewWebPage = route(&KesPrefsActionsViewController::openHomePageForProviderIdentifier);
    closeForNewPresentation(*m_extensionsSheet);
    m_sheetConfiguration->configureExtensionsSheet(*m_extensionsSheet, handlers);
    presentSheet(m_extensionsSheet);
}

void KesPrefsActionsViewController::createNewInstanceForProviderIdentifier(const QString &providerIdentifier)
{
    if (providerIdentifier.isEmpty())
        return;
    KesPrefsItemInfoPtr parent;
    quint64 index = 0;
    // The place follows the selection in the list, as for actions added elsewhere in the pane.
    if (!actionCreationTarget(&parent, &index)) {
        XVLogError(QStringLiteral("Failed to resolve target for new action instance from template %@."),
                   providerIdentifier);
        return;
    }
    const QString parentIdentifier = parent ? parent->layoutItemIdentifier() : QString();
    // The first action of a provider is its canonical one; further ones get names of their own.
    const bool hasInstance =
        !m_sheetConfiguration->actionItemsForProviderIdentifier(providerIdentifier).isEmpty();
    const KesLayoutEditConstPtr edit =
        hasInstance
            ? KesLayoutEdit::createActionInstanceWithProviderIdentifier(providerIdentifier, parentIdentifier,
                                                                        index)
            : KesLayoutEdit::createActionWithProviderIdentifier(providerIdentifier, parentIdentifier, index);
    KesErrorPtr error;
    const KesLayoutEditResultPtr result = applyLayoutEdit(edit, &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to create action instance for template %@: %@"), providerIdentifier,
                   describeError(error));
        return;
    }
    // Only after success, so that a refused edit leaves the user in the sheet the command came
    // from. The new row is then revealed in the list.
    m_sheetHost.dismissAllPreferenceSheets();
    quietlyRevealCreatedLayoutItemFromResult(result);
}

void KesPrefsActionsViewController::revealSourceForProviderIdentifier(const QString &providerIdentifier)
{
    // Null for a provider that is not an extension or is not known; there is no source to show
    // then and nothing happens.
    const auto extension = std::dynamic_pointer_cast<const KesExtension>(
        m_services.prefsActionProviderWithIdentifier(providerIdentifier));
    if (extension)
        KesSourceViewerWindowController::showSourceForExtension(extension);
}

void KesPrefsActionsViewController::openHomePageForProviderIdentifier(const QString &providerIdentifier)
{
    if (const std::optional<QUrl> url =
            m_sheetConfiguration->homePageForProviderIdentifier(providerIdentifier))
        KesBrowserHelper::openUrl(*url);
}

void KesPrefsActionsViewController::renameItem(const KesPrefsItemInfoPtr &item)
{
    if (!item || !item->presentationCommandsEnabled())
        return;
    // The sheet's header menu renames at the sheet's title, even when the list shows the row.
    if (KesPrefsActionSettingsSheetViewController *sheet = sheetShowingItem(item)) {
        QWidget *title =
            sheet->headerTitleLabel() ? static_cast<QWidget *>(sheet->headerTitleLabel()) : sheet;
        openNamePopover(item, title, title->rect());
        return;
    }
    // Chooses where to edit the name: at the title of a sheet that shows the item, else in the row
    // itself, else in a popover. The row counts as available when its folders are open and the
    // list is visible.
    if (shownIndexForItem(item).isValid()) {
        const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
        // The identifier is captured and not the row, since a reload before the block runs would
        // replace the row object.
        const QString identifier = item->layoutItemIdentifier();
        performAfterCurrentClick([weak, identifier] {
            const auto controller = weak.lock();
            if (!controller)
                return;
            if (const KesPrefsItemInfoPtr row = controller->itemWithLayoutItemIdentifier(identifier))
                controller->beginInlineRenameForItem(row);
        });
        return;
    }
    QWidget *anchor = m_view;
    // The row is not on view, so the popover points at a strip along the pane's left edge, 24 wide
    // or as wide as a narrower pane.
    openNamePopover(item, anchor, QRect(0, 0, std::min(24, anchor->width()), anchor->height()));
}

void KesPrefsActionsViewController::changeIconForItem(const KesPrefsItemInfoPtr &item)
{
    if (!item || !item->presentationCommandsEnabled())
        return;
    QWidget *anchor = m_view;
    QRect rect = m_view->rect();
    if (KesPrefsActionSettingsSheetViewController *sheet = sheetShowingItem(item)) {
        // A header without an icon of its own points at its title.
        anchor = sheet->headerIconView()     ? static_cast<QWidget *>(sheet->headerIconView())
                 : sheet->headerTitleLabel() ? static_cast<QWidget *>(sheet->headerTitleLabel())
                                             : sheet;
        rect = anchor->rect();
    } else if (const QModelIndex index = shownIndexForItem(item); index.isValid()) {
        // Scrolled first, because the rectangle read next depends on the scroll offset.
        m_outline->scrollTo(index);
        const QRect row = m_outline->visualRect(index);
        anchor = m_outline->viewport();
        // A square of the icon's size at the left of the row, centred on its height and lowered by
        // one. With the row's centre at 50 and an icon size of 16, the top is 50 - 8 + 1 = 43.
        rect = QRect(row.left(), row.center().y() - KesPrefsMetrics::iconSize / 2 + 1,
                     KesPrefsMetrics::iconSize, KesPrefsMetrics::iconSize);
    }
    // At most one popover is up: a rename or an earlier picker closes before the new one opens.
    closePopovers();
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    const QString identifier = item->layoutItemIdentifier();
    auto *picker = new KesIconPickerViewController(
        item->iconSpecifierOverride(), fallbackIconForItem(item),
        [weak, identifier](const QString &specifier) {
            const auto controller = weak.lock();
            if (!controller)
                return;
            // Closes before the icon is applied, since that refreshes the list and may rebuild the
            // row the popover points at.
            if (controller->m_iconPopover)
                controller->m_iconPopover->close();
            controller->applyIconSpecifierToLayoutItemIdentifier(specifier, identifier);
        },
        [weak] {
            if (const auto controller = weak.lock(); controller && controller->m_iconPopover)
                controller->m_iconPopover->close();
        });
    m_iconPopover = new KesPrefsPopover(KesPrefsPopover::Style::Tool, picker, anchor);
    m_iconPopover->setObjectName(QStringLiteral("KesIconPopover"));
    m_iconPopover->showRelativeToRect(rect);
}

// MARK: - Moves

bool KesPrefsActionsViewController::moveItem(const KesPrefsItemInfoPtr &item,
                                             const KesPrefsItemInfoPtr &parent, quint64 layoutChildIndex)
{
    if (!item || item->layoutItemIdentifier().isEmpty())
        return false;
    const QString identifier = item->layoutItemIdentifier();
    const QString parentIdentifier = parent ? parent->layoutItemIdentifier() : QString();
    const auto snapshot = m_services.prefsLayoutSnapshot();
    // The present place is read from the store, which the edit will be applied to, and not from
    // the shown tree.
    const QString currentParent = snapshot->parentIdentifierForItemIdentifier(identifier);
    const QList<KesLayoutSnapshotItemPtr> siblings =
        currentParent.isEmpty() ? snapshot->rootItems()
                                : (snapshot->itemWithIdentifier(currentParent)
                                       ? snapshot->itemWithIdentifier(currentParent)->children()
                                       : QList<KesLayoutSnapshotItemPtr>());
    // Moving an item to the place it has, say from 2 to 2 under the same parent, makes no edit and
    // no undo step. It still answers true, so a paste counts as done and does not beep.
    for (qsizetype i = 0; i < siblings.size(); ++i)
        if (siblings[i]->identifier() == identifier && quint64(i) == layoutChildIndex &&
            currentParent == parentIdentifier)
            return true; // where it is already: nothing to undo
    KesErrorPtr error;
    const KesLayoutEditResultPtr result = applyLayoutEdit(
        KesLayoutEdit::moveItemWithIdentifier(identifier, parentIdentifier, layoutChildIndex), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to move action layout item %@: %@"), identifier,
                   describeError(error));
        return false;
    }
    // The target folder is opened and remembered before the move is shown, so that the row does
    // not vanish into a closed folder. The signals are muted because the set is updated here by
    // hand.
    if (parent && !parentIdentifier.isEmpty()) {
        m_expandedFolders.insert(parentIdentifier);
        const bool suppressed = std::exchange(m_suppressExpansionStateUpdates, true);
        const QModelIndex index = m_model->indexForIdentifier(parentIdentifier);
        if (index.isValid() && !m_outline->isExpanded(index))
            m_outline->expand(index);
        m_suppressExpansionStateUpdates = suppressed;
    }
    if (!applyMoveFromLayoutEditResult(result, identifier)) {
        XVLogError(QStringLiteral("Failed to apply targeted move for action layout item %@."), identifier);
        reloadActionsFromLayoutSnapshot(result->snapshot());
        return false;
    }
    return true;
}

// MARK: - The pane's clipboard

KesLayoutPlacementResolver KesPrefsActionsViewController::placementResolver() const
{
    // An empty geometry serves the paste commands, which have no pointer position to go by.
    return placementResolver(KesLayoutPlacementResolver::Geometry());
}

KesLayoutPlacementResolver
KesPrefsActionsViewController::placementResolver(KesLayoutPlacementResolver::Geometry geometry) const
{
    // As in creationSeams(), the closures hold the raw tree, so a resolver is made for one
    // question and not kept. The store's snapshot, in contrast, is captured as a shared pointer
    // and stays alive with the closure.
    const KesPrefsLayoutTree *tree = m_tree.get();
    KesLayoutPlacementResolver::Seams seams;
    seams.visibleChildren = [tree](const KesPrefsItemInfoPtr &parent) {
        return parent ? tree->childrenForItem(parent) : tree->rootItems();
    };
    seams.parentOf = [tree](const KesPrefsItemInfoPtr &item) -> KesPrefsItemInfoPtr {
        return item ? tree->parentItemForParentIdentifier(
                          tree->parentIdentifierForItemIdentifier(item->layoutItemIdentifier()))
                    : nullptr;
    };
    // The store's children, not the shown snapshot's: the edit is applied to the store.
    seams.snapshotChildIdentifiers =
        [snapshot = m_services.prefsLayoutSnapshot()](const KesPrefsItemInfoPtr &parent) {
            QStringList identifiers;
            if (!snapshot)
                return identifiers;
            QList<KesLayoutSnapshotItemPtr> children;
            if (!parent)
                children = snapshot->rootItems();
            else if (const KesLayoutSnapshotItemPtr item =
                         snapshot->itemWithIdentifier(parent->layoutItemIdentifier()))
                children = item->children();
            for (const KesLayoutSnapshotItemPtr &child : children)
                identifiers.append(child->identifier());
            return identifiers;
        };
    seams.isExpanded = [this](const KesPrefsItemInfoPtr &folder) {
        const QModelIndex index =
            folder ? m_model->indexForIdentifier(folder->layoutItemIdentifier()) : QModelIndex();
        return index.isValid() && m_outline->isExpanded(index);
    };
    return KesLayoutPlacementResolver(std::move(seams), std::move(geometry));
}

bool KesPrefsActionsViewController::canCopyOrCutSelectedLayoutItem() const
{
    const KesPrefsItemInfoPtr item = selectedLayoutItem();
    return !isFiltering() && item && item->isDraggable();
}

void KesPrefsActionsViewController::stashSelectedLayoutItemWithMode(KesPrefsActionsClipboard::Mode mode)
{
    if (!canCopyOrCutSelectedLayoutItem()) {
        QApplication::beep();
        return;
    }
    // Only the identifier and the mode are remembered. A cut leaves the row in the layout until a
    // paste moves it.
    m_clipboard.stash(selectedLayoutItem()->layoutItemIdentifier(), mode);
}

void KesPrefsActionsViewController::copySelectedLayoutItem()
{
    stashSelectedLayoutItemWithMode(KesPrefsActionsClipboard::Mode::Copy);
}

void KesPrefsActionsViewController::cutSelectedLayoutItem()
{
    stashSelectedLayoutItemWithMode(KesPrefsActionsClipboard::Mode::Cut);
}

KesPrefsItemInfoPtr KesPrefsActionsViewController::stashedClipboardItem()
{
    if (m_clipboard.isEmpty())
        return nullptr;
    // Looked up afresh at each use. If the row has been deleted since, the clipboard is emptied,
    // so paste commands turn themselves off.
    const KesPrefsItemInfoPtr item = m_tree->itemWithLayoutItemIdentifier(m_clipboard.layoutItemIdentifier());
    if (!item)
        m_clipboard.clear();
    return item;
}

std::pair<KesPrefsItemInfoPtr, qsizetype> KesPrefsActionsViewController::selectedPasteTarget() const
{
    // Answers a parent and an index among the shown rows, not yet in the layout. Without a
    // selection that is the end of the root level; for an open folder it is the first place
    // inside; for any other row it is the place right behind it, so a row at index 1 gives 2.
    const KesPrefsItemInfoPtr selected = selectedLayoutItem();
    if (!selected)
        return {nullptr, m_tree->rootItems().size()};
    if (selected->kind() == 2) {
        const QModelIndex index = m_model->indexForIdentifier(selected->layoutItemIdentifier());
        if (index.isValid() && m_outline->isExpanded(index))
            return {selected, 0};
    }
    const KesPrefsItemInfoPtr parent = m_tree->parentItemForParentIdentifier(
        m_tree->parentIdentifierForItemIdentifier(selected->layoutItemIdentifier()));
    const QList<KesPrefsItemInfoPtr> siblings =
        parent ? m_tree->childrenForItem(parent) : m_tree->rootItems();
    const qsizetype at = siblings.indexOf(selected);
    return {parent, at < 0 ? siblings.size() : at + 1};
}

qsizetype KesPrefsActionsViewController::moveTargetChildIndexForStashedItem(const KesPrefsItemInfoPtr &item,
                                                                            KesPrefsItemInfoPtr *parent) const
{
    if (!item || !item->isDraggable())
        return -1;
    const auto [target, visibleIndex] = selectedPasteTarget();
    const KesLayoutPlacementResolver resolver = placementResolver();
    // A folder must not go into itself or a folder inside it, and its own levels of sub-folders
    // have to fit below the target. Neither concerns actions and separators.
    if (item->kind() == 2 &&
        (resolver.isItemWithinFolder(target, item) ||
         !resolver.folderSubtreeDepthFitsInParentItem(resolver.folderSubtreeDepthForItem(item), target)))
        return -1;
    // Turns the visible place into the layout's index for a move. A negative one means no place,
    // and *parent is then left untouched.
    const qsizetype index = resolver.layoutChildIndexForMovingItem(item, target, visibleIndex);
    if (index >= 0 && parent)
        *parent = target;
    return index;
}

bool KesPrefsActionsViewController::canPasteClipboardItem()
{
    const KesPrefsItemInfoPtr item = isFiltering() ? nullptr : stashedClipboardItem();
    if (!item)
        return false;
    // A cut is judged by whether the move has a place to go, which changes with the selection. A
    // copy depends on the kind of item alone.
    if (m_clipboard.mode() == KesPrefsActionsClipboard::Mode::Cut)
        return moveTargetChildIndexForStashedItem(item, nullptr) >= 0;
    // Folders are never copied whole.
    return (item->kind() == 1 && item->duplicationCommandsEnabled()) || item->kind() == 3;
}

bool KesPrefsActionsViewController::canMoveClipboardItemHere()
{
    const KesPrefsItemInfoPtr item = isFiltering() ? nullptr : stashedClipboardItem();
    return item && moveTargetChildIndexForStashedItem(item, nullptr) >= 0;
}

void KesPrefsActionsViewController::pasteClipboardItem(const QKeyEvent *event)
{
    if (event && event->isAutoRepeat())
        return;
    const KesPrefsItemInfoPtr item = stashedClipboardItem();
    if (!item || isFiltering()) {
        QApplication::beep();
        return;
    }
    // The clipboard is emptied once the move has worked. After a failure the item stays cut, and
    // the user can try another place.
    if (m_clipboard.mode() == KesPrefsActionsClipboard::Mode::Cut) {
        if (moveStashedItem(item))
            m_clipboard.clear();
        else
            QApplication::beep();
        return;
    }
    // A copy stays remembered: the next paste makes another.
    const bool duplicable = (item->kind() == 1 && item->duplicationCommandsEnabled()) || item->kind() == 3;
    // The same test as in canPasteClipboardItem(); the two must agree, or an enabled command would
    // end in a beep.
    if (!duplicable || !duplicateStashedItem(item))
        QApplication::beep();
}

void KesPrefsActionsViewController::moveClipboardItemHere()
{
    const KesPrefsItemInfoPtr item = stashedClipboardItem();
    if (!item || isFiltering() || !moveStashedItem(item)) {
        QApplication::beep();
        return;
    }
    // An item that was copied stays on the clipboard after it has been moved here; one that was
    // cut is used up.
    if (m_clipboard.mode() == KesPrefsActionsClipboard::Mode::Cut)
        m_clipboard.clear();
}

bool KesPrefsActionsViewController::duplicateStashedItem(const KesPrefsItemInfoPtr &item)
{
    const auto [parent, visibleIndex] = selectedPasteTarget();
    // The target counts shown rows and the edit needs the store's index, which can be higher when
    // children are hidden. A negative one means that the place is gone.
    const qsizetype index = layoutChildIndexForInsertion(parent, visibleIndex);
    if (index < 0)
        return false;
    const QString parentIdentifier = parent ? parent->layoutItemIdentifier() : QString();
    // A pasted separator keeps the style, not the insertion point: there is one insertion point.
    const KesLayoutEditConstPtr edit =
        item->kind() == 3 ? KesLayoutEdit::createSeparatorWithStyle(item->separatorStyle(), parentIdentifier,
                                                                    quint64(index))
                          : KesLayoutEdit::duplicateActionWithIdentifier(item->layoutItemIdentifier(),
                                                                         parentIdentifier, quint64(index));
    KesErrorPtr error;
    const KesLayoutEditResultPtr result = applyLayoutEdit(edit, &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to paste-duplicate layout item %@: %@"),
                   item->layoutItemIdentifier(), describeError(error));
        return false;
    }
    quietlyRevealCreatedLayoutItemFromResult(result);
    return true;
}

bool KesPrefsActionsViewController::moveStashedItem(const KesPrefsItemInfoPtr &item)
{
    KesPrefsItemInfoPtr parent;
    const qsizetype index = moveTargetChildIndexForStashedItem(item, &parent);
    if (index < 0 || !moveItem(item, parent, quint64(index)))
        return false;
    // The move may have rebuilt the rows, so the item is found again by its identifier before it
    // is selected.
    const QString identifier = item->layoutItemIdentifier();
    expandParentChainForLayoutItemIdentifier(identifier);
    selectLayoutItemIfVisible(m_tree->itemWithLayoutItemIdentifier(identifier));
    return true;
}

// MARK: - Drag and drop

const QString KesPrefsActionsViewController::kActionReorderMimeType =
    QStringLiteral("application/x-kestrix-action-reorder");

std::unique_ptr<QMimeData>
KesPrefsActionsViewController::pasteboardWriterForItem(const KesPrefsItemInfoPtr &item) const
{
    // Null means that the row cannot be dragged. With a filter on this holds for all rows, because
    // a drop between two shown rows would not tell the place among the hidden ones.
    if (isFiltering() || !item || !item->isDraggable() || item->layoutItemIdentifier().isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(kActionReorderMimeType, item->layoutItemIdentifier().toUtf8());
    return data;
}

KesPrefsItemInfoPtr KesPrefsActionsViewController::draggedItemFromMimeData(const QMimeData *data) const
{
    if (!data || !data->hasFormat(kActionReorderMimeType))
        return nullptr;
    // The payload is the row's identifier in UTF-8, as pasteboardWriterForItem() wrote it. An
    // identifier the tree does not know gives null.
    const QString identifier = QString::fromUtf8(data->data(kActionReorderMimeType));
    return identifier.isEmpty() ? nullptr : m_tree->itemWithLayoutItemIdentifier(identifier);
}

void KesPrefsActionsViewController::setDropTargetFolderItem(const KesPrefsItemInfoPtr &folder)
{
    const QString identifier = folder ? folder->layoutItemIdentifier() : QString();
    // Called again with every move of the drag that is accepted, so the same folder must not cause
    // a repaint. Null stands for the root level, which has no row to highlight.
    if (identifier == m_dropTargetFolderLayoutItemIdentifier)
        return;
    const QString previous = std::exchange(m_dropTargetFolderLayoutItemIdentifier, identifier);
    // Only the two rows change; the outline paints the highlight from the stored identifier.
    for (const QString &row : {previous, identifier})
        if (const QModelIndex index = row.isEmpty() ? QModelIndex() : m_model->indexForIdentifier(row);
            index.isValid()) {
            // The highlight spans the whole row, its indentation too.
            const QRect rect = m_outline->visualRect(index);
            m_outline->viewport()->update(
                QRect(0, rect.top(), m_outline->viewport()->width(), rect.height()));
        }
}

void KesPrefsActionsViewController::clearDragReorderTarget()
{
    setDropTargetFolderItem(nullptr);
    // The outline is told only if there was a target, so repeated calls cost nothing.
    if (m_cachedDragReorderTarget) {
        m_cachedDragReorderTarget.reset();
        if (m_outline)
            m_outline->placementTargetChanged();
    }
}

bool KesPrefsActionsViewController::validateDrop(const QMimeData *data, const QPointF &point,
                                                 const KesPrefsItemInfoPtr &proposedItem,
                                                 qsizetype proposedChildIndex,
                                                 KesLayoutPlacementResolver::Geometry geometry)
{
    const std::optional<KesLayoutPlacementResolver::Target> target =
        isFiltering()
            ? std::nullopt
            : placementResolver(std::move(geometry))
                  .resolveDrop(draggedItemFromMimeData(data), point, proposedItem, proposedChildIndex);
    // A refused place also takes away the mark of the last accepted one, so that nothing is
    // highlighted where a drop would do nothing.
    if (!target) {
        clearDragReorderTarget();
        return false;
    }
    // Folder highlight and cached target are set together; clearDragReorderTarget() takes both
    // back.
    setDropTargetFolderItem(target->parent);
    m_cachedDragReorderTarget = target;
    m_outline->placementTargetChanged();
    return true;
}

bool KesPrefsActionsViewController::acceptDrop(const QMimeData *data, const QPointF &point,
                                               const KesPrefsItemInfoPtr &proposedItem,
                                               qsizetype proposedChildIndex,
                                               KesLayoutPlacementResolver::Geometry geometry)
{
    const KesPrefsItemInfoPtr item = draggedItemFromMimeData(data);
    // Resolved again from the drop's own position and not taken from the cache, so the item goes
    // where it was let go even if that differs from the last hover.
    const std::optional<KesLayoutPlacementResolver::Target> target =
        isFiltering() ? std::nullopt
                      : placementResolver(std::move(geometry))
                            .resolveDrop(item, point, proposedItem, proposedChildIndex);
    // Cleared before the move, which can rebuild the rows the marks refer to. The resolved target
    // is a local copy and survives.
    clearDragReorderTarget();
    return target && moveItem(item, target->parent, quint64(target->layoutChildIndex));
}

void KesPrefsActionsViewController::draggingSessionEnded()
{
    // Covers a drag that ends without a drop as well, where acceptDrop() is not called to clear
    // the marks.
    clearDragReorderTarget();
}

// MARK: - Rename, icon and flash

KesPrefsPopover *KesPrefsActionsViewController::renamePopover() const
{
    return m_renamePopover;
}

KesPrefsPopover *KesPrefsActionsViewController::iconPopover() const
{
    return m_iconPopover;
}

QLineEdit *KesPrefsActionsViewController::inlineRenameField() const
{
    return m_inlineRenameField;
}

KesPrefsActionSettingsSheetViewController *
KesPrefsActionsViewController::sheetShowingItem(const KesPrefsItemInfoPtr &item) const
{
    // The sheet is window-modal: while it shows the row, only its header menu reaches the row's commands.
    if (!item || !m_actionSettingsSheet || !m_actionSettingsSheet->isVisible() ||
        m_actionSettingsSheet->configuredLayoutItemIdentifier() != item->layoutItemIdentifier())
        return nullptr;
    return m_actionSettingsSheet;
}

QModelIndex KesPrefsActionsViewController::shownIndexForItem(const KesPrefsItemInfoPtr &item) const
{
    if (!item || !m_outline || !m_outline->isVisible())
        return QModelIndex();
    const QModelIndex index = m_model->indexForIdentifier(item->layoutItemIdentifier());
    // One closed folder above the row is enough to answer no index. Scrolling does not matter: a
    // row scrolled out of the viewport still counts as shown.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        if (!m_outline->isExpanded(parent))
            return QModelIndex();
    return index;
}

void KesPrefsActionsViewController::performAfterCurrentClick(std::function<void()> block)
{
    // Goes twice through the main queue. What the current click has queued runs before the first
    // turn, and what that work queues in turn runs before the second, so the block finds menus and
    // focus settled.
    XVDispatchMainAsync([block = std::move(block)]() mutable { XVDispatchMainAsync(std::move(block)); });
}

void KesPrefsActionsViewController::closePopovers()
{
    if (m_iconPopover)
        m_iconPopover->close();
    if (m_renamePopover)
        m_renamePopover->close();
}

void KesPrefsActionsViewController::openNamePopover(const KesPrefsItemInfoPtr &item, QWidget *anchorView,
                                                    const QRect &rect)
{
    closePopovers();
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    const QString identifier = item->layoutItemIdentifier();
    auto *editor = new KesLayoutItemEditorPopoverViewController(
        item->nameOverride(), item->providerName(),
        [weak, identifier](const std::optional<QString> &name) {
            const auto controller = weak.lock();
            if (!controller)
                return;
            // Closed before the name is applied, as with the icon picker, because the refresh may
            // rebuild rows. The edit then goes by identifier.
            if (controller->m_renamePopover)
                controller->m_renamePopover->close();
            controller->applyName(name, identifier);
        },
        [weak] {
            if (const auto controller = weak.lock(); controller && controller->m_renamePopover)
                controller->m_renamePopover->close();
        });
    m_renamePopover = new KesPrefsPopover(KesPrefsPopover::Style::Popup, editor, anchorView);
    m_renamePopover->setObjectName(QStringLiteral("KesRenamePopover"));
    m_renamePopover->showRelativeToRect(rect);
}

void KesPrefsActionsViewController::beginInlineRenameForItem(const KesPrefsItemInfoPtr &item)
{
    if (!item || !item->presentationCommandsEnabled() || item->layoutItemIdentifier().isEmpty())
        return;
    // A rename still going on in another row ends without being applied; there is one field at a
    // time.
    finishInlineRenameApplying(false);
    const QModelIndex index = shownIndexForItem(item);
    if (!index.isValid())
        return;
    selectLayoutItemIfVisible(item);
    closePopovers();
    m_outline->scrollTo(index);

    auto *field = new KesPrefsInlineRenameField(m_outline->viewport());
    field->setFont(m_outline->font());
    // The placeholder shows what the row will be called if the field is left empty. The text
    // starts with the row's own name, or with the shown one if it has none.
    field->setPlaceholderText(!item->providerName().isEmpty() ? item->providerName() : item->displayName());
    field->setText(!item->nameOverride().isEmpty() ? item->nameOverride() : item->displayName());
    field->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Name")));
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    field->setFinishHandler([weak](bool applying) {
        if (const auto controller = weak.lock())
            controller->finishInlineRenameApplying(applying);
    });
    field->setFocusOutHandler([weak](Qt::FocusReason reason) {
        if (const auto controller = weak.lock())
            controller->inlineRenameFieldLostFocus(reason);
    });
    // The state is set before the field is placed, because placeInlineRenameField() reads both the
    // field and the identifier. The settling flag has to be on before the field asks for the focus
    // further down.
    m_inlineRenameField = field;
    m_inlineRenameLayoutItemIdentifier = item->layoutItemIdentifier();
    m_inlineRenameFinishing = false;
    m_inlineRenameSettlingFocus = true;
    placeInlineRenameField();
    // Rows move under the field when the list changes while it edits.
    const auto place = [weak] {
        if (const auto controller = weak.lock())
            controller->placeInlineRenameField();
    };
    // The field is the context of these connections, so they end with it. They are queued to run
    // after the list has finished the change, when the row's rectangle is right again.
    connect(m_model, &QAbstractItemModel::layoutChanged, field, place, Qt::QueuedConnection);
    connect(m_model, &QAbstractItemModel::modelReset, field, place, Qt::QueuedConnection);
    connect(m_model, &QAbstractItemModel::rowsInserted, field, place, Qt::QueuedConnection);
    connect(m_model, &QAbstractItemModel::rowsRemoved, field, place, Qt::QueuedConnection);
    connect(m_model, &QAbstractItemModel::rowsMoved, field, place, Qt::QueuedConnection);
    connect(m_outline, &QTreeView::expanded, field, place, Qt::QueuedConnection);
    connect(m_outline, &QTreeView::collapsed, field, place, Qt::QueuedConnection);
    field->show();
    field->raise();
    field->setFocus(Qt::OtherFocusReason);
    // In a window that is not active the field takes the focus when the window does.
    if (field->window()->isActiveWindow() && !field->hasFocus()) {
        // The window is active and the field still did not get the focus, so the user could not
        // type in it. It is taken away and the name stays.
        finishInlineRenameApplying(false);
        return;
    }
    field->selectAll();
    // The timer is dropped if the field is deleted first. The comparison keeps the timer of an
    // earlier field from ending the settling time of a newer one.
    QTimer::singleShot(kInlineRenameSettlingMs, field, [weak, field] {
        if (const auto controller = weak.lock(); controller && controller->m_inlineRenameField == field)
            controller->m_inlineRenameSettlingFocus = false;
    });
}

void KesPrefsActionsViewController::placeInlineRenameField()
{
    if (!m_inlineRenameField || m_inlineRenameFinishing)
        return;
    // Goes through the tree and the model at each call, since the row may have moved, been
    // replaced or been hidden since the last one.
    const QModelIndex index =
        shownIndexForItem(m_tree->itemWithLayoutItemIdentifier(m_inlineRenameLayoutItemIdentifier));
    if (!index.isValid()) {
        // The row went away or out of sight under the field.
        finishInlineRenameApplying(false);
        return;
    }
    const QRect row = m_outline->visualRect(index);
    const QRect name = m_outline->nameTextVisibleRect(index);
    KesListCellDelegate *cells = m_outline->cellDelegate();
    const KesListCellPresentation cell = cells->presentationForIndex(index, m_outline, false);
    // The field ends before the leftmost button in the row. If the row ends at 400 and a button
    // starts at 370, the limit goes from 398 to 366. With the name starting at 50, the field
    // begins at 47 and is 366 - 50 + 4 = 320 wide.
    int right = row.right() - 2;
    for (const bool menu : {false, true})
        if (const QRect button = cells->buttonRect(row, cell, menu); button.isValid())
            right = std::min(right, button.left() - 4);
    // No higher than the row, and centred on the name. The width never falls below 40, even if a
    // button leaves less room.
    const int height = std::min(row.height(), m_inlineRenameField->sizeHint().height());
    m_inlineRenameField->setGeometry(QRect(name.left() - 3, name.center().y() - height / 2,
                                           std::max(40, right - name.left() + 4), height));
}

void KesPrefsActionsViewController::inlineRenameFieldLostFocus(Qt::FocusReason reason)
{
    (void)reason;
    KesPrefsInlineRenameField *field = m_inlineRenameField;
    if (!field || m_inlineRenameFinishing)
        return;
    // A menu or another window took the focus: the name keeps editing and gets it back with the window.
    QWidget *now = QApplication::focusWidget();
    if (!now || now->window() != field->window())
        return;
    if (m_inlineRenameSettlingFocus) {
        // The focus a closing menu hands back to the list comes after the field took it.
        QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        return;
    }
    // The focus went to another widget of the same window after the settling time: the user is
    // done, and the name is applied as typed.
    finishInlineRenameApplying(true);
}

void KesPrefsActionsViewController::finishInlineRenameApplying(bool applying)
{
    KesPrefsInlineRenameField *field = m_inlineRenameField;
    if (!field || m_inlineRenameFinishing)
        return;
    // Hiding the field and moving the focus below can lead back into this method. The flag turns
    // such calls away, as it does those of placeInlineRenameField().
    m_inlineRenameFinishing = true;
    const QString identifier = m_inlineRenameLayoutItemIdentifier;
    const KesPrefsItemInfoPtr row = m_tree->itemWithLayoutItemIdentifier(identifier);
    // Worked out while the field's text and the row are still at hand. A row that has gone counts
    // as having empty names.
    const KesLayoutItemEditorPopoverViewController::InlineRenameChange change =
        KesLayoutItemEditorPopoverViewController::inlineRenameChange(applying, identifier, field->text(),
                                                                     row ? row->nameOverride() : QString(),
                                                                     row ? row->displayName() : QString());
    // Asked before hide(), which takes the focus away from the field. The list gets the focus only
    // if the field had it, so it is not pulled from elsewhere.
    const bool hadFocus = field->hasFocus();
    field->setFinishHandler(nullptr);
    field->setFocusOutHandler(nullptr);
    field->hide();
    // Deleted later and not at once, since the call can come from one of the field's own event
    // handlers.
    field->deleteLater();
    if (hadFocus)
        m_outline->setFocus(Qt::OtherFocusReason);
    m_inlineRenameField = nullptr;
    m_inlineRenameLayoutItemIdentifier.clear();
    m_inlineRenameFinishing = false;
    m_inlineRenameSettlingFocus = false;
    // Comes last, with all rename state reset: applying the name can rebuild the list, and queued
    // placements then find no field.
    if (change.apply) {
        applyName(change.name, identifier);
        return;
    }
    // Nothing changed, so no refresh follows; the row the field covered is repainted by hand.
    if (const QModelIndex index = m_model->indexForIdentifier(identifier); index.isValid())
        m_outline->update(index);
}

void KesPrefsActionsViewController::applyName(const std::optional<QString> &name,
                                              const QString &layoutItemIdentifier)
{
    // No value is sent as an empty name, which stands for taking the row's own name away.
    KesErrorPtr error;
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::setName(name.value_or(QString()), layoutItemIdentifier), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to rename action layout item %@: %@"), layoutItemIdentifier,
                   describeError(error));
        reloadActionsFromLayout();
        return;
    }
    refreshAfterPropertyEdit(result);
}

// Does the same as applyIconSpecifier() but goes by identifier, because the picker can stay open
// longer than the row object it was opened for.
void KesPrefsActionsViewController::applyIconSpecifierToLayoutItemIdentifier(
    const QString &specifier, const QString &layoutItemIdentifier)
{
    KesErrorPtr error;
    const KesLayoutEditResultPtr result =
        applyLayoutEdit(KesLayoutEdit::setIcon(specifier, layoutItemIdentifier), &error);
    if (!result) {
        XVLogError(QStringLiteral("Failed to change icon for action layout item %@: %@"),
                   layoutItemIdentifier, describeError(error));
        reloadActionsFromLayout();
        return;
    }
    refreshAfterPropertyEdit(result);
}

std::shared_ptr<const KesIcon>
KesPrefsActionsViewController::fallbackIconForItem(const KesPrefsItemInfoPtr &item)
{
    // The icon the picker offers as the default: the provider's for an action, the standard one
    // for a folder, and none for a separator or a null item.
    if (item && item->kind() == 1)
        return item->providerIcon();
    if (item && item->kind() == 2)
        return KesIconHelper::defaultFolderIcon();
    return KesIcon::noIcon();
}

void KesPrefsActionsViewController::flashActionsWithProviderIdentifier(const QString &providerIdentifier)
{
    const std::weak_ptr<KesPrefsActionsViewController> weak = weak_from_this();
    // Put off to a later turn of the main queue. The pane is held weakly, so nothing happens if it
    // is gone by then.
    XVDispatchMainAsync([weak, providerIdentifier] {
        if (const auto controller = weak.lock())
            controller->flashShownActionsWithProviderIdentifier(providerIdentifier);
    });
}

void KesPrefsActionsViewController::flashShownActionsWithProviderIdentifier(const QString &providerIdentifier)
{
    // Taken off first, since actions of the provider that do not match the filter have no rows to
    // flash.
    resetFilterShowingFullList();
    const QList<KesPrefsItemInfoPtr> actions =
        m_sheetConfiguration->actionItemsForProviderIdentifier(providerIdentifier);
    // All folders are opened before the rows are looked up below, as shownIndexForItem() gives no
    // index for a row in a closed folder.
    for (const KesPrefsItemInfoPtr &action : actions)
        expandParentChainForLayoutItemIdentifier(action->layoutItemIdentifier());
    QList<QModelIndex> shown;
    for (const KesPrefsItemInfoPtr &action : actions)
        if (const QModelIndex index = shownIndexForItem(action); index.isValid())
            shown.append(index);
    if (shown.isEmpty())
        return;
    // The first row in the order of the tree is selected and scrolled to. Others may lie outside
    // the viewport.
    selectLayoutItemIfVisible(m_model->itemForIndex(shown.first()));
    m_outline->scrollTo(shown.first());
    // performFlashAnimation() reads the rows' rectangles, which must already account for the
    // opened folders and the new scroll offset.
    m_outline->doItemsLayout();
    for (const QModelIndex &index : shown)
        performFlashAnimation(index);
}

void KesPrefsActionsViewController::performFlashAnimation(const QModelIndex &index)
{
    // Rows are painted, not views: a veil of the list's background over the row, faded in and out, dims
    // the row to a fifth and back.
    const QRect row = m_outline->visualRect(index);
    // A row without a rectangle is not laid out, and there is nothing to put the veil over.
    if (!row.isValid())
        return;
    auto *veil = new QWidget(m_outline->viewport());
    veil->setObjectName(QStringLiteral("KesRowFlash"));
    // Clicks go through the veil to the row, which stays usable while it flashes.
    veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    veil->setAutoFillBackground(true);
    QPalette palette = veil->palette();
    palette.setColor(QPalette::Window, m_outline->palette().color(QPalette::Base));
    veil->setPalette(palette);
    veil->setGeometry(0, row.top(), m_outline->viewport()->width(), row.height());
    auto *opacity = new QGraphicsOpacityEffect(veil);
    opacity->setOpacity(0.0);
    veil->setGraphicsEffect(opacity);
    veil->show();
    auto *flashes = new QSequentialAnimationGroup(veil);
    // One flash is two steps: the veil rises from 0 to 0.8 and falls back to 0. It therefore takes
    // twice kFlashStepMs, and the whole animation kFlashCount times that.
    for (const auto &[from, to] : {std::pair{0.0, 0.8}, std::pair{0.8, 0.0}}) {
        auto *step = new QPropertyAnimation(opacity, "opacity", flashes);
        step->setDuration(kFlashStepMs);
        step->setStartValue(from);
        step->setEndValue(to);
        flashes->addAnimation(step);
    }
    flashes->setLoopCount(kFlashCount);
    // The opacity effect and the animations are children of the veil, so deleting it at the end
    // removes everything.
    connect(flashes, &QAbstractAnimation::finished, veil, &QObject::deleteLater);
    flashes->start();
}

bool KesPrefsActionsViewController::actionCreationTarget(KesPrefsItemInfoPtr *parent,
                                                         quint64 *layoutChildIndex) const
{
    // Places a new action by the rule selectedPasteTarget() uses: at the end of the root level
    // without a selection, first in a selected open folder, else right behind the selected row.
    // The nesting limit is not asked here, since its depth counts folders alone.
    const KesPrefsActionsCreationMenus::OutlineSeams seams = creationSeams();
    const KesPrefsItemInfoPtr selected = seams.selectedItem();
    KesPrefsItemInfoPtr target;
    qsizetype visibleIndex = 0;
    if (!selected) {
        visibleIndex = seams.visibleChildren(nullptr).size();
    } else if (selected->kind() == 2 && seams.isExpanded(selected)) {
        target = selected;
    } else {
        target = seams.parentOf(selected);
        const QList<KesPrefsItemInfoPtr> siblings = seams.visibleChildren(target);
        const qsizetype at = siblings.indexOf(selected);
        visibleIndex = at < 0 ? siblings.size() : at + 1;
    }
    // Visible place to store index. With the selected row at 1 and no hidden siblings, the visible
    // index 2 stays 2. The two results are written only when this succeeds, so after false the
    // caller's variables are as they were.
    const qsizetype index = seams.layoutIndex(target, visibleIndex);
    if (index < 0)
        return false;
    *parent = target;
    *layoutChildIndex = quint64(index);
    return true;
}
