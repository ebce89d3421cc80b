#pragma once

// A dropdown menu of the popup: its items stacked in a document view inside a scroll area, so that a menu
// taller than the room on screen scrolls, always ending on an item boundary (the window picks the height).
// The scroller is an overlay: a thin bar on top of the items' right edge that shows while the menu scrolls
// (and when flashed) and hides again, so the items keep the menu's whole width and only leave a trailing
// inset for it.
//
// The items clip their drawing to the backdrop's rounded outline themselves, and the separators and the
// scroller keep clear of the corners, so nothing of the menu reaches past the rounded shape. Main thread.

#include "Platform/notification/NotificationCenter.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <functional>

class KesPopupWindowMenuDocumentView;
class QScrollArea;
class QScrollBar;

class KesPopupWindowMenuView : public QWidget {
    Q_OBJECT
public:
    using ScrollBlock = std::function<void(KesPopupWindowMenuView *)>;

    /// A menu of the content size, at (0, 0).
    explicit KesPopupWindowMenuView(const QSizeF &contentSize, QWidget *parent = nullptr);
    ~KesPopupWindowMenuView() override;

    KesPopupWindowMenuDocumentView *documentView() const { return m_documentView; }
    QScrollArea *scrollView() const { return m_scrollView; }
    /// The overlay scroller.
    QScrollBar *scroller() const { return m_scroller; }
    double naturalWidth() const { return m_naturalWidth; }
    double naturalHeight() const { return m_naturalHeight; }

    /// The menu is shorter than its items.
    bool scrolls() const;
    double maxScrollOffset() const;
    /// The distance scrolled from the top.
    double scrollOffset() const;
    /// Clamped to 0...maxScrollOffset and rounded to whole points; scrolls (and notifies) only on a change.
    void setScrollOffset(double offset);
    /// Shows the scroller for a moment when the menu scrolls.
    void flashScrollBar();
    bool scrollerVisible() const;

    void setDidScroll(ScrollBlock block) { m_didScroll = std::move(block); }
    bool restoredScrollOffset() const { return m_restoredScrollOffset; }
    void setRestoredScrollOffset(bool restored) { m_restoredScrollOffset = restored; }

    /// Moves and sizes the menu and lays it out at once (a hidden widget would hear of its size only when
    /// shown).
    void setFrame(const QRectF &frame);
    /// Fits the scroll area, the document view, the items' widths and the scroller to the bounds.
    void layoutMenu();
    void clipViewBoundsDidChange();

    /// The separator lines of the document view are the frames of this object name.
    static QString separatorObjectName() { return QStringLiteral("separator"); }
    /// A one-point rule in the label colour, faint.
    static QColor separatorColor();
    /// Recolours the separators and the scroller for the popup's current look.
    void popupStyleDidChange();

    /// How long a flashed or scrolled scroller stays.
    static constexpr int kScrollerShowMs = 1000;
    static constexpr int kScrollerWidthPoints = 8;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showScrollerForAMoment();
    void updateScrollerStyle();

    KesPopupWindowMenuDocumentView *m_documentView = nullptr;
    QScrollArea *m_scrollView = nullptr;
    QScrollBar *m_scroller = nullptr;
    QTimer m_scrollerHideTimer;
    double m_naturalWidth = 0;
    double m_naturalHeight = 0;
    ScrollBlock m_didScroll;
    bool m_restoredScrollOffset = false;
    bool m_syncing = false;
    platform::NotificationObservation m_configObservation;
};
