#pragma once

// The settings window's Actions pane: the layout as an outline under a filter field, with a footer, and
// the one road by which every change the user makes there reaches the layout. A command builds one
// layout edit and hands it to applyLayoutEdit(), which applies it through the settings services, pushes
// its inverse on the window's undo stack under a name chosen by the edit's kind, and the command then
// updates the outline from the result: one row where it can, a batch of row changes for small
// structural changes, a full reload otherwise. Open folders are remembered for the controller's life.
// Main thread.

#include "Kes/actionspane/KesLayoutItemCommandHandling.h"
#include "Kes/actionspane/KesListCellDelegate.h"
#include "Kes/actionspane/KesListOutlineViewDelegate.h"
#include "Kes/actionspane/KesLayoutPlacementResolver.h"
#include "Kes/actionspane/KesPrefsActionsClipboard.h"
#include "Kes/actionspane/KesPrefsActionsCreationMenus.h"
#include "Kes/actionspane/KesPrefsActionProviderSource.h"
#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "Kes/actionspane/KesPrefsLayoutTreeDelta.h"
#include "Kes/layout/KesLayoutEdit.h"
#include "Kes/layout/KesLayoutEditResult.h"
#include "Kes/layout/KesLayoutSnapshot.h"
#include "Kes/prefs/KesPrefsPane.h"
#include "Kes/prefs/KesPrefsSheetHost.h"
#include "Platform/foundation/KesError.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>

class KesActionsOutlineView;
class KesCompatMenuButton;
class KesFooterView;
class KesIcon;
class KesLayoutSnapshotDiff;
class KesPrefsInlineRenameField;
class KesPrefsPopover;
class KesPrefsActionSettingsSheetViewController;
class KesPrefsActionsSheetConfiguration;
class KesPrefsExtensionsSheetViewController;
class KesPrefsProviderInfoSheetViewController;
class KesPrefsSheet;
class KesPrefsLayoutOutlineModel;
class KesPrefsLayoutTree;
class QMimeData;
class QScrollBar;

class KesPrefsActionsViewController : public QObject,
                                      public KesPrefsPane,
                                      public KesListOutlineViewDelegate,
                                      public KesLayoutItemCommandHandling,
                                      public KesPrefsActionProviderSource,
                                      public std::enable_shared_from_this<KesPrefsActionsViewController> {
    Q_OBJECT
public:
    /// Made only through create(): the outline and the tree hold the controller weakly.
    KesPrefsActionsViewController(KesPrefsServices &services, QUndoStack *undoStack);
    ~KesPrefsActionsViewController() override;

    /// The controller with its views built and the layout loaded.
    static std::shared_ptr<KesPrefsActionsViewController> create(KesPrefsServices &services,
                                                                 QUndoStack *undoStack);
    /// The settings window's Actions pane.
    static KesPrefsPaneFactory factory();

    /// What the user sees of the outline besides its rows.
    struct OutlineState {
        QStringList selection;
        int scrollOffset = 0;
        QSet<QString> expandedFolders;
    };

    /// The undo action name of an edit kind; "" for a kind the table does not know.
    static QString undoActionNameForEditKind(qint64 kind);

    // KesPrefsPane.
    QWidget *view() override { return m_view; }
    QWidget *filterBarAccessory() override { return m_filterBar; }
    void focusActionsList() override;
    void focusFilterField() override;
    void reloadActionsFromLayout() override;
    void refreshActionsAfterRemoteImport() override;

    // The road of layout edits.
    /// Applies the edit and registers its undo under the name of its kind; null with the error when
    /// the layout refused it (nothing is registered then).
    KesLayoutEditResultPtr applyLayoutEdit(const KesLayoutEditConstPtr &edit, KesErrorPtr *error = nullptr);
    KesLayoutEditResultPtr applyLayoutEdit(const KesLayoutEditConstPtr &edit, const QString &undoActionName,
                                           KesErrorPtr *error = nullptr);

    // Outline updates after an edit or a new snapshot.
    /// Everything afresh: new row objects, the open folders, selection and scroll offset kept.
    void reloadActionsFromLayoutSnapshot(const std::shared_ptr<const KesLayoutSnapshot> &snapshot);
    /// The one row an edit changed, in place; false when the edit is not of that sort (the caller
    /// reloads).
    bool refreshSingleAffectedActionFromLayoutEditResult(const KesLayoutEditResultPtr &result);
    /// Row changes from the shown snapshot to this one, when the change is small; false, with nothing
    /// changed, otherwise.
    bool applyTargetedUpdateToSnapshot(const std::shared_ptr<const KesLayoutSnapshot> &snapshot);
    /// A targeted update, else a full reload: the outline always ends on the snapshot.
    void applyAnimatedUpdateToSnapshot(const std::shared_ptr<const KesLayoutSnapshot> &snapshot);
    /// The single-row forms: false when they cannot apply (the caller reloads).
    bool applyInsertionFromLayoutEditResult(const KesLayoutEditResultPtr &result);
    bool applyMoveFromLayoutEditResult(const KesLayoutEditResultPtr &result, const QString &identifier);
    /// Selects the row that took the deleted one's place. While filtering it reloads (and answers true).
    bool applyDeletionFromLayoutEditResult(const KesLayoutEditResultPtr &result, const QString &identifier);
    /// More identifiers than this in one change reload the whole outline.
    static constexpr qsizetype kTargetedUpdateLimit = 25;

    // Filter, rows, expansion and selection.
    bool isFiltering() const;
    void clearFilter();
    /// Whether the field had text to clear.
    bool resetFilterShowingFullList();
    KesPrefsItemInfoPtr itemWithLayoutItemIdentifier(const QString &identifier) const;
    /// The shown rows whose icon is that very object, in tree order.
    QStringList rowIdentifiersForUpdatedIcon(const KesIcon *icon) const;
    KesPrefsItemInfoPtr selectedLayoutItem() const;
    QStringList selectedLayoutItemIdentifiers() const;
    void restoreSelectionToLayoutItemIdentifiers(const QStringList &identifiers);
    OutlineState outlineState() const;
    /// An empty selection clears it.
    void restoreOutlineState(const OutlineState &state);
    void revealAndSelectLayoutItemIdentifiers(const QStringList &identifiers);
    /// Null clears the selection; a row not shown changes nothing.
    void selectLayoutItemIfVisible(const KesPrefsItemInfoPtr &item);
    /// Opens the folders above the row and remembers them as open.
    void expandParentChainForLayoutItemIdentifier(const QString &identifier);
    void revealActionInListForItem(const KesPrefsItemInfoPtr &item);
    const QSet<QString> &expandedFolderLayoutItemIdentifiers() const { return m_expandedFolders; }

    const std::shared_ptr<const KesLayoutSnapshot> &appliedSnapshot() const { return m_appliedSnapshot; }
    const KesPrefsLayoutTree &layoutTree() const { return *m_tree; }
    KesActionsOutlineView *outlineView() const;
    KesPrefsLayoutOutlineModel *outlineModel() const { return m_model; }
    QLineEdit *filterField() const { return m_filterField; }
    QUndoStack *undoStack() const { return m_undoStack; }

    /// While the pane's own drag runs, remote imports wait (a drag holds rows of the old layout).
    void setDragInProgress(bool inProgress) { m_dragInProgress = inProgress; }

    // KesPrefsActionProviderSource.
    std::shared_ptr<const KesActionProvider>
    prefsActionProviderWithIdentifier(const QString &identifier) const override;

    // KesListOutlineViewDelegate.
    std::unique_ptr<QMenu> listOutlineViewContextMenuForEvent(KesListOutlineView *view,
                                                              QContextMenuEvent *event) override;
    bool listOutlineViewOpenRowMenuForSelection(KesListOutlineView *view) override;

    // Commands of a row (its menu, the list's keys).
    /// The row's command menu with "Action Settings"; null for no row.
    std::unique_ptr<QMenu> menuForItem(const KesPrefsItemInfoPtr &item);
    /// Whether it changed the layout; failures are logged, and the list shows the store's layout.
    bool setItemEnabled(const KesPrefsItemInfoPtr &item, bool enabled);
    void setPresentationMode(qint32 mode, const KesPrefsItemInfoPtr &item);
    void setSeparatorStyle(qint32 style, const KesPrefsItemInfoPtr &item);
    void setColorKey(const QString &colorKey, const KesPrefsItemInfoPtr &item);
    /// A null or empty specifier: the provider's own icon.
    void applyIconSpecifier(const QString &specifier, const KesPrefsItemInfoPtr &item);
    /// The copy goes right after the action among all its siblings, and is selected.
    bool duplicateItem(const KesPrefsItemInfoPtr &item);
    /// A folder's hidden unavailable actions are moved out first, each its own undo step, so that the
    /// trash does not take them with it.
    bool deleteItem(const KesPrefsItemInfoPtr &item);
    /// Moves the row to the layout position under the parent (null: the top level), as a drop or a paste
    /// does; a row already there is left alone and no undo step is made. A collapsed target folder opens
    /// and is remembered open.
    bool moveItem(const KesPrefsItemInfoPtr &item, const KesPrefsItemInfoPtr &parent,
                  quint64 layoutChildIndex);
    /// The Delete key; an auto-repeated press does nothing, nothing selected beeps.
    void deleteSelectedLayoutItem(const QKeyEvent *event);
    /// The Space key: an action's enabled state, once per press.
    bool toggleEnabledForSelectedLayoutItem(const QKeyEvent *event);

    void showActionSettingsCommand(const KesPrefsItemInfoPtr &item) override;
    void renameLayoutItemCommand(const KesPrefsItemInfoPtr &item) override;
    void changeLayoutItemIconCommand(const KesPrefsItemInfoPtr &item) override;
    void resetLayoutItemIconCommand(const KesPrefsItemInfoPtr &item) override;
    void duplicateLayoutItemCommand(const KesPrefsItemInfoPtr &item) override;
    void deleteLayoutItemCommand(const KesPrefsItemInfoPtr &item) override;
    void setLayoutItemEnabledCommand(const KesPrefsItemInfoPtr &item) override;
    void setLayoutItemPresentationModeCommand(const KesPrefsItemInfoPtr &item, qint32 mode) override;
    void setLayoutItemSeparatorStyleCommand(const KesPrefsItemInfoPtr &item, qint32 style) override;
    void setLayoutItemInsertionPointCommand(const KesPrefsItemInfoPtr &item, qint32 insertionPoint) override;
    void setLayoutItemColorCommand(const KesPrefsItemInfoPtr &item, const QString &colorKey) override;
    void showExtensionInfoCommand(const KesPrefsItemInfoPtr &item) override;
    void newExtensionInstanceCommand(const KesPrefsItemInfoPtr &item) override;
    void viewExtensionSourceCommand(const KesPrefsItemInfoPtr &item) override;
    void viewExtensionWebPageCommand(const KesPrefsItemInfoPtr &item) override;
    bool canPerformCommand(Command command) const override;

    bool listOutlineViewSpaceKeyForSelection(KesListOutlineView *view) override;
    bool listOutlineViewReturnKeyForSelection(KesListOutlineView *view) override;
    bool listOutlineViewOpenKeyForSelection(KesListOutlineView *view) override;
    bool listOutlineViewPerformDefaultActionForItem(KesListOutlineView *view,
                                                    const KesPrefsItemInfoPtr &item) override;

    // The sheets. Each is made on first use and kept; presenting one closes every other settings sheet.
    // A sheet that cannot open runs onClose at once, so that a caller waiting for it goes on.
    void showActionSettingsSheetForItem(const KesPrefsItemInfoPtr &item, std::function<void()> onClose);
    /// A row the pane does not have (a layout newer than the list) opens from a fresh tree, unselected.
    void showActionSettingsSheetForLayoutItemIdentifier(const QString &layoutItemIdentifier,
                                                        std::function<void()> onClose) override;
    void dismissActionSettingsSheetIfShowingItem(const KesPrefsItemInfoPtr &item);
    void showProviderInfoSheetForItem(const KesPrefsItemInfoPtr &item, std::function<void()> onClose);
    /// The info sheet on top of the presenting sheet (the extensions sheet), which stays open.
    void showProviderInfoSheetStackedOn(KesPrefsSheet *presenting, const QString &providerIdentifier);
    void showExtensionsSheet();
    /// Null until first shown.
    KesPrefsActionSettingsSheetViewController *actionSettingsSheetViewController() const;
    KesPrefsProviderInfoSheetViewController *providerInfoSheetViewController() const;
    KesPrefsExtensionsSheetViewController *extensionsSheetViewController() const;
    void createNewInstanceForProviderIdentifier(const QString &providerIdentifier);
    void revealSourceForProviderIdentifier(const QString &providerIdentifier);
    void openHomePageForProviderIdentifier(const QString &providerIdentifier);
    /// A null anchor: the rename opens at the row.
    void renameItem(const KesPrefsItemInfoPtr &item);
    void changeIconForItem(const KesPrefsItemInfoPtr &item);
    /// The creation menu of the footer's plus button: "New Folder", "New Separator".
    std::unique_ptr<QMenu> layoutCreationMenu();
    /// The footer's tools menu: the extensions sheet, the sync switch and the sync folder.
    std::unique_ptr<QMenu> footerCommandMenu();
    /// Opens the "get-extensions" web page.
    void getExtensionClicked();
    /// A folder (2) or a separator (3) where the selection says, then shown and selected; failures are
    /// logged and leave the layout as it was.
    void createLayoutItemOfKind(qint32 kind);
    /// The visible index under the parent (null: the top level) as a layout index: the visible row's, or
    /// after every child (hidden actions at the end too) past the last one; -1 for an unknown parent.
    qsizetype layoutChildIndexForInsertion(const KesPrefsItemInfoPtr &parent, qsizetype visibleIndex) const;

    // The pane's own clipboard: one row and whether it was copied or cut; the system clipboard is never
    // touched. Nothing is allowed while filtering; a refused command beeps.
    void copySelectedLayoutItem();
    void cutSelectedLayoutItem();
    bool canCopyOrCutSelectedLayoutItem() const;
    /// A copied action or separator, or a cut row with a place to go; never a copied folder.
    bool canPasteClipboardItem();
    bool canMoveClipboardItemHere();
    /// A copy goes where the selection says, each paste another; a cut row moves there and is forgotten.
    /// An auto-repeated key press pastes nothing, so holding the key down pastes once.
    void pasteClipboardItem(const QKeyEvent *event = nullptr);
    /// Moves the remembered row, copied or cut, to where a paste would go.
    void moveClipboardItemHere();
    const KesPrefsActionsClipboard &clipboard() const { return m_clipboard; }
    /// The remembered row of the tree; one gone since is forgotten and answers null.
    KesPrefsItemInfoPtr stashedClipboardItem();
    /// Where a paste goes: a visible index under the parent (null: the top level).
    std::pair<KesPrefsItemInfoPtr, qsizetype> selectedPasteTarget() const;
    /// The rules of moves and drops over the pane's tree and the layout's current children; the rows'
    /// geometry for the placement line comes from the outline.
    KesLayoutPlacementResolver placementResolver() const;
    KesLayoutPlacementResolver placementResolver(KesLayoutPlacementResolver::Geometry geometry) const;

    // Drag and drop of rows inside the pane's outline. The outline proposes a position from the row under
    // the pointer (on a folder: child index -1), the pane resolves it, shows where the row would land
    // and moves it on the drop, one undo step; a drop where the row is makes none.
    /// What a drag carries: the row's identifier, under kActionReorderMimeType only.
    static const QString kActionReorderMimeType;
    /// Null while filtering and for a row that cannot be dragged.
    std::unique_ptr<QMimeData> pasteboardWriterForItem(const KesPrefsItemInfoPtr &item) const;
    /// The pane's row the drag carries; null for none.
    KesPrefsItemInfoPtr draggedItemFromMimeData(const QMimeData *data) const;
    /// Whether a drop there would be taken; it shows the receiving folder and the placement line, or
    /// neither when refused.
    bool validateDrop(const QMimeData *data, const QPointF &point, const KesPrefsItemInfoPtr &proposedItem,
                      qsizetype proposedChildIndex, KesLayoutPlacementResolver::Geometry geometry);
    /// Moves the dragged row where the proposal resolves to; whether it did (or it was there already).
    bool acceptDrop(const QMimeData *data, const QPointF &point, const KesPrefsItemInfoPtr &proposedItem,
                    qsizetype proposedChildIndex, KesLayoutPlacementResolver::Geometry geometry);
    /// The drag is over, dropped or not: no folder highlight, no line.
    void draggingSessionEnded();
    /// Where the hovered drop would land; none while no drag hovers an accepted position.
    const std::optional<KesLayoutPlacementResolver::Target> &cachedDragReorderTarget() const
    {
        return m_cachedDragReorderTarget;
    }
    /// The folder highlighted as receiving the drop; empty for none (the top level too).
    const QString &dropTargetFolderLayoutItemIdentifier() const
    {
        return m_dropTargetFolderLayoutItemIdentifier;
    }

private:
    void setUpView();
    /// Redraws the shown rows of an icon that finished loading (or failed), each by its index.
    void iconUpdated(const std::shared_ptr<KesIcon> &icon);
    void makeFilterBar();
    void setupExtensionsContainer(QWidget *container);
    void setupFooter(QWidget *container);

    /// The top level (null), or a row shown and open.
    bool isParentVisibleForOutlineMutation(const KesPrefsItemInfoPtr &parent) const;
    /// Whether the item's parent in the snapshot is a row of the pane's tree that can take row changes.
    bool parentIsOutlineAnimatableForItemIdentifier(const QString &identifier,
                                                    const KesLayoutSnapshot &snapshot) const;
    /// Every insert, delete and move of the diff has such a parent, before and after as it applies.
    bool structuralChangesAreOutlineAnimatable(const KesLayoutSnapshotDiff &diff,
                                               const KesLayoutSnapshot &snapshot) const;
    KesLayoutEditConstPtr applyInverseLayoutEdit(const KesLayoutEditConstPtr &edit, QString *errorText);
    void refreshAfterInverseLayoutEdit(const KesLayoutEditConstPtr &edit,
                                       const KesLayoutEditResultPtr &result);

    /// Plays one tree delta, or a batch, on the outline model; reload on failure is the model's.
    void playDeltas(const QList<KesPrefsLayoutTreeDelta> &deltas,
                    const std::shared_ptr<const KesLayoutSnapshot> &snapshot);
    void applyContentChangesForIdentifiers(const QSet<QString> &identifiers,
                                           const std::shared_ptr<const KesLayoutSnapshot> &snapshot);
    void reloadOutlineViewMaintainingLayout();
    void filterFieldChanged();
    void focusActionsListFromFilter();
    bool filterFieldKey(QKeyEvent *event);

    void applyExpansionStateToOutlineView();
    void applyExpansionStateToChildren(const QModelIndex &parent);
    void collapseWithDescendants(const QModelIndex &index);
    void expandParentChainForItem(const QString &identifier, const KesLayoutSnapshot &snapshot);
    void outlineExpanded(const QModelIndex &index);
    void outlineCollapsed(const QModelIndex &index);
    void performRemoteImportRefresh();
    KesListCellDelegate::Configuration cellConfigurationForItem(const KesPrefsItemInfoPtr &item);
    /// After a property edit: the one row, else everything.
    void refreshAfterPropertyEdit(const KesLayoutEditResultPtr &result);
    /// Moves a folder's hidden unavailable actions just before it; the last successful move's result.
    bool promoteHiddenUnavailableActionsOfFolder(const QString &identifier, KesLayoutEditResultPtr *last,
                                                 KesErrorPtr *error);
    void quietlyRevealCreatedLayoutItemFromResult(const KesLayoutEditResultPtr &result);
    KesPrefsActionsCreationMenus::OutlineSeams creationSeams() const;
    void showPostCreateConfigurationForResult(const KesLayoutEditResultPtr &result);
    KesPrefsActionSettingsSheetViewController &actionSettingsSheet();
    KesPrefsProviderInfoSheetViewController &providerInfoSheet();
    void configureProviderInfoSheet(const QString &providerIdentifier,
                                    const KesPrefsItemInfoPtr &selectedItem, std::function<void()> onClose);
    /// A shown sheet about to be configured afresh closes first, with its own close block.
    void closeForNewPresentation(KesPrefsSheet &sheet);
    /// Closes every settings sheet, then opens this one over the settings window.
    void presentSheet(KesPrefsSheet *sheet);

    bool eventFilter(QObject *watched, QEvent *event) override;

    KesPrefsServices &m_services;
    QPointer<QUndoStack> m_undoStack;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_filterBar;
    QPointer<QLineEdit> m_filterField;
    QPointer<KesActionsOutlineView> m_outline;
    KesPrefsLayoutOutlineModel *m_model = nullptr;
    QPointer<KesFooterView> m_footer;
    QPointer<KesCompatMenuButton> m_layoutCreationButton;
    QPointer<QPushButton> m_getExtensionButton;
    QPointer<KesCompatMenuButton> m_footerMenuButton;

    std::unique_ptr<KesPrefsLayoutTree> m_tree;
    std::shared_ptr<const KesLayoutSnapshot> m_appliedSnapshot;
    QSet<QString> m_expandedFolders;
    bool m_suppressExpansionStateUpdates = false;
    bool m_dragInProgress = false;
    QTimer m_remoteImportRetry;

    std::unique_ptr<KesPrefsActionsSheetConfiguration> m_sheetConfiguration;
    KesPrefsSheetHost m_sheetHost;
    QPointer<KesPrefsActionSettingsSheetViewController> m_actionSettingsSheet;
    QPointer<KesPrefsProviderInfoSheetViewController> m_providerInfoSheet;
    QPointer<KesPrefsExtensionsSheetViewController> m_extensionsSheet;

    // The pane's own clipboard.
    void stashSelectedLayoutItemWithMode(KesPrefsActionsClipboard::Mode mode);
    /// The layout index under the paste target for the remembered row, and that parent; -1 for none.
    qsizetype moveTargetChildIndexForStashedItem(const KesPrefsItemInfoPtr &item,
                                                 KesPrefsItemInfoPtr *parent) const;
    bool duplicateStashedItem(const KesPrefsItemInfoPtr &item);
    bool moveStashedItem(const KesPrefsItemInfoPtr &item);
    KesPrefsActionsClipboard m_clipboard;

    // Drag and drop.
    void setDropTargetFolderItem(const KesPrefsItemInfoPtr &folder);
    void clearDragReorderTarget();
    std::optional<KesLayoutPlacementResolver::Target> m_cachedDragReorderTarget;
    QString m_dropTargetFolderLayoutItemIdentifier;
    // Rename, icon and flash.
public:
    /// The row's name in an editor over its row in the list, now that the row shows and no other view
    /// asked for the rename; the old inline rename, if any, ends without applying.
    void beginInlineRenameForItem(const KesPrefsItemInfoPtr &item);
    /// Ends the inline rename, applying the new name only with the flag (the finish rule of the name
    /// editor); nothing without one.
    void finishInlineRenameApplying(bool applying);
    /// None or an empty name gives the item its extension's name again. One undo step ("Rename").
    void applyName(const std::optional<QString> &name, const QString &layoutItemIdentifier);
    /// An empty specifier gives the item its extension's icon again. One undo step ("Change Icon").
    void applyIconSpecifierToLayoutItemIdentifier(const QString &specifier,
                                                  const QString &layoutItemIdentifier);
    /// What the icon picker keeps as the item's own icon: an action's provider icon, the folder icon for a
    /// folder, else no icon.
    static std::shared_ptr<const KesIcon> fallbackIconForItem(const KesPrefsItemInfoPtr &item);
    /// Runs the block after the click or menu tracking in progress (two turns of the main queue).
    static void performAfterCurrentClick(std::function<void()> block);
    /// Shows every row of the provider (filter cleared, folders opened, the first selected) and flashes
    /// each five times; on the next turn of the main queue.
    void flashActionsWithProviderIdentifier(const QString &providerIdentifier) override;
    static constexpr int kFlashCount = 5;
    static constexpr int kFlashStepMs = 200;
    /// Null when none is open.
    KesPrefsPopover *renamePopover() const;
    KesPrefsPopover *iconPopover() const;
    QLineEdit *inlineRenameField() const;
    /// During the first moments of an inline rename, a focus taken away (a closing menu) is taken back.
    bool isInlineRenameSettlingFocus() const { return m_inlineRenameSettlingFocus; }
    static constexpr int kInlineRenameSettlingMs = 200;

private:
    /// The action settings sheet when it shows the row: then its header asked for the command.
    KesPrefsActionSettingsSheetViewController *sheetShowingItem(const KesPrefsItemInfoPtr &item) const;
    /// The row's index when the list shows it (every folder above it open); invalid otherwise.
    QModelIndex shownIndexForItem(const KesPrefsItemInfoPtr &item) const;
    void openNamePopover(const KesPrefsItemInfoPtr &item, QWidget *anchorView, const QRect &rect);
    void closePopovers();
    void placeInlineRenameField();
    void inlineRenameFieldLostFocus(Qt::FocusReason reason);
    void flashShownActionsWithProviderIdentifier(const QString &providerIdentifier);
    void performFlashAnimation(const QModelIndex &index);
    /// Where a new action goes: after the selection, at the top of a selected open folder, else at the
    /// end of the top level; false when the insertion rule finds no place.
    bool actionCreationTarget(KesPrefsItemInfoPtr *parent, quint64 *layoutChildIndex) const;

    QPointer<KesPrefsPopover> m_renamePopover;
    QPointer<KesPrefsPopover> m_iconPopover;
    QPointer<KesPrefsInlineRenameField> m_inlineRenameField;
    QString m_inlineRenameLayoutItemIdentifier;
    bool m_inlineRenameFinishing = false;
    bool m_inlineRenameSettlingFocus = false;
};
