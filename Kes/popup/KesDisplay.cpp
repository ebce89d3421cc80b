/*
 * Keeps the open menu as a stack of rows, m_menuRows, and turns it into button rows that the popup
 * controller shows. Presenting nodes replaces the stack and draws it whole; opening a submenu
 * appends a row, and going back takes the last one off. Opening and closing first ask the
 * controller for a change of that one row; where it declines to take a row off, the stack is
 * shortened anyway and, when going back, drawn again. The button callbacks hold the display weakly
 * through weak_from_this(), so a display must be owned by a shared_ptr for its buttons to work.
 */
#include "Kes/popup/KesDisplay.h"

#include "Kes/actions/core/KesActionColor.h"
#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/actions/perform/KesActionFlags.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupScreens.h"
#include "Kes/popup/KesPopupWindowButton.h"
#include "XVKit/XVDefaults.h"

#include <QPointer>

namespace {

const QString kDisableInitialDisplayKey = QStringLiteral("DisableInitialDisplay");

bool defaultsBool(const QString &key)
{
    return XVDefaults::defaults().boolForKey(key);
}

// Null both for a null node and for one whose menu node isn't an action, so callers need only one
// check.
const KesMenuAction *actionOf(const KesResolvedMenuNodePtr &node)
{
    return node ? dynamic_cast<const KesMenuAction *>(node->menuNode().get()) : nullptr;
}

bool isSubmenu(const KesResolvedMenuNodePtr &node)
{
    return node && dynamic_cast<const KesMenuSubmenu *>(node->menuNode().get());
}

bool isPerformable(const KesResolvedMenuNodePtr &node)
{
    const KesMenuAction *action = actionOf(node);
    return action && action->isPerformable();
}

// Only an action whose flags are a KesActionFlags can ask for this; for every other node the
// answer is false.
bool stayVisible(const KesResolvedMenuNodePtr &node)
{
    const KesMenuAction *action = actionOf(node);
    const auto *flags = action ? dynamic_cast<const KesActionFlags *>(action->flags().get()) : nullptr;
    return flags && flags->stayVisible();
}

KesIcon::Ptr buttonIcon(const std::shared_ptr<const KesIcon> &icon)
{
    // Buttons draw icons without changing them; their setter predates const icons.
    return std::const_pointer_cast<KesIcon>(icon);
}

// The text of an address tells two objects apart only while both exist. It goes into layout
// identifiers and is never turned back into a pointer.
QString identity(const void *object)
{
    return QString::asprintf("%p", object);
}

} // namespace

// Fills in only the functions the caller left empty, so a caller can replace one and keep the
// defaults for the others. After this, these four can be called without checking them first.
KesDisplay::KesDisplay(std::shared_ptr<KesPopupControlling> controller, Environment environment)
    : m_popupController(std::move(controller)), m_environment(std::move(environment))
{
    if (!m_environment.pointerLocation)
        m_environment.pointerLocation = [] {
            return KesPopupScreens::pointerLocation();
        };
    if (!m_environment.visibleFrameForPoint)
        m_environment.visibleFrameForPoint = [](QPointF p) {
            return KesPopupScreens::visibleFrameForPoint(p);
        };
    if (!m_environment.rectFromFlippedPhysical)
        m_environment.rectFromFlippedPhysical = [](const QRectF &r) {
            return KesPopupScreens::rectFromFlippedPhysical(r);
        };
    if (!m_environment.eventPlacement)
        m_environment.eventPlacement = &KesDisplay::placementOfEvent;
}

KesDisplay::~KesDisplay() = default;

// Entry points -------------------------------------------------------------------------------------------

void KesDisplay::presentResolvedMenuNodes(const KesResolvedMenuNodeList &nodes, const KesEventPtr &event)
{
    presentResolvedMenuNodes(nodes, event, false, TransitionNew);
}

// An empty list clears the stack and still redraws, but leaves the current event, the mouse
// location and the keyboard mode as they were. With suppressInitialDisplay the mouse location is
// kept too, and the nodes themselves are shown instead of an initial submenu.
void KesDisplay::presentResolvedMenuNodes(const KesResolvedMenuNodeList &nodes, const KesEventPtr &event,
                                          bool suppressInitialDisplay, qint32 transition)
{
    m_menuRows.clear();
    m_rootResolvedMenuNodes = nodes;
    if (!nodes.isEmpty()) {
        m_currentEvent = event;
        if (!suppressInitialDisplay) {
            m_currentMouseLocation = initialPopupAnchorForEvent(event);
            if (!defaultsBool(kDisableInitialDisplayKey)) {
                if (const KesResolvedMenuNodePtr initial = initialDisplaySubmenuNodeInNodes(nodes)) {
                    // An initial submenu that stands alone at the top level has nothing to go back
                    // to. With one submenu as the only item the count is 1 and there is no back
                    // button; with an action beside it the count is 2 and there is one. A submenu
                    // found deeper down always gets the button, as the levels above it were
                    // skipped.
                    const bool topLevel = nodes.contains(initial);
                    const bool back = topLevel ? displayableMenuItemCountInNodes(nodes) >= 2 : true;
                    m_menuRows.append(
                        KesDisplayMenuRow::rowWithNodes(initial->children(), initial, QRectF(), back));
                }
            }
        }
        // Reached with an empty stack when the initial display is suppressed, turned off in the
        // defaults, or not wanted by any submenu: the first row is then the nodes themselves.
        if (m_menuRows.isEmpty())
            m_menuRows.append(KesDisplayMenuRow::rowWithNodes(nodes));
        // The summon command sets the mode just before its synthetic event; any other event is the mouse.
        if (!m_environment.eventPlacement(event).synthetic)
            m_keyboardMode = false;
    }
    displayCurrentRowWithActiveNode(nullptr, transition);
}

// Replaces the stack but not m_rootResolvedMenuNodes or m_currentEvent, which still belong to the
// last presentResolvedMenuNodes call.
void KesDisplay::presentTransientNodes(const KesMenuNodeList &nodes)
{
    const KesResolvedMenuNodeList resolved =
        KesResolvedMenuNode::resolvedMenuNodesWithMenuNodes(nodes, nullptr);
    m_menuRows = {KesDisplayMenuRow::rowWithNodes(resolved)};
    displayCurrentRowWithActiveNode(nullptr, TransitionTransient);
}

void KesDisplay::cancelPopupSlowly()
{
    if (m_popupController)
        m_popupController->cancelPopupSlowly();
}

QRectF KesDisplay::lastClickedButtonFrame() const
{
    return m_popupController ? m_popupController->lastClickedButtonFrame() : QRectF();
}

bool KesDisplay::mouseIn() const
{
    return m_popupController && m_popupController->isMouseActiveInPopup();
}

// Rows and buttons -----------------------------------------------------------------------------------------

KesDisplayMenuRowPtr KesDisplay::currentMenuRow() const
{
    return m_menuRows.isEmpty() ? nullptr : m_menuRows.last();
}

// Only the first row can have a back button, and only where it shows an initial submenu in place
// of the root nodes. Rows opened later are made without one.
bool KesDisplay::rowNeedsBackButton(const KesDisplayMenuRowPtr &row, qsizetype index) const
{
    return index == 0 && row && row->showsInitialDisplayBackButton();
}

bool KesDisplay::currentRowNeedsBackButton() const
{
    return rowNeedsBackButton(currentMenuRow(), m_menuRows.size() - 1);
}

// Gives -1 for a null row and for one that has left the stack. Callbacks of old buttons rely on
// this: their weak row may still lock, yet the press must do nothing.
qsizetype KesDisplay::indexOfRow(const KesDisplayMenuRowPtr &row) const
{
    return row ? m_menuRows.indexOf(row) : -1;
}

// Draws the whole stack again, not just its last row. The side is worked out first because the
// location depends on it, and the buttons are made for that location.
void KesDisplay::displayCurrentRowWithActiveNode(const KesResolvedMenuNodePtr &activeNode, qint32 transition)
{
    const qint32 side = preferredPopupSide();
    const QPointF location = popupLocationForTransition(transition, side);
    KesPopupWindowButton *active = nullptr;
    const KesPopupControlling::ButtonRows rows =
        buttonRowsWithActiveNode(activeNode, transition, location, &active);
    showButtonRows(rows, active, location, side, transition);
}

// Builds the rows from first to last, because the button a row was opened from is looked up among
// the buttons of the row built just before it.
KesPopupControlling::ButtonRows KesDisplay::buttonRowsWithActiveNode(const KesResolvedMenuNodePtr &activeNode,
                                                                     qint32 transition, QPointF location,
                                                                     KesPopupWindowButton **activeButtonOut)
{
    KesPopupControlling::ButtonRows rows;
    KesPopupWindowButton *active = nullptr;
    const KesDisplayMenuRowPtr overflowAnchorRow = m_overflowAnchorRow.lock();
    const qsizetype last = m_menuRows.size() - 1;
    for (qsizetype i = 0; i < m_menuRows.size(); ++i) {
        const KesDisplayMenuRowPtr &row = m_menuRows[i];
        // Set for the length of showNextOverflowPageForRow only; at other times the weak pointer
        // locks to null.
        const bool isOverflowAnchorRow = transition == TransitionNextPage && row == overflowAnchorRow;
        KesPopupWindowButton *sourceButton = nullptr;
        if (i > 0 && row->sourceNode() && !rows.isEmpty()) {
            sourceButton = buttonForNode(row->sourceNode(), rows.last()->buttons());
            // When menus open without a selection, the button that opened the last row stays
            // active instead of something in the new row.
            if (transition == TransitionPush && i == last && m_popupController &&
                m_popupController->opensMenuWithoutInitialSelection() && sourceButton)
                active = sourceButton;
        }
        // The wanted node and the transition concern only the last row and the row being paged.
        // The others get a null node and 0, so they are simply rebuilt.
        const bool passesOn = i == last || isOverflowAnchorRow;
        KesPopupWindowButton *rowActive = nullptr;
        rows.append(buttonRowForRow(row, i, passesOn ? activeNode : nullptr, passesOn ? transition : 0,
                                    location, sourceButton, &rowActive));
        // A later row overrides an earlier one, so the active button is the one chosen nearest the
        // end of the stack.
        if (rowActive)
            active = rowActive;
    }
    if (activeButtonOut)
        *activeButtonOut = active;
    configureMouseDownHandlingForButtonRows(rows);
    return rows;
}

// Makes one row in steps that depend on each other: nodes to sections, sections to the visible
// page, page to buttons. The row carries sourceButton along, which ties it to the button it was
// opened from.
KesPopupWindowButtonRow::Ptr KesDisplay::buttonRowForRow(const KesDisplayMenuRowPtr &row, qsizetype rowIndex,
                                                         const KesResolvedMenuNodePtr &activeNode,
                                                         qint32 transition, QPointF location,
                                                         KesPopupWindowButton *sourceButton,
                                                         KesPopupWindowButton **activeButtonOut)
{
    // False only for the row being paged. That row is placed by the right edge of the button last
    // clicked, m_overflowAnchor; every other row is centred on its own source anchor.
    const bool keepsAnchor = !(transition == TransitionNextPage && row && row == m_overflowAnchorRow.lock());
    const KesDisplayMenuSectionList sections =
        displaySectionsForNodes(row ? row->nodes() : KesResolvedMenuNodeList());
    const bool includeBack = rowNeedsBackButton(row, rowIndex);
    // The page has to be selected before the visible page is worked out. A node on a page that
    // isn't shown gets no button, and so couldn't become the active one.
    if (transition == TransitionPop && activeNode)
        selectOverflowPageContainingNode(activeNode, sections, includeBack, location, row);
    const KesDisplayMenuPage page = visiblePageForSections(sections, includeBack, location, row);
    const QList<KesPopupWindowButton *> buttons =
        buttonsForRow(row, rowIndex, page, includeBack, activeNode, transition, activeButtonOut);
    const QRectF anchor = keepsAnchor ? (row ? row->sourceAnchor() : QRectF()) : m_overflowAnchor;
    const qint64 anchorKind =
        keepsAnchor ? KesPopupWindowButtonRow::AnchorMiddle : KesPopupWindowButtonRow::AnchorRightEdge;
    auto buttonRow = KesPopupWindowButtonRow::buttonRowWithButtons(
        buttons, layoutIdentifierForRow(row, rowIndex), anchor, anchorKind, keepsAnchor, sourceButton);
    buttonRow->setVertical(rowIsDropdown(row));
    return buttonRow;
}

// Puts the buttons in the order back, nodes, continuation. The active button is settled by later
// choices overriding earlier ones: the back button or the first primary node, then activeNode,
// then the continuation button when paging. If none applies and automatic selection is allowed, it
// is the first button that can be selected.
QList<KesPopupWindowButton *>
KesDisplay::buttonsForRow(const KesDisplayMenuRowPtr &row, qsizetype, const KesDisplayMenuPage &visiblePage,
                          bool includeBack, const KesResolvedMenuNodePtr &activeNode, qint32 transition,
                          KesPopupWindowButton **activeButtonOut)
{
    QList<KesPopupWindowButton *> buttons;
    KesPopupWindowButton *active = nullptr;
    bool primaryChosen = false;
    // Only a push can allow automatic selection, and only if the controller doesn't open menus
    // without one. For any other transition nothing becomes active unless activeNode or paging
    // names it.
    bool noAutomaticSelection = true;
    if (transition == TransitionPush) {
        const bool withoutSelection =
            m_popupController && m_popupController->opensMenuWithoutInitialSelection();
        if (includeBack) {
            KesPopupWindowButton *back = newBackButton();
            buttons.append(back);
            if (!withoutSelection) {
                // Taking the primary place here, before the nodes are gone through, keeps a node
                // that wants primary display from taking it as well.
                back->setPrimaryButton(true);
                active = back;
                primaryChosen = true;
                noAutomaticSelection = false;
            }
        } else {
            noAutomaticSelection = withoutSelection;
        }
    } else if (includeBack) {
        buttons.append(newBackButton());
    }
    for (const KesDisplayMenuSection &section : visiblePage.sections()) {
        for (const KesResolvedMenuNodePtr &node : section.nodes()) {
            KesPopupWindowButton *button = newButtonForResolvedMenuNode(node, row);
            if (!button)
                continue;
            button->setLayoutSegmentIdentifier(section.layoutIdentifier());
            // Only the first node that asks becomes primary, even if its button is disabled.
            // Becoming active needs more: automatic selection must be allowed and the button must
            // accept it.
            if (!primaryChosen && node->menuNode()->wantsPrimaryDisplay()) {
                button->setPrimaryButton(true);
                primaryChosen = true;
                if (!noAutomaticSelection && button->isEnabled() && button->acceptsActiveSelection())
                    active = button;
            }
            // The wanted node wins over the primary one and doesn't depend on automatic selection.
            // On the way back it is the source of the closed row, so the selection returns to
            // where the submenu was opened.
            if (activeNode && node == activeNode) {
                active = button;
                if (transition == TransitionPop)
                    button->setPrimaryButton(true);
            }
            buttons.append(button);
        }
    }
    if (visiblePage.hasOverflowContinuation()) {
        KesPopupWindowButton *more = newOverflowContinuationButtonForPage(visiblePage, row);
        if (more) {
            buttons.append(more);
            // The continuation button stays active after paging, so pressing it again turns to the
            // following page without a new selection.
            if (transition == TransitionNextPage) {
                more->setPrimaryButton(true);
                active = more;
            }
        }
    }
    if (!noAutomaticSelection && !active)
        active = firstActiveSelectionButtonInButtons(buttons);
    if (activeButtonOut)
        *activeButtonOut = active;
    return buttons;
}

// The same row keeps the same identifier across redraws as long as its source node lives. The root
// row is "root", a first row showing an initial submenu is "initial-" and the node's address, and
// the third row in the stack is "row-2-" and the address.
QString KesDisplay::layoutIdentifierForRow(const KesDisplayMenuRowPtr &row, qsizetype index) const
{
    const void *source = row ? row->sourceNode().get() : nullptr;
    if (index == 0) {
        if (row && row->showsInitialDisplayBackButton() && source)
            return QStringLiteral("initial-") + identity(source);
        return QStringLiteral("root");
    }
    return QStringLiteral("row-%1-").arg(index) + identity(source);
}

// Returns null when there is no controller or it makes no button; buttonsForRow then skips the
// node. A submenu button opens its children by both its primary and its secondary action. Any
// other button performs its action, or opens its children if it has them and can't be performed.
KesPopupWindowButton *KesDisplay::newButtonForResolvedMenuNode(const KesResolvedMenuNodePtr &node,
                                                               const KesDisplayMenuRowPtr &row)
{
    if (!node || !m_popupController)
        return nullptr;
    const std::weak_ptr<KesDisplay> weakSelf = weak_from_this();
    const std::weak_ptr<KesDisplayMenuRow> weakRow = row;
    // The blocks keep the node (it holds nothing of the popup) and find their button again through this, set
    // once the button exists.
    auto pressed = std::make_shared<QPointer<KesPopupWindowButton>>();
    // If the button, the row or the display is gone by the time this runs, pushNode gets a null or
    // isn't called, and nothing opens.
    const auto push = [weakSelf, weakRow, node, pressed] {
        if (const std::shared_ptr<KesDisplay> self = weakSelf.lock())
            self->pushNode(node, pressed->data(), weakRow.lock());
    };

    KesPopupWindowButton *button = nullptr;
    if (isSubmenu(node)) {
        button = m_popupController->newButtonWithTitle(node->displayTitle(), buttonIcon(node->displayIcon()),
                                                       false, push);
        if (!button)
            return nullptr;
        *pressed = button;
        button->setSecondaryTargetBlock(push);
        button->setShowsSubmenuIndicator(true);
        button->setSubmenuRevealKind(KesPopupWindowButton::RevealOwnSubmenu);
        button->setActivatesPrimaryActionOnMouseDown(true);
    } else {
        const bool performable = isPerformable(node);
        // A performable action keeps its primary press for performing, even if it has children;
        // those open through the secondary action set in configureActionSubmenuForButton.
        const bool canOpen = performable ? false : resolvedMenuNodeCanOpenSubmenu(node);
        bool closes = true;
        // An action that stays visible does so for the mouse only: in keyboard mode it closes the
        // popup like the rest. A performable action without the flag gives true, one with the flag
        // and the mouse gives false, and a node that opens children or can't be performed gives
        // false in either mode.
        if (stayVisible(node))
            closes = m_keyboardMode;
        closes = canOpen ? false : (closes && performable);
        const auto target = [canOpen, push, node] {
            if (canOpen) {
                push();
                return;
            }
            // Asked again at the press, since the answer may have changed after the button was
            // made.
            if (const KesMenuAction *action = actionOf(node); action && action->isPerformable())
                action->perform();
        };
        button = m_popupController->newButtonWithTitle(node->displayTitle(), buttonIcon(node->displayIcon()),
                                                       closes, target);
        if (!button)
            return nullptr;
        *pressed = button;
        button->setActivatesPrimaryActionOnMouseDown(canOpen);
        // Such a node can neither act nor open anything. Its button is still shown, but is
        // disabled and passed over by the selection.
        if (!performable && !canOpen) {
            button->setPrimaryActionEnabled(false);
            button->setAcceptsActiveSelection(false);
        }
        if (const KesMenuAction *action = actionOf(node))
            button->setAttentionTip(action->attentionTip());
    }
    button->setRepresentedMenuNode(node);
    const KesResolvedLayoutItemPtr &item = node->sourceLayoutItem();
    if (item)
        button->setItemColor(KesActionColor::colorForKey(item->colorKey()));
    button->setPresentationMode(node->presentationMode());
    configureTooltipContextForButton(button, node);
    // Submenu buttons already have their secondary action and reveal kind from above; this would
    // replace them.
    if (!isSubmenu(node))
        configureActionSubmenuForButton(button, node, row);
    return button;
}

KesPopupWindowButton *KesDisplay::newBackButton()
{
    if (!m_popupController)
        return nullptr;
    const std::weak_ptr<KesDisplay> weakSelf = weak_from_this();
    const QString title = QStringLiteral("Main Menu");
    KesPopupWindowButton *button = m_popupController->newButtonWithTitle(title, nullptr, false, [weakSelf] {
        if (const std::shared_ptr<KesDisplay> self = weakSelf.lock())
            self->popMenu();
    });
    if (!button)
        return nullptr;
    button->setTip(title);
    button->setRole(KesPopupWindowButton::RoleBack);
    return button;
}

// The title names the page being shown, not the one the press leads to: pageIndex counts from 0,
// so index 0 of 3 pages reads "Page 1 of 3".
KesPopupWindowButton *KesDisplay::newOverflowContinuationButtonForPage(const KesDisplayMenuPage &page,
                                                                       const KesDisplayMenuRowPtr &row)
{
    if (!m_popupController)
        return nullptr;
    const std::weak_ptr<KesDisplay> weakSelf = weak_from_this();
    const std::weak_ptr<KesDisplayMenuRow> weakRow = row;
    const QString title =
        QStringLiteral("More (Page %1 of %2)").arg(page.pageIndex() + 1).arg(page.pageCount());
    KesPopupWindowButton *button =
        m_popupController->newButtonWithTitle(title, nullptr, false, [weakSelf, weakRow] {
            const std::shared_ptr<KesDisplay> self = weakSelf.lock();
            if (const KesDisplayMenuRowPtr pagedRow = weakRow.lock(); self && pagedRow)
                self->showNextOverflowPageForRow(pagedRow);
        });
    if (!button)
        return nullptr;
    button->setPageIndicatorTitle(QString());
    button->setTip(title);
    button->setRole(KesPopupWindowButton::RoleMore);
    return button;
}

// Only a node that comes from an action item of the layout has a layout name to tell; buttons of
// other nodes are left as they are.
void KesDisplay::configureTooltipContextForButton(KesPopupWindowButton *button,
                                                  const KesResolvedMenuNodePtr &node)
{
    if (!button || !node)
        return;
    if (const auto *item = dynamic_cast<const KesResolvedActionItem *>(node->sourceLayoutItem().get())) {
        button->setLayoutName(item->displayName());
        button->setActionTitle(node->semanticTitle());
    }
}

// Adds a second way in for an action that also has children, leaving its primary action untouched.
// The callback holds the node strongly, but the display, row and button weakly.
void KesDisplay::configureActionSubmenuForButton(KesPopupWindowButton *button,
                                                 const KesResolvedMenuNodePtr &node,
                                                 const KesDisplayMenuRowPtr &row)
{
    if (!button || !actionOf(node) || !resolvedMenuNodeCanOpenSubmenu(node))
        return;
    const std::weak_ptr<KesDisplay> weakSelf = weak_from_this();
    const std::weak_ptr<KesDisplayMenuRow> weakRow = row;
    const QPointer<KesPopupWindowButton> weakButton(button);
    button->setSubmenuRevealKind(KesPopupWindowButton::RevealContextSubmenu);
    button->setSecondaryTargetBlock([weakSelf, weakRow, node, weakButton] {
        if (const std::shared_ptr<KesDisplay> self = weakSelf.lock())
            self->pushNode(node, weakButton.data(), weakRow.lock());
    });
}

// Has to run on every row of buttons before the controller gets it, which is why both the full
// redraw and pushChildren call it.
void KesDisplay::configureMouseDownHandlingForButtonRows(const KesPopupControlling::ButtonRows &rows)
{
    const std::weak_ptr<KesDisplay> weakSelf = weak_from_this();
    // Wraps a method of this class as a callback that does nothing once the display is gone.
    const auto withSelf = [weakSelf](void (KesDisplay::*method)(KesPopupWindowButton *)) {
        return [weakSelf, method](KesPopupWindowButton *button) {
            if (const std::shared_ptr<KesDisplay> self = weakSelf.lock())
                ((*self).*method)(button);
        };
    };
    for (const KesPopupWindowButtonRow::Ptr &row : rows) {
        if (!row)
            continue;
        for (KesPopupWindowButton *button : row->buttons()) {
            button->setMouseDownBlock(withSelf(&KesDisplay::closeOpenSubmenuForMouseDownOnButton));
            button->setMouseDownTrackingHoverBlock(
                withSelf(&KesDisplay::updateOpenSubmenuForMouseDownTrackingHoverOnButton));
            button->setOpenSubmenuExitBlock(withSelf(&KesDisplay::closeOpenSubmenuForExitToButton));
            button->setSubmenuToggleCloseBlock(withSelf(&KesDisplay::collapseSubmenuOpenedByButton));
        }
    }
}

// Returns false if the row has left the stack or the button or node is null. True means that the
// submenu is already open or that its children have been asked for, not that a row has appeared:
// pushChildren may still drop them.
bool KesDisplay::pushNode(const KesResolvedMenuNodePtr &node, KesPopupWindowButton *button,
                          const KesDisplayMenuRowPtr &row)
{
    const qsizetype rowIndex = indexOfRow(row);
    if (rowIndex < 0 || !button || !node)
        return false;
    // Read now and handed on, so that the mode at the time of the press counts even if the
    // children arrive later.
    const bool opensWithoutSelection =
        m_popupController && m_popupController->opensMenuWithoutInitialSelection();
    // The submenu is already open right after this row, so there is nothing to resolve.
    if (rowIndex + 1 < m_menuRows.size() && m_menuRows[rowIndex + 1]->sourceNode() == node)
        return true;
    const std::weak_ptr<KesDisplay> weakSelf = weak_from_this();
    const std::weak_ptr<KesDisplayMenuRow> weakRow = row;
    const std::weak_ptr<KesResolvedMenuNode> weakNode = node;
    const QPointer<KesPopupWindowButton> weakButton(button);
    // The completion may run after the popup has changed, so it holds everything weakly. The index
    // is only a hint of where the row was; pushChildren checks it against the row.
    node->resolveChildrenWithCompletion([weakSelf, weakRow, weakNode, weakButton, rowIndex,
                                         opensWithoutSelection](const KesResolvedMenuNodeList &children) {
        const std::shared_ptr<KesDisplay> self = weakSelf.lock();
        const KesDisplayMenuRowPtr pushedRow = weakRow.lock();
        const KesResolvedMenuNodePtr pushedNode = weakNode.lock();
        if (self && pushedRow && pushedNode)
            self->pushChildren(children, pushedNode, weakButton, pushedRow, rowIndex, opensWithoutSelection);
    });
    return true;
}

void KesDisplay::pushChildren(const KesResolvedMenuNodeList &children, const KesResolvedMenuNodePtr &node,
                              const QPointer<KesPopupWindowButton> &button, const KesDisplayMenuRowPtr &row,
                              qsizetype rowIndex, bool opensWithoutSelection)
{
    // Children that arrive after the popup changed are dropped.
    if (rowIndex >= m_menuRows.size() || m_menuRows[rowIndex] != row)
        return;
    // Lazy children can turn out to be empty, and then no row is opened and the present ones stay.
    if (displayableMenuItemCountInNodes(children) == 0)
        return;
    // Asked a second time because two presses can both get past the check in pushNode before the
    // children arrive; the second set is dropped here.
    if (rowIndex + 1 < m_menuRows.size() && m_menuRows[rowIndex + 1]->sourceNode() == node)
        return;
    const qint32 side = preferredPopupSide();
    const QPointF location = popupLocationForTransition(TransitionPush, side);
    // A submenu opened from another button of the same row, with all that follows it, must go
    // first so that the new row comes directly after its own.
    removeVisibleRowsAfterIndex(rowIndex, location, side);
    const KesDisplayMenuRowPtr pushed =
        KesDisplayMenuRow::rowWithNodes(children, node, lastClickedButtonFrame(), false);
    m_menuRows.append(pushed);
    KesPopupWindowButton *active = nullptr;
    const KesPopupWindowButtonRow::Ptr buttonRow = buttonRowForRow(
        pushed, m_menuRows.size() - 1, nullptr, TransitionPush, location, button.data(), &active);
    // The pressed button stays active and the new row opens with nothing selected in it.
    if (opensWithoutSelection && button)
        active = button.data();
    configureMouseDownHandlingForButtonRows({buttonRow});
    // If the controller declines, the row is taken off again, so that the stack keeps matching
    // what the window shows.
    if (!m_popupController || !m_popupController->pushPopupButtonRow(buttonRow, location, side, active)) {
        m_menuRows.removeOne(pushed);
        // Buttons the window never took are the display's to free.
        for (KesPopupWindowButton *made : buttonRow->buttons()) {
            if (!made->parent())
                made->deleteLater();
        }
    }
}

// Goes back one level. With a single row there is only something to go back to if it shows an
// initial submenu; otherwise the call does nothing.
void KesDisplay::popMenu()
{
    const KesDisplayMenuRowPtr current = currentMenuRow();
    if (!current)
        return;
    if (current->showsInitialDisplayBackButton() && m_menuRows.size() == 1) {
        // The initial display is suppressed, as the search would otherwise find the same submenu
        // again and the back button would lead nowhere.
        presentResolvedMenuNodes(m_rootResolvedMenuNodes, m_currentEvent, true, TransitionBackToRoot);
        return;
    }
    if (m_menuRows.size() < 2)
        return;
    const KesResolvedMenuNodePtr source = current->sourceNode();
    const qint32 side = preferredPopupSide();
    const QPointF location = popupLocationForTransition(TransitionPop, side);
    // When the controller can't take the row off, the stack has been put back as it was. The row
    // is then removed here and everything redrawn, with the button that opened it active.
    if (!removeLastVisibleRowAtLocation(location, side, nullptr)) {
        m_menuRows.removeLast();
        displayCurrentRowWithActiveNode(source, TransitionPop);
    }
}

void KesDisplay::showNextOverflowPageForRow(const KesDisplayMenuRowPtr &row)
{
    const qsizetype index = indexOfRow(row);
    if (index < 0)
        return;
    // Rows opened from the old page lose their source button. They can be dropped from the stack
    // alone, since the redraw below replaces all rows.
    while (m_menuRows.size() > index + 1)
        m_menuRows.removeLast();
    row->setOverflowPageIndex(row->overflowPageIndex() + 1);
    // Passed to buttonRowForRow through these members for just this one redraw, so they are set
    // before it and cleared after it. The frame is that of the button just clicked.
    m_overflowAnchorRow = row;
    m_overflowAnchor = lastClickedButtonFrame();
    displayCurrentRowWithActiveNode(nullptr, TransitionNextPage);
    m_overflowAnchorRow.reset();
    m_overflowAnchor = QRectF();
}

void KesDisplay::closeOpenSubmenuForMouseDownOnButton(KesPopupWindowButton *button)
{
    closeOpenSubmenuForButtonOutsideCurrentSubmenu(button);
}

void KesDisplay::closeOpenSubmenuForExitToButton(KesPopupWindowButton *button)
{
    closeOpenSubmenuForButtonOutsideCurrentSubmenu(button);
}

// Closes one level at most, the last row, and nothing if the button belongs to that row or opened
// it.
void KesDisplay::closeOpenSubmenuForButtonOutsideCurrentSubmenu(KesPopupWindowButton *button)
{
    if (m_menuRows.size() < 2 || buttonIsInCurrentSubmenuOrParent(button))
        return;
    const qint32 side = preferredPopupSide();
    const QPointF location = popupLocationForTransition(TransitionPop, side);
    // The button may go with the row it is in: keep what is needed of it first.
    const KesResolvedMenuNodePtr represented = button ? button->representedMenuNode() : nullptr;
    if (!removeLastVisibleRowAtLocation(location, side, button)) {
        m_menuRows.removeLast();
        displayCurrentRowWithActiveNode(represented, TransitionPop);
    }
}

// Take a submenu opened from button A, with item X in it and button B beside A. A has a child
// button and represents the source, and X's parent button is A, so both give true. B has neither
// and gives false, which closes the submenu. A null button gives false as well.
bool KesDisplay::buttonIsInCurrentSubmenuOrParent(KesPopupWindowButton *button) const
{
    const KesDisplayMenuRowPtr current = currentMenuRow();
    if (!current || !current->sourceNode() || !button)
        return false;
    const KesResolvedMenuNodePtr &source = current->sourceNode();
    if (button->childButton())
        return button->representedMenuNode() == source;
    if (KesPopupWindowButton *parent = button->parentButton())
        return parent->representedMenuNode() == source;
    return false;
}

void KesDisplay::collapseSubmenuOpenedByButton(KesPopupWindowButton *button)
{
    if (!button)
        return;
    const KesResolvedMenuNodePtr represented = button->representedMenuNode();
    if (!represented)
        return;
    for (qsizetype i = 0; i < m_menuRows.size(); ++i) {
        if (m_menuRows[i]->sourceNode() == represented) {
            // Keeps the rows up to the one holding the button. With rows root, A and B, collapsing
            // A finds i = 1 and removes everything after index 0, so B goes too. At i = 0 the row
            // is an initial submenu with no row before it, and it stays.
            if (i > 0) {
                const qint32 side = preferredPopupSide();
                removeVisibleRowsAfterIndex(i - 1, popupLocationForTransition(TransitionPop, side), side);
            }
            return;
        }
    }
}

void KesDisplay::updateOpenSubmenuForMouseDownTrackingHoverOnButton(KesPopupWindowButton *button)
{
    if (!button)
        return;
    // Closing the other submenu can delete this button with its row, so it is checked again before
    // use. If its own submenu is already open it has a child button and isn't opened twice.
    const QPointer<KesPopupWindowButton> guard(button);
    closeOpenSubmenuForButtonOutsideCurrentSubmenu(button);
    if (guard && guard->hasSecondaryAction() && !guard->childButton())
        guard->performSecondaryAction();
}

// Takes the last row off both the stack and the window, or off neither: the row is put back if the
// controller declines, and false leaves the next step to the caller. The first row is never
// removed here.
bool KesDisplay::removeLastVisibleRowAtLocation(QPointF location, qint32 preferredSide,
                                                KesPopupWindowButton *activeButton)
{
    if (m_menuRows.size() < 2)
        return false;
    const KesDisplayMenuRowPtr removed = m_menuRows.takeLast();
    if (!m_popupController ||
        !m_popupController->popLastPopupButtonRowWithLocation(location, preferredSide, activeButton)) {
        m_menuRows.append(removed);
        return false;
    }
    return true;
}

void KesDisplay::removeVisibleRowsAfterIndex(qsizetype index, QPointF location, qint32 preferredSide)
{
    while (m_menuRows.size() > index + 1) {
        // Where the controller declines, the row still leaves the stack. Each pass thus shortens
        // the stack by one and the loop ends.
        if (!removeLastVisibleRowAtLocation(location, preferredSide, nullptr))
            m_menuRows.removeLast();
    }
}

KesPopupWindowButton *
KesDisplay::firstActiveSelectionButtonInButtons(const QList<KesPopupWindowButton *> &buttons)
{
    for (KesPopupWindowButton *button : buttons) {
        if (button && button->isEnabled() && button->acceptsActiveSelection())
            return button;
    }
    return nullptr;
}

KesPopupWindowButton *KesDisplay::buttonForNode(const KesResolvedMenuNodePtr &node,
                                                const QList<KesPopupWindowButton *> &buttons)
{
    // Without this a null node would match a button that represents no node.
    if (!node)
        return nullptr;
    for (KesPopupWindowButton *button : buttons) {
        if (button && button->representedMenuNode() == node)
            return button;
    }
    return nullptr;
}

// Nodes ----------------------------------------------------------------------------------------------------

qsizetype KesDisplay::displayableMenuItemCountInNodes(const KesResolvedMenuNodeList &nodes)
{
    // A section counts for what it contains and a submenu as one item, whatever it holds. A
    // section of two actions followed by a submenu of five gives 3.
    qsizetype count = 0;
    for (const KesResolvedMenuNodePtr &node : nodes) {
        if (!node)
            continue;
        const KesMenuNode *menuNode = node->menuNode().get();
        if (dynamic_cast<const KesMenuAction *>(menuNode) || dynamic_cast<const KesMenuSubmenu *>(menuNode))
            ++count;
        else if (dynamic_cast<const KesMenuSection *>(menuNode))
            count += displayableMenuItemCountInNodes(node->children());
    }
    return count;
}

bool KesDisplay::resolvedMenuNodeCanOpenSubmenu(const KesResolvedMenuNodePtr &node)
{
    if (!node)
        return false;
    // Children not yet resolved count as something to open, without resolving them here. If they
    // prove empty, pushChildren shows nothing.
    if (node->hasLazyChildren())
        return true;
    return displayableMenuItemCountInNodes(node->children()) > 0;
}

// Searches depth first in menu order and returns the first match. A submenu is tested before its
// children, so an outer one wins over one inside it. Sections are searched but never returned, and
// the children of actions aren't searched.
KesResolvedMenuNodePtr KesDisplay::initialDisplaySubmenuNodeInNodes(const KesResolvedMenuNodeList &nodes)
{
    for (const KesResolvedMenuNodePtr &node : nodes) {
        if (!node)
            continue;
        const KesMenuNode *menuNode = node->menuNode().get();
        const bool submenu = dynamic_cast<const KesMenuSubmenu *>(menuNode) != nullptr;
        if (submenu && menuNode->wantsInitialDisplay())
            return node;
        if (submenu || dynamic_cast<const KesMenuSection *>(menuNode)) {
            if (KesResolvedMenuNodePtr found = initialDisplaySubmenuNodeInNodes(node->children()))
                return found;
        }
    }
    return nullptr;
}
