// Where the display's popup goes: its anchor, the side of the anchor, the location of each kind of change,
// and handing the rows to the controller.

#include "Kes/popup/KesDisplay.h"

#include "Kes/popup/KesPopupConfig.h"
#include "XVKit/XVDefaults.h"

namespace {

const QString kPopupUnderKey = QStringLiteral("PopupUnder");
const QString kAlwaysRespectPositionSettingKey = QStringLiteral("AlwaysRespectPositionSetting");
const QString kEnableSelectionBoundsAnchorKey = QStringLiteral("EnableSelectionBoundsAnchor");
/// How far (points) a drag must end above or below its start to move the bar to the other side.
constexpr double kSideSwitchDistancePoints = 20;

bool defaultsBool(const QString &key)
{
    return XVDefaults::defaults().boolForKey(key);
}

bool rowsHoldAButton(const KesPopupControlling::ButtonRows &rows)
{
    for (const KesPopupWindowButtonRow::Ptr &row : rows) {
        if (row && !row->buttons().isEmpty())
            return true;
    }
    return false;
}

} // namespace

KesDisplay::EventPlacement KesDisplay::placementOfEvent(const KesEventPtr &event)
{
    EventPlacement placement;
    if (!event)
        return placement;
    placement.synthetic = event->synthetic();
    placement.locationStart = event->locationStart().cgPoint();
    placement.locationEnd = event->locationEnd().cgPoint();
    placement.hasSelectionBounds = event->hasSelectionBounds();
    if (placement.hasSelectionBounds)
        placement.selectionBounds = event->selectionBounds();
    return placement;
}

// Placement ------------------------------------------------------------------------------------------------

QPointF KesDisplay::physicalToPopup(QPointF flippedPhysical) const
{
    return m_environment.rectFromFlippedPhysical(QRectF(flippedPhysical, QSizeF(0, 0))).topLeft();
}

QPointF KesDisplay::initialPopupAnchorForEvent(const KesEventPtr &event) const
{
    const EventPlacement placement = m_environment.eventPlacement(event);
    if (placement.synthetic && placement.hasSelectionBounds &&
        defaultsBool(kEnableSelectionBoundsAnchorKey)) {
        const QRectF bounds = m_environment.rectFromFlippedPhysical(placement.selectionBounds);
        // y grows upwards here: the top edge is the larger y.
        const double y = defaultsBool(kPopupUnderKey) ? bounds.top() : bounds.bottom();
        return QPointF(bounds.center().x(), y);
    }
    return m_environment.pointerLocation();
}

qint32 KesDisplay::preferredPopupSide() const
{
    const bool under = defaultsBool(kPopupUnderKey);
    const EventPlacement placement = m_environment.eventPlacement(m_currentEvent);
    if (!m_currentEvent || placement.synthetic)
        return under ? SideBelow : SideAbove;
    const bool respect = defaultsBool(kAlwaysRespectPositionSettingKey);
    // Compared in points, so that the distance means the same at every device pixel ratio; in the popup's
    // coordinates (y up) "start y - end y" of the top-left system is end y - start y.
    const QPointF start = physicalToPopup(placement.locationStart);
    const QPointF end = physicalToPopup(placement.locationEnd);
    const double d = end.y() - start.y();
    const bool below = (under && (respect || d <= kSideSwitchDistancePoints)) ||
                       (!under && !respect && d < -kSideSwitchDistancePoints);
    return below ? SideBelow : SideAbove;
}

QPointF KesDisplay::popupLocationForTransition(qint32 transition, qint32 preferredSide) const
{
    if (transition == TransitionTransient) {
        // Without a pressed button (a script run from the summon path) there is no frame to take the
        // place of: the popup stays where the last one was anchored.
        const QRectF frame = lastClickedButtonFrame();
        if (!frame.isNull())
            return popupLocationForButtonFrame(frame, preferredSide);
    }
    return m_currentMouseLocation;
}

QPointF KesDisplay::popupLocationForButtonFrame(const QRectF &frame, qint32 preferredSide)
{
    const double offset = KesPopupConfig::barHeight() / 2 + KesPopupConfig::pointerDistance();
    const QPointF middle = frame.center();
    return QPointF(middle.x(), preferredSide == SideBelow ? middle.y() + offset : middle.y() - offset);
}

void KesDisplay::showButtonRows(const KesPopupControlling::ButtonRows &rows,
                                KesPopupWindowButton *activeButton, QPointF location, qint32 preferredSide,
                                qint32 transition)
{
    if (!m_popupController || !rowsHoldAButton(rows))
        return;
    if (transition == TransitionBackToRoot) {
        const KesPopupWindow::HorizontalAnchor leftEdge{KesPopupWindowButtonRow::AnchorLeftEdge,
                                                        lastClickedButtonFrame().x()};
        if (m_popupController->replacePopupWithButtonRows(rows, location, preferredSide, leftEdge,
                                                          activeButton))
            return;
    }
    if (transition >= TransitionPush && transition <= TransitionBackToRoot) {
        if (m_popupController->replacePopupWithButtonRows(rows, location, preferredSide, {}, activeButton))
            return;
    }
    m_popupController->cancelPopupSlowly();
    m_popupController->doPopupWithButtonRows(rows, location, preferredSide, m_keyboardMode, activeButton);
}
