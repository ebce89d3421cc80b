#pragma once

// A button row as the popup window placed it: a bar of segments, each on its own backdrop, or a dropdown
// menu on one backdrop, with the row's size and the point that lines up with its anchor. Lives in the
// window's list of visible rows until replaced or removed.

#include "Kes/popup/KesPopupWindowButtonRow.h"

#include <QList>
#include <QPointer>
#include <QRectF>

#include <memory>

class KesPopupWindowBackgroundView;
class KesPopupWindowMenuView;

class KesPopupWindowArrangedRow {
public:
    using Ptr = std::shared_ptr<KesPopupWindowArrangedRow>;

    KesPopupWindowButtonRow::Ptr layout;
    /// One per segment, or one for a menu; pooled by the window.
    QList<KesPopupWindowBackgroundView *> backgroundViews;
    /// Each backdrop's frame relative to the row's origin (Qt's top-left origin), same order.
    QList<QRectF> backgroundLocalFrameValues;
    double width = 0;
    double height = 0;
    bool vertical = false;
    QPointer<KesPopupWindowMenuView> menuView;
    /// A menu's full size before any scrolling (0 for bars).
    double naturalWidth = 0;
    double naturalHeight = 0;
    /// A menu's item bottoms, measured from its top, in item order.
    QList<double> lineBottoms;
    /// From the row's left edge to the point that lines up with the row's anchor.
    double alignmentOffset = 0;

    /// The identifier of the row's button row; empty without one.
    QString identifier() const { return layout ? layout->identifier() : QString(); }
};
