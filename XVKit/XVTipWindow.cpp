/*
 * Sizes and places a small tip window beside a point on the screen. prepareWithText measures the
 * text in the shared tip font, has frameForTip choose a side that keeps the tip on the screen, and
 * applies the result as the window's geometry; resizeEvent then stretches the content view over
 * it. The placement is worked out with y pointing up and flipped back at the end. The tip font is
 * one process-wide value that each new window replaces.
 */
#include "XVKit/XVTipWindow.h"

#include "XVKit/XVDrawing.h"
#include "XVKit/XVTipWindowView.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTipFontPoints = 11.0;
constexpr double kTextInsetPoints = 3.0;
constexpr double kMinimumHeightPoints = 20.0;
constexpr double kGapBelowPointPoints = 20.0;
constexpr double kGapAbovePointPoints = 5.0;

QFont &sharedTipFont()
{
    // Never destroyed: it may be read after the application object is gone.
    static QFont *font = new QFont;
    return *font;
}

// The placement follows the window system whose y axis points up from the bottom of the first screen;
// these convert between that and Qt's top-down global coordinates (the same formula both ways).
double flipY(double y, double firstScreenHeight)
{
    return firstScreenHeight - y;
}

// A rectangle's y is its top edge in Qt and its bottom edge in the flipped system, so the height
// is part of the sum. With a first screen 1080 high, y 120 and height 20 become y 940, and
// flipping again gives 120.
QRectF flipRect(const QRectF &rect, double firstScreenHeight)
{
    return QRectF(rect.x(), firstScreenHeight - (rect.y() + rect.height()), rect.width(), rect.height());
}

// Left and bottom edges inside, right and top edges outside.
bool liesIn(const QPointF &point, const QRectF &rect)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

} // namespace

XVTipWindow::XVTipWindow(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
      m_contentView(new XVTipWindowView(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    const QFont font = XVDrawing::systemFontOfSize(kTipFontPoints);
    // windowSizeForText measures with the shared font and the view draws with its own, so both get
    // the same one; otherwise the text might not fit the window.
    sharedTipFont() = font;
    m_contentView->setFont(font);
    m_contentView->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont XVTipWindow::tipFont()
{
    return sharedTipFont();
}

// Text of 40.2 by 12.5 gives 41 + 6 = 47 wide and 13 + 6 = 19 high, raised to 20. Empty text gives
// 6 by 20.
QSizeF XVTipWindow::windowSizeForText(const QString &text)
{
    const QSizeF textSize = XVTipWindowView::measureText(text, tipFont());
    return QSizeF(std::ceil(textSize.width()) + 2 * kTextInsetPoints,
                  std::max(std::ceil(textSize.height()) + 2 * kTextInsetPoints, kMinimumHeightPoints));
}

QRectF XVTipWindow::frameForTip(const QSizeF &windowSize, const QPointF &location,
                                const QList<QRectF> &screens)
{
    // Without screens the height is 0 and the loop is skipped; the two flips still cancel out, and
    // the tip goes below the point.
    const double firstScreenHeight = screens.isEmpty() ? 0.0 : screens.first().height();
    const QPointF point(location.x(), flipY(location.y(), firstScreenHeight));
    const double w = windowSize.width();
    const double h = windowSize.height();

    bool nearBottom = false;
    bool nearRightEdge = false;
    for (const QRectF &screenFrame : screens) {
        const QRectF frame = flipRect(screenFrame, firstScreenHeight);
        // The strip is as high as the tip plus its gap, so a point inside it has no room below. On
        // a 1080-high screen with a 20-high tip, location y 1060 is 20 from the bottom, under the
        // limit of 40, and the tip spans 1035 to 1055. At location y 100 it starts at 120.
        nearBottom = nearBottom ||
                     liesIn(point, QRectF(frame.x(), frame.y(), frame.width(), h + kGapBelowPointPoints));
        nearRightEdge =
            nearRightEdge || liesIn(point, QRectF(frame.right() - w, frame.y(), w, frame.height()));
    }
    const double x = nearRightEdge ? point.x() - w : point.x();
    const double y = nearBottom ? point.y() + kGapAbovePointPoints : point.y() - kGapBelowPointPoints - h;
    return flipRect(QRectF(x, y, w, h), firstScreenHeight);
}

void XVTipWindow::prepareWithText(const QString &text, const QPointF &location)
{
    const QSizeF size = windowSizeForText(text);
    QList<QRectF> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(QRectF(screen->geometry()));
    m_contentView->setText(text);
    // setText only stores the string, so the repaint has to be requested here.
    m_contentView->update();
    const QRectF frame = frameForTip(size, location, screens);
    // Qt widgets cannot be larger than QWIDGETSIZE_MAX, which a very long unwrapped line could
    // exceed. The sizes are already whole numbers, so the cast loses nothing.
    const auto extent = [](double points) {
        return static_cast<int>(std::min(points, double(QWIDGETSIZE_MAX)));
    };
    setGeometry(QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                      extent(size.width()), extent(size.height())));
}

void XVTipWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the view, so its geometry has to follow the window here.
    m_contentView->setGeometry(rect());
}
