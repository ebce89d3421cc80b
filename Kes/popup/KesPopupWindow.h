#pragma once

// The one window the popup bar and its submenus appear in. The controller hands it an ordered list of
// button rows (the root bar first, then one row per open submenu step); the window arranges each into a
// bar of segments or a dropdown menu, computes a frame for every row (the root bar beside the pointer,
// child bars under their parent, menus below, above or beside their source), keeps all rows on one
// screen's available area and sizes itself to their union. Frames and menu scroll offsets are remembered
// by row identifier, so a row rebuilt under the same identifier stays where it was.
//
// Geometry is in the popup's screen coordinates (KesPopupScreens: points, y up); a row's backdrops sit in
// the content view in Qt's top-down coordinates.
//
// The window never takes focus: it is override-redirect and frameless, its flags chosen once (changing
// them would recreate the native window). In keyboard mode it grabs the keyboard instead, retrying for a
// moment while another client (the desktop shortcut that summoned the popup) still holds it; a grab that
// cannot be had counts as losing key status. Hidden, it is transparent for input, so that the fade-out
// does not eat clicks meant for the application below; shown, it takes clicks on its rows, bar and
// dropdown alike, and a click beside or between rows reaches the application below. Without a compositor
// the window is also shaped to its rows (transparent parts would show black). Main thread only.

#include "Kes/popup/KesPopupShadow.h"
#include "Kes/popup/KesPopupWindowArrangedRow.h"
#include "Kes/popup/KesPopupWindowButtonRow.h"
#include "Kes/popup/KesPopupWindowSegment.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

class KesPopupWindowBackgroundView;
class KesPopupWindowButton;
class KesPopupWindowContentView;
class XVPopupWindowDelegate;

namespace platform {
class Compositor;
class InputShape;
} // namespace platform

class KesPopupWindow : public QWidget {
    Q_OBJECT
public:
    /// How the root row lines up horizontally: kind 1 its left edge at the value, kind 2 its right edge,
    /// any other kind centred on the pointer.
    struct HorizontalAnchor {
        qint64 kind = 0;
        double value = 0;
    };
    /// 1 below the pointer, 0 above it.
    enum PointerSide : qint32 { PointerSideAbove = 0, PointerSideBelow = 1 };
    using VisibleFrameProvider = std::function<QRectF(QPointF)>;

    static constexpr double kLevel = 990;
    /// How long keyboard mode keeps asking for the keyboard before it gives up.
    static constexpr int kKeyboardGrabRetryMs = 200;
    static constexpr int kKeyboardGrabRetryStepMs = 20;

    KesPopupWindow();
    ~KesPopupWindow() override;

    std::shared_ptr<XVPopupWindowDelegate> popupWindowDelegate() const { return m_delegate.lock(); }
    void setPopupWindowDelegate(const std::weak_ptr<XVPopupWindowDelegate> &delegate)
    {
        m_delegate = delegate;
    }
    bool keyboardMode() const { return m_keyboardMode; }
    void setKeyboardMode(bool keyboardMode) { m_keyboardMode = keyboardMode; }
    /// The window frame, for a single row stretched to reach past the pointer.
    QRectF extendedFrame() const;
    void setExtendedFrame(const QRectF &frame);
    /// The window frame of the last layout, popup coordinates.
    QRectF popupFrame() const { return m_popupFrame; }
    KesPopupWindowContentView *contentView() const { return m_contentView; }

    QList<KesPopupWindowBackgroundView *> allSegmentBackgroundViews() const
    {
        return m_segmentBackgroundViews;
    }
    qsizetype nextSegmentBackgroundViewIndex() const { return m_nextSegmentBackgroundViewIndex; }
    QHash<QString, QRectF> visibleRowScreenFrames() const { return m_visibleRowScreenFrames; }
    QList<KesPopupWindowArrangedRow::Ptr> visibleArrangedRows() const { return m_visibleArrangedRows; }
    QHash<QString, double> menuScrollOffsets() const { return m_menuScrollOffsets; }

    /// Where the available area of a point's screen is asked (KesPopupScreens by default; tests set one).
    void setVisibleFrameProvider(VisibleFrameProvider provider);

    // Rows --------------------------------------------------------------------------------------------------

    /// Forgets the frames, rows and scroll offsets of an earlier showing.
    void resetRowStackLayout();
    void preparePopupWithButtonRows(const QList<KesPopupWindowButtonRow::Ptr> &rows, QPointF pointerLocation,
                                    qint32 preferredPointerSide);
    /// Nothing for an empty list.
    void preparePopupWithButtonRows(const QList<KesPopupWindowButtonRow::Ptr> &rows, QPointF pointerLocation,
                                    qint32 preferredPointerSide, HorizontalAnchor anchor);
    void appendPopupButtonRow(const KesPopupWindowButtonRow::Ptr &row, QPointF pointerLocation,
                              qint32 preferredPointerSide);
    /// False, with nothing changed, when fewer than two rows are shown.
    bool removeLastPopupButtonRow(QPointF pointerLocation, qint32 preferredPointerSide);

    // Geometry ----------------------------------------------------------------------------------------------

    void updateGeometryForArrangedRows(const QList<KesPopupWindowArrangedRow::Ptr> &rows,
                                       QPointF pointerLocation, qint32 pointerSide, HorizontalAnchor anchor);
    QRectF frameForArrangedRow(const KesPopupWindowArrangedRow::Ptr &row, qsizetype index,
                               const KesPopupWindowArrangedRow::Ptr &previousRow, const QRectF &previousFrame,
                               QPointF pointerLocation, qint32 pointerSide, HorizontalAnchor anchor,
                               const QRectF &safeRect) const;
    QRectF rootFrameForArrangedRow(const KesPopupWindowArrangedRow::Ptr &row, QPointF pointerLocation,
                                   qint32 pointerSide, HorizontalAnchor anchor, const QRectF &safeRect) const;
    static QRectF childFrameForArrangedRow(const KesPopupWindowArrangedRow::Ptr &row,
                                           const QRectF &previousFrame, const QRectF &safeRect);
    /// Also sets the row's width, height and backdrop frame.
    static QRectF dropdownFrameForArrangedRow(const KesPopupWindowArrangedRow::Ptr &row,
                                              const KesPopupWindowArrangedRow::Ptr &previousRow,
                                              const QRectF &previousFrame, const QRectF &safeRect);
    QRectF safeRectForArrangedRows(const QList<KesPopupWindowArrangedRow::Ptr> &rows,
                                   QPointF pointerLocation) const;
    /// contentOrigin: the row's top-left corner in the content view.
    void positionArrangedRow(const KesPopupWindowArrangedRow::Ptr &row, QPointF contentOrigin);
    /// Shows the rows' backdrops, which are handed out hidden; the last step of a geometry update.
    void revealArrangedRows(const QList<KesPopupWindowArrangedRow::Ptr> &rows);

    static double hOffsetForButtons(const QList<KesPopupWindowButton *> &buttons, double boxWidth,
                                    QPointF pointerLocation, HorizontalAnchor anchor);
    static double vOffsetForPointerSide(qint32 side);
    static double constrainedOffsetForBoxSide(double side, double point, double min, double max,
                                              double preferredOffset);
    static double clampOrigin(double origin, double length, double min, double max);
    /// Halves away from zero.
    static QRectF roundFrameOrigin(const QRectF &frame);
    static QRectF extendFrame(const QRectF &frame, QPointF pointerLocation);
    static double dropdownHeightForRow(const KesPopupWindowArrangedRow::Ptr &row, double room);

    // Arranging rows ----------------------------------------------------------------------------------------

    void prewarmSegmentBackgroundViews();
    /// Empties and hides every pooled backdrop; handing out starts again at the first.
    void resetReusableSegmentViews();
    /// The next pooled backdrop, still hidden: the geometry update shows it with its row.
    KesPopupWindowBackgroundView *nextSegmentBackgroundViewForUse();
    KesPopupWindowBackgroundView *newSegmentBackgroundView();

    /// Groups adjacent buttons of the same kind and layout segment identifier.
    static QList<KesPopupWindowSegment::Ptr> segmentsForButtons(const QList<KesPopupWindowButton *> &buttons);
    static qint64 segmentKindForButtonRole(qint64 role)
    {
        return KesPopupWindowSegment::kindForButtonRole(role);
    }
    /// Places the segment's buttons on the backdrop at originX; returns the segment's width.
    static double arrangeSegment(const KesPopupWindowSegment::Ptr &segment, double originX,
                                 KesPopupWindowBackgroundView *backgroundView);
    KesPopupWindowArrangedRow::Ptr arrangeButtonRow(const KesPopupWindowButtonRow::Ptr &row);
    KesPopupWindowArrangedRow::Ptr arrangeVerticalButtonRow(const KesPopupWindowButtonRow::Ptr &row);

    static double rowAlignmentOffsetForButtons(const QList<KesPopupWindowButton *> &buttons, double boxWidth,
                                               qint64 anchorKind);
    /// The button's rectangle in the content view (right after arrangement: within its row).
    static QRectF rowLocalRectForButton(const KesPopupWindowButton *button);
    static double horizontalCenterOffsetForButton(const KesPopupWindowButton *button);
    static double horizontalRightOffsetForButton(const KesPopupWindowButton *button);

    // Showing -----------------------------------------------------------------------------------------------

    void showPopup();
    void hidePopupQuickly(bool quickly);
    /// Whether the keyboard grab is held.
    bool grabsKeyboard() const { return m_grabbingKeyboard; }
    /// Whether the window lets every click through to what lies below.
    bool transparentForInput() const;
    bool canBecomeKeyWindow() const { return m_keyboardMode; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// The transparent margin around the rows that holds their shadow: only where a compositor runs.
    int shadowMargin() const;
    void applyWindowFrame();
    void compositorDidChange();
    void setTransparentForInput(bool transparent);
    void startKeyboardGrab();
    void tryKeyboardGrab();
    void releaseKeyboardGrab();
    /// Clicks are taken on every visible row, bar and dropdown alike, and nowhere else.
    void updateInputShape();
    void updateWindowShape();
    /// A menu may be emptied from inside its own scroll notification: unless deleteNow it goes later.
    static void emptyBackgroundView(KesPopupWindowBackgroundView *view, bool deleteNow);

    std::weak_ptr<XVPopupWindowDelegate> m_delegate;
    bool m_keyboardMode = false;
    mutable std::mutex m_extendedFrameMutex;
    QRectF m_extendedFrame;
    QRectF m_popupFrame;
    KesPopupWindowContentView *m_contentView = nullptr;
    QList<KesPopupWindowBackgroundView *> m_segmentBackgroundViews;
    qsizetype m_nextSegmentBackgroundViewIndex = 0;
    QHash<QString, QRectF> m_visibleRowScreenFrames;
    QList<KesPopupWindowArrangedRow::Ptr> m_visibleArrangedRows;
    QHash<QString, double> m_menuScrollOffsets;
    VisibleFrameProvider m_visibleFrameProvider;

    bool m_grabbingKeyboard = false;
    QTimer m_grabRetryTimer;
    int m_grabAttemptsLeft = 0;
    std::shared_ptr<platform::InputShape> m_inputShape;
    std::shared_ptr<platform::Compositor> m_compositor;
    int m_compositorToken = 0;
    KesPopupShadow m_shadow;
};
