#pragma once

// One button of the popup: a button of the bar, the back button (role 1), the overflow continuation
// ("More", role 2) button, or an item of a dropdown menu. The display and the popup controller create and
// configure buttons, the popup window sizes and places them, and the controller, as every button's
// delegate, decides hover, keyboard selection, submenus and what a press does.
//
// A live button does not redraw on every state change: it keeps three pre-rendered state images (normal,
// highlighted, submenu open) at the scale of the device it paints on and only chooses which one to paint.
// They are rebuilt after something drawn changed or the scale changed (another screen). The class methods
// measure and draw buttons for the live popup, the display's width budget, the window's layout and the
// settings' appearance preview alike.
//
// Geometry is in Qt logical pixels (the popup's points) with Qt's top-left origin; the vertical offsets of
// the popup configuration (imageOffset, textPosition) are measured up from a button's bottom edge. Main
// thread only.

#include "Kes/popup/KesIcon.h"
#include "Kes/popup/KesTextAttributes.h"
#include "Platform/notification/NotificationCenter.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QMetaObject>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class KesPopupWindowBackgroundView;
class KesResolvedMenuNode;
class XVPopupWindowButtonDelegate;
class QPainter;
class QWindow;

class KesPopupWindowButton : public QAbstractButton {
    Q_OBJECT
public:
    using Block = std::function<void()>;
    using ButtonBlock = std::function<void(KesPopupWindowButton *)>;

    enum Role : qint64 { RoleOrdinary = 0, RoleBack = 1, RoleMore = 2 };
    enum SubmenuRevealKind : qint64 { RevealNone = 0, RevealOwnSubmenu = 1, RevealContextSubmenu = 2 };
    /// KesPresentationMode: 1 icon (title only without a drawable icon), 2 text, 3 icon and text.
    enum PresentationMode : qint32 { ModeIcon = 1, ModeText = 2, ModeIconAndText = 3 };
    /// Chevron directions.
    enum Direction { DirectionDown = 0, DirectionUp = 1, DirectionRight = 2 };
    enum class StateLayer { None, Normal, Highlight, SubmenuOpen };

    explicit KesPopupWindowButton(const QRect &frame = QRect(), QWidget *parent = nullptr);
    ~KesPopupWindowButton() override;

    // Properties ------------------------------------------------------------------------------------------

    QString title() const { return m_title; }
    /// A null title is stored as "".
    void setTitle(const QString &title);
    KesIcon::Ptr icon() const { return m_icon; }
    void setIcon(const KesIcon::Ptr &icon);
    QColor itemColor() const { return m_itemColor; }
    void setItemColor(const QColor &color);
    QString tip() const { return m_tip; }
    void setTip(const QString &tip) { m_tip = tip; }
    QString layoutName() const { return m_layoutName; }
    void setLayoutName(const QString &name);
    QString actionTitle() const { return m_actionTitle; }
    void setActionTitle(const QString &title);
    qint32 presentationMode() const { return m_presentationMode; }
    void setPresentationMode(qint32 mode);
    qint64 role() const { return m_role; }
    void setRole(qint64 role);
    QString pageIndicatorTitle() const { return m_pageIndicatorTitle; }
    void setPageIndicatorTitle(const QString &title);
    /// Buttons with equal identifiers (two null ones included) share a bar segment.
    QString layoutSegmentIdentifier() const { return m_layoutSegmentIdentifier; }
    void setLayoutSegmentIdentifier(const QString &identifier) { m_layoutSegmentIdentifier = identifier; }
    bool showsSubmenuIndicator() const { return m_showsSubmenuIndicator; }
    void setShowsSubmenuIndicator(bool shows);
    bool menuItemStyle() const { return m_menuItemStyle; }
    void setMenuItemStyle(bool menuItem);
    bool menuItemIconColumn() const { return m_menuItemIconColumn; }
    void setMenuItemIconColumn(bool iconColumn);
    double menuItemTrailingInset() const { return m_menuItemTrailingInset; }
    void setMenuItemTrailingInset(double inset);
    bool submenuOpen() const { return m_submenuOpen; }
    void setSubmenuOpen(bool open);
    bool primaryActionEnabled() const { return m_primaryActionEnabled; }
    void setPrimaryActionEnabled(bool enabled);
    /// Why the button's action cannot run as it is; null for none. A button with one is drawn dimmed like
    /// a disabled one and its tip says why, but a press still runs the primary action, which asks the user
    /// for what is missing.
    QString attentionTip() const { return m_attentionTip; }
    void setAttentionTip(const QString &tip);
    bool activatesPrimaryActionOnMouseDown() const { return m_activatesPrimaryActionOnMouseDown; }
    void setActivatesPrimaryActionOnMouseDown(bool activates)
    {
        m_activatesPrimaryActionOnMouseDown = activates;
    }
    bool acceptsActiveSelection() const { return m_acceptsActiveSelection; }
    /// Turning it off while active deactivates the button.
    void setAcceptsActiveSelection(bool accepts);
    qint64 submenuRevealKind() const { return m_submenuRevealKind; }
    void setSubmenuRevealKind(qint64 kind) { m_submenuRevealKind = kind; }
    std::shared_ptr<KesResolvedMenuNode> representedMenuNode() const { return m_representedMenuNode.lock(); }
    void setRepresentedMenuNode(const std::weak_ptr<KesResolvedMenuNode> &node)
    {
        m_representedMenuNode = node;
    }
    bool primaryButton() const { return m_primaryButton; }
    void setPrimaryButton(bool primary) { m_primaryButton = primary; }
    bool leftmost() const { return m_leftmost; }
    void setLeftmost(bool leftmost);
    bool rightmost() const { return m_rightmost; }
    void setRightmost(bool rightmost);
    KesPopupWindowButton *nextButton() const { return m_nextButton; }
    void setNextButton(KesPopupWindowButton *button) { m_nextButton = button; }
    KesPopupWindowButton *prevButton() const { return m_prevButton; }
    void setPrevButton(KesPopupWindowButton *button) { m_prevButton = button; }
    KesPopupWindowButton *parentButton() const { return m_parentButton; }
    void setParentButton(KesPopupWindowButton *button) { m_parentButton = button; }
    KesPopupWindowButton *childButton() const { return m_childButton; }
    void setChildButton(KesPopupWindowButton *button) { m_childButton = button; }
    bool mouseInside() const { return m_mouseInside; }
    void setMouseInside(bool inside) { m_mouseInside = inside; }
    std::shared_ptr<XVPopupWindowButtonDelegate> popupButtonDelegate() const { return m_delegate.lock(); }
    void setPopupButtonDelegate(const std::weak_ptr<XVPopupWindowButtonDelegate> &delegate)
    {
        m_delegate = delegate;
    }

    // Derived -----------------------------------------------------------------------------------------------

    /// The delegate's active button is this one.
    bool isActive() const;
    /// Enabled, accepts active selection and active.
    bool drawsHighlight() const;
    /// The back and the continuation buttons.
    bool usesNavigationButtonGeometry() const { return m_role == RoleBack || m_role == RoleMore; }
    bool hasSecondaryAction() const { return static_cast<bool>(m_secondaryButtonBlock); }
    /// A menu item counts only where it can be seen (scrolled partly out of its menu); others their bounds.
    QRectF visibleBounds() const;
    /// The nearest ancestor that is a backdrop, or null.
    KesPopupWindowBackgroundView *bgView() const;
    QWidget *popupWindow() const { return window(); }

    // Accessibility, as set by the update methods.
    QString accessibilityTitle() const { return m_title; }
    QString accessibilityHelp() const { return m_accessibilityHelp; }
    bool accessibilityIsMenuButton() const { return m_accessibilityMenuButton; }

    // Blocks and actions ----------------------------------------------------------------------------------

    /// The primary action; also the control's own action, so an accessibility press (click()) runs it.
    void setTargetBlock(Block block);
    void setSecondaryTargetBlock(Block block);
    void setMouseDownBlock(ButtonBlock block) { m_mouseDownBlock = std::move(block); }
    void setMouseDownTrackingHoverBlock(ButtonBlock block)
    {
        m_mouseDownTrackingHoverBlock = std::move(block);
    }
    void setOpenSubmenuExitBlock(ButtonBlock block) { m_openSubmenuExitBlock = std::move(block); }
    void setSubmenuToggleCloseBlock(ButtonBlock block) { m_submenuToggleCloseBlock = std::move(block); }

    void performPrimaryAction();
    void performSecondaryAction();
    void performMouseDownTrackingHoverAction();
    void performOpenSubmenuExitAction();
    /// Closes the submenu this button opened, through the toggle-close block.
    void performSubmenuToggleCloseAction();

    /// Tells the delegate of the press, then runs the mouse-down block.
    void handleMouseDown();
    /// With this button's context submenu open and a toggle-close block: runs the block, true.
    bool handleSecondaryClickToggleClose();
    /// Making active only when the button accepts it; making inactive only when it is active.
    void setActive(bool active);
    /// Repairs a missed enter or exit: only when the pointer's being inside equals entered and differs from
    /// mouseInside, mouseInside changes and the delegate hears of it. globalPointer: the pointer in Qt's
    /// global coordinates, read once by the caller for all the buttons it refreshes (each read is a round
    /// trip to the X server).
    void refreshMouseInsideForEntered(bool entered, QPointF globalPointer);
    /// Takes the button out of its parent; clears hover and the active state.
    void removeFromSuperview();

    void updateAccessibilityTitleAndTip();
    void updateAccessibilitySubmenuState();
    /// Runs the secondary action when there is one.
    bool accessibilityPerformShowMenu();

    /// Shows the state image for the current highlight and submenu state.
    void setNeedsDisplayForHighlight();
    void popupStyleDidChange();

    // State images ------------------------------------------------------------------------------------------

    void setUpStateLayersIfNeeded();
    /// Marks the images for rebuilding and repaints.
    void invalidateCachedStateLayers();
    bool cachedStateLayersInvalid() const { return m_cachedStateLayersInvalid; }
    double cachedStateLayerScale() const { return m_cachedStateLayerScale; }
    /// The window's device pixel ratio, else the primary screen's, else 2; never below 1.
    double stateLayerScale() const;
    /// Rebuilds the images at the scale when they are invalid or were made for another scale; nothing for
    /// empty bounds or without a backdrop's outline.
    void updateStateLayers(double scale);
    void updateStateLayers() { updateStateLayers(stateLayerScale()); }
    void updateStateLayerVisibility();
    /// Which image shows.
    StateLayer visibleStateLayer() const { return m_visibleStateLayer; }
    /// The cached image of a state (null before it was made).
    QImage stateLayerImage(StateLayer layer) const;
    QImage newStateImage(bool highlighted, bool submenuOpen, double scale) const;
    /// How many times the images were rebuilt.
    int stateImageBuildCount() const { return m_stateImageBuildCount; }

    // Drawing (class methods) -----------------------------------------------------------------------------

    static void drawBounds(QPainter &painter, const QRectF &bounds, const QPainterPath &boundaryPath,
                           const QPointF &boundaryPathTx, bool disabled, bool highlighted, bool submenuOpen,
                           const KesIcon::Ptr &icon, const QColor &itemColor, const QString &title,
                           qint32 presentationMode, const QMarginsF &contentInsets,
                           bool showsSubmenuIndicator);
    static void drawMenuItemBounds(QPainter &painter, const QRectF &bounds, bool disabled, bool highlighted,
                                   bool submenuOpen, const KesIcon::Ptr &icon, bool iconColumn,
                                   double trailingInset, const QColor &itemColor, const QString &title,
                                   bool showsSubmenuIndicator);
    static void drawNavigationBounds(QPainter &painter, const QRectF &bounds,
                                     const QPainterPath &boundaryPath, const QPointF &boundaryPathTx,
                                     bool disabled, bool highlighted, qint64 role,
                                     const QString &pageIndicatorTitle, bool leftmost, bool rightmost);
    static void drawChevronInRect(QPainter &painter, const QRectF &rect, int direction, double lineWidth,
                                  const QColor &color);
    static void drawIndicatorChevronInRect(QPainter &painter, const QRectF &rect, int direction,
                                           const QColor &color);
    /// A rounded rectangle of radius max(cornerRadius − highlightInset, 4) with an inset highlight, else
    /// plain.
    static void fillHighlightRect(QPainter &painter, const QRectF &rect, const QColor &color);

    // Deciding ----------------------------------------------------------------------------------------------

    static bool shouldDrawIcon(const KesIcon::Ptr &icon, const QString &title, qint32 presentationMode);
    static bool shouldDrawTitle(const QString &title, const KesIcon::Ptr &icon, qint32 presentationMode);
    static bool actionTitleIsDistinctFromLayoutName(const QString &actionTitle, const QString &layoutName);
    /// The tooltip, or a null string for none.
    static QString resolvedTipForTitle(const QString &title, const KesIcon::Ptr &icon,
                                       qint32 presentationMode, const QString &layoutName = QString(),
                                       const QString &actionTitle = QString());

    // Colours
    // -------------------------------------------------------------------------------------------------

    static QColor foregroundColorForHighlighted(bool highlighted, bool disabled);
    static QColor submenuOpenBackgroundColor();
    static KesTextAttributes textAttributesWithForegroundColor(const QColor &color);
    static QColor pageIndicatorForegroundColorForForegroundColor(const QColor &color);
    static KesTextAttributes pageIndicatorTextAttributesWithForegroundColor(const QColor &color);

    // Measuring
    // -----------------------------------------------------------------------------------------------

    static QSizeF sizeForIcon(const KesIcon::Ptr &icon, const QString &title);
    static QSizeF sizeForIcon(const KesIcon::Ptr &icon, const QString &title, qint32 presentationMode);
    static QSizeF sizeForIcon(const KesIcon::Ptr &icon, const QString &title, qint32 presentationMode,
                              bool showsSubmenuIndicator);
    static QSizeF sizeForOverflowContinuationWithPageIndicatorTitle(const QString &pageIndicatorTitle);
    static QSizeF menuItemSizeForTitle(const QString &title, bool iconColumn, bool showsSubmenuIndicator);
    static QSizeF pageIndicatorSizeForTitle(const QString &title);

    // Metrics
    // ---------------------------------------------------------------------------------------------------

    static QSizeF indicatorChevronSizeForDirection(int direction);
    static double indicatorChevronLineWidth();
    static double indicatorChevronGap();
    static QSizeF chevronSizeForTipDepth(double tipDepth, int direction);
    static double chevronTipDepthForHeight(double height, double openSpanFactor, double minimumTipDepth);
    static double navigationChevronTipDepthForHeight(double height);
    static double pageIndicatorChevronGap();
    static double iconTextGapForIconHeight(double iconHeight);
    static double menuItemHeight();
    static double menuItemIconHeight();
    static QSizeF menuItemChevronSize();
    static bool drawsSubmenuIndicatorChevron();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool event(QEvent *event) override;

private:
    void primaryMouseDown(QMouseEvent *event);
    void secondaryMouseDown(QMouseEvent *event);
    void handOverClick(QMouseEvent *event, bool performed);
    void followWindowScreen();
    /// The content insets of a bar button: the end padding at the ends of its segment.
    QMarginsF barContentInsets() const;
    void drawState(QPainter &painter, bool highlighted, bool submenuOpen) const;
    bool trackingIgnored() const;

    QString m_title = QStringLiteral("");
    KesIcon::Ptr m_icon;
    QColor m_itemColor;
    QString m_tip;
    QString m_layoutName;
    QString m_actionTitle;
    qint32 m_presentationMode = ModeIcon;
    qint64 m_role = RoleOrdinary;
    QString m_pageIndicatorTitle;
    QString m_layoutSegmentIdentifier;
    bool m_showsSubmenuIndicator = false;
    bool m_menuItemStyle = false;
    bool m_menuItemIconColumn = false;
    double m_menuItemTrailingInset = 0;
    bool m_submenuOpen = false;
    bool m_primaryActionEnabled = true;
    QString m_attentionTip;
    bool m_activatesPrimaryActionOnMouseDown = false;
    bool m_acceptsActiveSelection = true;
    qint64 m_submenuRevealKind = RevealNone;
    std::weak_ptr<KesResolvedMenuNode> m_representedMenuNode;
    bool m_primaryButton = false;
    bool m_leftmost = false;
    bool m_rightmost = false;
    QPointer<KesPopupWindowButton> m_nextButton;
    QPointer<KesPopupWindowButton> m_prevButton;
    QPointer<KesPopupWindowButton> m_parentButton;
    QPointer<KesPopupWindowButton> m_childButton;
    bool m_mouseInside = false;
    std::weak_ptr<XVPopupWindowButtonDelegate> m_delegate;

    Block m_buttonBlock;
    Block m_secondaryButtonBlock;
    ButtonBlock m_mouseDownBlock;
    ButtonBlock m_mouseDownTrackingHoverBlock;
    ButtonBlock m_openSubmenuExitBlock;
    ButtonBlock m_submenuToggleCloseBlock;

    QString m_accessibilityHelp;
    bool m_accessibilityMenuButton = false;

    bool m_stateLayersSetUp = false;
    QImage m_normalStateLayer;
    QImage m_highlightStateLayer;
    QImage m_submenuOpenStateLayer;
    bool m_cachedStateLayersInvalid = true;
    double m_cachedStateLayerScale = 0;
    StateLayer m_visibleStateLayer = StateLayer::None;
    int m_stateImageBuildCount = 0;

    platform::NotificationObservation m_configObservation;
    QPointer<QWindow> m_observedWindow;
    QMetaObject::Connection m_screenConnection;
};
