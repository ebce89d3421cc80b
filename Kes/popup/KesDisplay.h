#pragma once

// The popup of a selection event, as a stack of menu rows: the root row (or an initially displayed
// submenu, or a transient row) and one row per open submenu. The display builds the buttons of each row
// (node buttons, a back button, a More button), picks the primary and the active button, decides where
// the popup goes and on which side of its anchor, and tells the popup controller which change to make on
// screen. Presses come back through the buttons' blocks: a submenu button pushes a row (its children may
// arrive later), an action button performs its node, back pops, More shows the row's next page.
//
// Which nodes of a row are on screen at once is the paging half (KesDisplayPaging.cpp): sections of a
// row, bar widths, the width budget at the popup's location and the greedy split into overflow pages.
// Where the popup goes, and handing rows to the controller, is KesDisplayPlacement.cpp.
//
// Positions are the popup's screen coordinates (KesPopupScreens: points, y up); the event's points and
// selection bounds are physical pixels with a top-left origin and are converted where they are read.
// Main thread only; the buttons' blocks hold the display weakly.

#include "Kes/actions/KesEventDisplaying.h"
#include "Kes/popup/KesDisplayMenuPage.h"
#include "Kes/popup/KesDisplayMenuRow.h"
#include "Kes/popup/KesDisplayMenuSection.h"
#include "Kes/popup/KesPopupControlling.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class KesPopupWindowButton;

class KesDisplay : public KesEventDisplaying, public std::enable_shared_from_this<KesDisplay> {
public:
    /// The kind of change asked of the controller.
    enum Transition : qint32 {
        TransitionNew = 0,
        TransitionTransient = 1,
        TransitionPush = 2,
        TransitionPop = 3,
        TransitionNextPage = 4,
        TransitionBackToRoot = 5,
    };
    /// The side passed to the controller.
    enum Side : qint32 { SideAbove = 0, SideBelow = 1 };

    /// What placing the popup reads of an event: the gesture's points and the selection's bounds, in the
    /// capture's physical pixels with a top-left origin.
    struct EventPlacement {
        bool synthetic = false;
        QPointF locationStart;
        QPointF locationEnd;
        bool hasSelectionBounds = false;
        QRectF selectionBounds;
    };
    static EventPlacement placementOfEvent(const KesEventPtr &event);

    /// Where the display reads the screens, the pointer and events; empty members use KesPopupScreens
    /// and the event itself.
    struct Environment {
        /// The pointer, popup coordinates.
        std::function<QPointF()> pointerLocation;
        /// The available area of the screen holding a point (else the nearest screen), popup coordinates.
        std::function<QRectF(QPointF)> visibleFrameForPoint;
        /// A rectangle of the capture (physical pixels, top-left origin) in popup coordinates.
        std::function<QRectF(const QRectF &)> rectFromFlippedPhysical;
        std::function<EventPlacement(const KesEventPtr &)> eventPlacement;
    };

    explicit KesDisplay(std::shared_ptr<KesPopupControlling> controller, Environment environment = {});
    ~KesDisplay() override;
    KesDisplay(const KesDisplay &) = delete;
    KesDisplay &operator=(const KesDisplay &) = delete;

    // Entry points -----------------------------------------------------------------------------------------

    void presentResolvedMenuNodes(const KesResolvedMenuNodeList &nodes, const KesEventPtr &event) override;
    void presentResolvedMenuNodes(const KesResolvedMenuNodeList &nodes, const KesEventPtr &event,
                                  bool suppressInitialDisplay, qint32 transition);
    /// One row of the nodes in place of the button pressed last; the event and the anchor stay.
    void presentTransientNodes(const KesMenuNodeList &nodes);
    void cancelPopupSlowly();
    /// Screen frame of the popup button pressed last; zero before any or without a controller.
    QRectF lastClickedButtonFrame() const;
    /// The pointer is over the popup (its mouse activity is not a selection).
    bool mouseIn() const;
    bool keyboardMode() const { return m_keyboardMode; }
    void setKeyboardMode(bool keyboardMode) { m_keyboardMode = keyboardMode; }

    const std::shared_ptr<KesPopupControlling> &popupController() const { return m_popupController; }
    const QList<KesDisplayMenuRowPtr> &menuRows() const { return m_menuRows; }
    const KesResolvedMenuNodeList &rootResolvedMenuNodes() const { return m_rootResolvedMenuNodes; }
    const KesEventPtr &currentEvent() const { return m_currentEvent; }
    QPointF currentMouseLocation() const { return m_currentMouseLocation; }
    void setCurrentMouseLocation(QPointF location) { m_currentMouseLocation = location; }

    // Rows and buttons -------------------------------------------------------------------------------------

    KesDisplayMenuRowPtr currentMenuRow() const;
    bool rowNeedsBackButton(const KesDisplayMenuRowPtr &row, qsizetype index) const;
    bool currentRowNeedsBackButton() const;
    void displayCurrentRowWithActiveNode(const KesResolvedMenuNodePtr &activeNode, qint32 transition);
    KesPopupControlling::ButtonRows buttonRowsWithActiveNode(const KesResolvedMenuNodePtr &activeNode,
                                                             qint32 transition, QPointF location,
                                                             KesPopupWindowButton **activeButtonOut);
    KesPopupWindowButtonRow::Ptr buttonRowForRow(const KesDisplayMenuRowPtr &row, qsizetype rowIndex,
                                                 const KesResolvedMenuNodePtr &activeNode, qint32 transition,
                                                 QPointF location, KesPopupWindowButton *sourceButton,
                                                 KesPopupWindowButton **activeButtonOut);
    QList<KesPopupWindowButton *> buttonsForRow(const KesDisplayMenuRowPtr &row, qsizetype rowIndex,
                                                const KesDisplayMenuPage &visiblePage, bool includeBack,
                                                const KesResolvedMenuNodePtr &activeNode, qint32 transition,
                                                KesPopupWindowButton **activeButtonOut);
    /// "root", "initial-<node>" or "row-<index>-<node>".
    QString layoutIdentifierForRow(const KesDisplayMenuRowPtr &row, qsizetype index) const;
    KesPopupWindowButton *newButtonForResolvedMenuNode(const KesResolvedMenuNodePtr &node,
                                                       const KesDisplayMenuRowPtr &row);
    KesPopupWindowButton *newBackButton();
    KesPopupWindowButton *newOverflowContinuationButtonForPage(const KesDisplayMenuPage &page,
                                                               const KesDisplayMenuRowPtr &row);
    void configureTooltipContextForButton(KesPopupWindowButton *button, const KesResolvedMenuNodePtr &node);
    void configureActionSubmenuForButton(KesPopupWindowButton *button, const KesResolvedMenuNodePtr &node,
                                         const KesDisplayMenuRowPtr &row);
    void configureMouseDownHandlingForButtonRows(const KesPopupControlling::ButtonRows &rows);

    /// Opens the node's submenu above the row; true when the row is on the stack and the button exists.
    bool pushNode(const KesResolvedMenuNodePtr &node, KesPopupWindowButton *button,
                  const KesDisplayMenuRowPtr &row);
    void popMenu();
    void showNextOverflowPageForRow(const KesDisplayMenuRowPtr &row);
    void closeOpenSubmenuForMouseDownOnButton(KesPopupWindowButton *button);
    void closeOpenSubmenuForExitToButton(KesPopupWindowButton *button);
    void closeOpenSubmenuForButtonOutsideCurrentSubmenu(KesPopupWindowButton *button);
    bool buttonIsInCurrentSubmenuOrParent(KesPopupWindowButton *button) const;
    void collapseSubmenuOpenedByButton(KesPopupWindowButton *button);
    void updateOpenSubmenuForMouseDownTrackingHoverOnButton(KesPopupWindowButton *button);
    bool removeLastVisibleRowAtLocation(QPointF location, qint32 preferredSide,
                                        KesPopupWindowButton *activeButton);
    void removeVisibleRowsAfterIndex(qsizetype index, QPointF location, qint32 preferredSide);

    static KesPopupWindowButton *
    firstActiveSelectionButtonInButtons(const QList<KesPopupWindowButton *> &buttons);
    static KesPopupWindowButton *buttonForNode(const KesResolvedMenuNodePtr &node,
                                               const QList<KesPopupWindowButton *> &buttons);

    // Nodes ------------------------------------------------------------------------------------------------

    /// Actions and submenus count one each, sections what they hold.
    static qsizetype displayableMenuItemCountInNodes(const KesResolvedMenuNodeList &nodes);
    static bool resolvedMenuNodeCanOpenSubmenu(const KesResolvedMenuNodePtr &node);
    /// Depth first: the first submenu that wants to open at once.
    static KesResolvedMenuNodePtr initialDisplaySubmenuNodeInNodes(const KesResolvedMenuNodeList &nodes);

    // Placement --------------------------------------------------------------------------------------------

    QPointF initialPopupAnchorForEvent(const KesEventPtr &event) const;
    qint32 preferredPopupSide() const;
    QPointF popupLocationForTransition(qint32 transition, qint32 preferredSide) const;
    static QPointF popupLocationForButtonFrame(const QRectF &frame, qint32 preferredSide);
    void showButtonRows(const KesPopupControlling::ButtonRows &rows, KesPopupWindowButton *activeButton,
                        QPointF location, qint32 preferredSide, qint32 transition);

    // Widths and overflow pages (KesDisplayPaging.cpp) -----------------------------------------------------

    KesDisplayMenuSectionList displaySectionsForNodes(const KesResolvedMenuNodeList &nodes) const;
    static KesDisplayMenuSection displaySectionWithNodes(const KesResolvedMenuNodeList &nodes,
                                                         quint64 sectionIndex, bool beginsNewPage);
    static bool sectionsForcePagination(const KesDisplayMenuSectionList &sections);
    bool rowIsDropdown(const KesDisplayMenuRowPtr &row) const;
    KesDisplayMenuPage visiblePageForSections(const KesDisplayMenuSectionList &sections, bool includeBack,
                                              QPointF location, const KesDisplayMenuRowPtr &row) const;
    void selectOverflowPageContainingNode(const KesResolvedMenuNodePtr &node,
                                          const KesDisplayMenuSectionList &sections, bool includeBack,
                                          QPointF location, const KesDisplayMenuRowPtr &row) const;
    KesDisplayMenuPageList overflowPagesForSections(const KesDisplayMenuSectionList &sections,
                                                    bool includeBack, double availableWidth) const;
    static KesDisplayMenuSectionList sectionsByAppendingNode(const KesResolvedMenuNodePtr &node,
                                                             const KesDisplayMenuSection &section,
                                                             const KesDisplayMenuSectionList &sections);
    static void appendNode(const KesResolvedMenuNodePtr &node, const KesDisplayMenuSection &section,
                           KesDisplayMenuSectionList &sections);
    static KesDisplayMenuSection fragmentOfSection(const KesDisplayMenuSection &section,
                                                   const KesResolvedMenuNodeList &nodes);
    double menuWidthForSections(const KesDisplayMenuSectionList &sections, bool includeBack) const;
    double menuWidthForSections(const KesDisplayMenuSectionList &sections, bool includeBack,
                                double overflowContinuationSegmentWidth) const;
    double widthForSection(const KesDisplayMenuSection &section) const;
    static qsizetype displayItemCountForSections(const KesDisplayMenuSectionList &sections);
    /// Virtual so that the paging can be checked with widths of a test's choosing.
    virtual double buttonWidthForNode(const KesResolvedMenuNodePtr &node) const;
    static double segmentWidthForButtonWidths(const QList<double> &widths);
    static double navigationSegmentWidth();
    /// "<index + 1>/<count>".
    static QString overflowPageIndicatorTitleForPageIndex(quint64 pageIndex, quint64 pageCount);
    virtual double overflowContinuationSegmentWidthForPageCount(quint64 count) const;
    double availableMenuWidthAtLocation(QPointF location) const;

private:
    qsizetype indexOfRow(const KesDisplayMenuRowPtr &row) const;
    void pushChildren(const KesResolvedMenuNodeList &children, const KesResolvedMenuNodePtr &node,
                      const QPointer<KesPopupWindowButton> &button, const KesDisplayMenuRowPtr &row,
                      qsizetype rowIndex, bool opensWithoutSelection);
    QPointF physicalToPopup(QPointF flippedPhysical) const;

    std::shared_ptr<KesPopupControlling> m_popupController;
    Environment m_environment;
    QList<KesDisplayMenuRowPtr> m_menuRows;
    KesResolvedMenuNodeList m_rootResolvedMenuNodes;
    KesEventPtr m_currentEvent;
    bool m_keyboardMode = false;
    QPointF m_currentMouseLocation;
    std::weak_ptr<KesDisplayMenuRow> m_overflowAnchorRow;
    QRectF m_overflowAnchor;
};
