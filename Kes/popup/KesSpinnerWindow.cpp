/*
 * Builds, places, shows, fades and shakes one reusable feedback window. A showing runs hide(),
 * setFrameForImage(), removeViews(), the setup of the views it needs and orderFront(), in that
 * order. Delayed work (a queued fade request, a running fade-out, the steps of a shake) carries
 * the value a generation counter had when it was set up, and does nothing once that counter has
 * moved on. The popup frame is kept without the shadow margin; applyWindowFrame() adds the margin,
 * which depends on whether a compositor runs.
 */
#include "Kes/popup/KesSpinnerWindow.h"

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/popup/KesPopupScreens.h"
#include "Kes/popup/KesPopupWindowBackgroundView.h"
#include "Kes/popup/KesShadedImageView.h"
#include "Kes/popup/KesSpinnerTextView.h"
#include "Kes/popup/KesSpinnerWindowDelegate.h"
#include "Platform/compositor/Compositor.h"
#include "Platform/windowshape/WindowShape.h"
#include "XVKit/XVAdditions.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVSpinningProgressIndicator.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPolygon>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero, as all popup drawing rounds.
int whole(double value)
{
    // 12.5 becomes 13 and -12.5 becomes -13.
    return static_cast<int>(std::round(value));
}

int milliseconds(double seconds)
{
    // Negative delays count as 0. Rounding matters for the single-precision shake times: 0.06f *
    // 1000 is slightly below 60, and truncation would make it 59.
    return std::max(0, whole(seconds * 1000));
}

} // namespace

KesSpinnerWindow::KesSpinnerWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // Before the native window exists, so that it gets a visual with alpha.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Kestrix Feedback"));
    XVAdditions::setAlphaValue(this, 0);

    m_backgroundView = new KesPopupWindowBackgroundView(QRect(), this);
    QWidget *container = m_backgroundView->contentContainerView();
    m_spinner = new XVSpinningProgressIndicator(QRect(), container);
    m_shadeView = new KesShadedImageView(container);
    m_textField = new KesSpinnerTextView(container);
    for (QWidget *view : {static_cast<QWidget *>(m_spinner), static_cast<QWidget *>(m_shadeView),
                          static_cast<QWidget *>(m_textField)}) {
        view->setGeometry(QRect());
        view->hide();
    }

    m_fadeTimer.setSingleShot(true);
    connect(&m_fadeTimer, &QTimer::timeout, this, [this] { fadeOut(); });

    m_compositor = platform::Compositor::shared();
    // The callback holds a bare `this`, so the destructor has to remove it again by this token.
    m_compositorToken = m_compositor->addObserver([this] { compositorDidChange(); });

    // This call and hideNow() use the views and the timer, so they come after those are set up.
    updateColors();
    hideNow();
    m_configObservation =
        platform::NotificationObservation(KesPopupConfigDidChangeNotification, nullptr,
                                          [this](const platform::Notification &) { updateColors(); });
}

KesSpinnerWindow::~KesSpinnerWindow()
{
    m_compositor->removeObserver(m_compositorToken);
}

// Properties ------------------------------------------------------------------------------------------------

std::shared_ptr<KesSpinnerWindowDelegate> KesSpinnerWindow::spinnerDelegate() const
{
    const std::lock_guard<std::mutex> lock(m_propertyMutex);
    // Null when no delegate is set or it is gone: the window does not keep its delegate alive.
    return m_delegate.lock();
}

void KesSpinnerWindow::setSpinnerDelegate(const std::weak_ptr<KesSpinnerWindowDelegate> &delegate)
{
    const std::lock_guard<std::mutex> lock(m_propertyMutex);
    m_delegate = delegate;
}

QPointF KesSpinnerWindow::center() const
{
    const std::lock_guard<std::mutex> lock(m_propertyMutex);
    return m_center;
}

void KesSpinnerWindow::setCenter(const QPointF &center)
{
    const std::lock_guard<std::mutex> lock(m_propertyMutex);
    // Only stored: a window already showing stays where it is until setFrameForImage() next reads
    // the value.
    m_center = center;
}

double KesSpinnerWindow::showingHeight() const
{
    const std::lock_guard<std::mutex> lock(m_propertyMutex);
    return m_height;
}

void KesSpinnerWindow::setHeight(double height)
{
    const std::lock_guard<std::mutex> lock(m_propertyMutex);
    m_height = height;
}

double KesSpinnerWindow::alpha() const
{
    return XVAdditions::alphaValue(this);
}

bool KesSpinnerWindow::containsPointer() const
{
    // The backdrop's geometry is relative to the window, so the window's position is added to
    // compare it with the global pointer position. The shadow margin around the backdrop does not
    // count.
    return isVisible() && m_backgroundView->geometry().translated(pos()).contains(QCursor::pos());
}

// Showing ---------------------------------------------------------------------------------------------------

void KesSpinnerWindow::updateColors()
{
    const QColor foreground = KesPopupConfig::foregroundColor();
    m_spinner->setColor(foreground);
    m_spinner->update();
    m_shadeView->setTintColor(foreground);
    m_textField->setTextColor(foreground);
}

void KesSpinnerWindow::setFrameForImage(const QImage &image, const QString &text)
{
    // Before anyone set a height (no popup was shown yet) the bar's own height.
    const double h = showingHeight() > 0 ? showingHeight() : KesPopupConfig::buttonHeight();
    const double p = KesPopupConfig::segmentEndPadding();
    const QPointF o = KesPopupConfig::imageOffset();
    const QPointF t = KesPopupConfig::textPosition();
    // An image without height counts as none, which also keeps the division by the height below
    // from being one by zero.
    const bool hasImage = !image.isNull() && image.height() > 0;
    const bool hasText = !text.isEmpty();

    double contentWidth = 0;
    // Text alone skips this block and starts from a content width of 0. With neither image nor
    // text the spinner's square is fitted instead.
    if (hasImage || !hasText) {
        const QSizeF size = hasImage ? QSizeF(image.size()) : QSizeF(kSpinnerImageSide, kSpinnerImageSide);
        const double areaHeight = h - 2 * o.y();
        // The height is fixed by the window and the width follows the aspect ratio. With h = 40
        // and o.y = 8 the area is 24 high, so a 48 x 32 image becomes 36 wide and the spinner 24.
        const double areaWidth = size.width() * areaHeight / size.height();
        // The area is as far from the top as from the bottom (o.y each), so its y is the same both ways up.
        const QRect area(whole(o.x() + p), whole(o.y()), whole(areaWidth), whole(areaHeight));
        m_spinner->setGeometry(area);
        m_shadeView->setGeometry(area);
        // The end padding p is left out here and added once for both sides at the end. With o.x =
        // 8 and an area 24 wide this gives 40; with p = 4 the window is 48 wide and the area runs
        // from 12 to 36, centred.
        contentWidth = std::floor(2 * o.x() + areaWidth);
    }
    if (hasText) {
        const QSizeF size = KesSpinnerTextView::sizeOfText(text);
        // Text alone is inset on both sides; after an icon only on its right.
        const double factor = hasImage ? 1 : 2;
        contentWidth += std::floor(t.x() * factor + size.width());
        // Counted back from the right edge, so the space right of the text is t.x plus p. With t.x
        // = 10 and a text 50.4 wide, text alone gives a content width of 70 and x = 9.6 + p; after
        // an icon's 40 it gives 100 and x = 39.6 + p, just where the icon's part ends.
        const double x = contentWidth - t.x() - size.width() + p;
        // t.y is measured up from the bottom edge.
        const double y = h - t.y() - size.height();
        // The size is rounded up, not to the nearest, so that a fractional width does not cut off
        // the end of the text.
        m_textField->setGeometry(
            QRect(whole(x), whole(y), int(std::ceil(size.width())), int(std::ceil(size.height()))));
    }
    const double w = contentWidth + 2 * p;
    const QPointF c = center();
    // Kept in popup coordinates, so that compositorDidChange() can derive the window's geometry
    // from it again.
    m_popupFrame = QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
    applyWindowFrame();
}

int KesSpinnerWindow::shadowMargin() const
{
    return m_compositor->isRunning() ? KesPopupShadow::kMarginPoints : 0;
}

void KesSpinnerWindow::applyWindowFrame()
{
    // The backdrop keeps its place on screen; the window reaches the shadow margin beyond it.
    const QRectF global = KesPopupScreens::toGlobal(m_popupFrame);
    const int margin = shadowMargin();
    // With a margin of 20, a backdrop of 48 x 40 gets a window of 88 x 80 that starts 20 further
    // left and up.
    setGeometry(QRect(whole(global.x()), whole(global.y()), whole(global.width()), whole(global.height()))
                    .adjusted(-margin, -margin, margin, margin));
    // Repeated in resizeEvent(), but needed here too: Qt holds back the resize event of a hidden
    // widget until it is shown, and showings size the window while it is hidden.
    m_backgroundView->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
}

void KesSpinnerWindow::compositorDidChange()
{
    // Before the first sizing there is no frame to apply. Afterwards the margin appears or goes
    // with the compositor, so the window changes size around an unmoved backdrop.
    if (!m_popupFrame.isEmpty())
        applyWindowFrame();
    updateWindowShape();
    update();
}

void KesSpinnerWindow::paintEvent(QPaintEvent *)
{
    if (!m_compositor->isRunning())
        return;
    QPainter painter(this);
    // The shadow image replaces the pixels, alpha included, instead of being blended over what an
    // earlier paint left there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0),
                      m_shadow.imageForFrames({m_backgroundView->geometry()}, size(), devicePixelRatioF()));
}

void KesSpinnerWindow::removeViews()
{
    // Resets what the previous showing left, so that the callers then show just the views they
    // need.
    m_spinner->stopAnimation();
    m_shadeView->hide();
    m_textField->hide();
}

void KesSpinnerWindow::orderFront()
{
    // The appearance may have changed while the window was hidden without a notice reaching it.
    updateColors();
    // From here on, fade requests made for an earlier showing no longer match and are dropped by
    // startFadeTimer().
    ++m_showGeneration;
    stopShake();
    m_fadeTimer.stop();
    // Read before the flag is cleared, as the last branch below depends on it.
    const bool wasFadingOut = m_fadingOut;
    m_fadingOut = false;
    // The completion of a fade-out still under way now finds another generation and leaves the
    // window alone.
    ++m_fadeGeneration;
    // At alpha 0, as after hideNow(), the window fades in. At 0.9 it is just put back on screen.
    // At 0.5 in the middle of a fade-out it is shown at 0.5 and rises to 0.9 from there.
    if (alpha() < kVisibleAlpha) {
        XVAdditions::animateAlphaTo(this, kShownAlpha, kFadeInSeconds);
    } else {
        show();
        raise();
        // A fade-out already under way would still take the new content away: it turns back instead.
        if (wasFadingOut)
            XVAdditions::animateAlphaTo(this, kShownAlpha, kFadeInSeconds);
    }
}

void KesSpinnerWindow::showSpinning()
{
    // Not hideNow(), which would set the alpha to 0: orderFront() needs the old alpha to tell
    // whether the window was still visible.
    hide();
    setFrameForImage(QImage(), QString());
    removeViews();
    m_spinner->startAnimation();
    m_spinner->show();
    orderFront();
}

// With neither a usable icon nor a text the window still comes up, empty and sized as for the
// spinner.
void KesSpinnerWindow::showIcon(const QImage &image, const QString &text)
{
    hide();
    const QImage icon = !image.isNull() && image.height() > 0 ? image : QImage();
    setFrameForImage(icon, text);
    removeViews();
    if (!text.isEmpty()) {
        m_textField->setText(text);
        m_textField->show();
    }
    if (!icon.isNull()) {
        m_shadeView->setImage(icon);
        m_shadeView->show();
    }
    orderFront();
}

void KesSpinnerWindow::hideNow()
{
    // Keeps the completion of a running fade-out from acting on the window after this.
    ++m_fadeGeneration;
    m_fadingOut = false;
    m_fadeTimer.stop();
    stopShake();
    m_spinner->stopAnimation();
    XVAdditions::animateAlphaTo(this, 0, 0);
    XVAdditions::setAlphaValue(this, 0);
    hide();
}

// Fading ----------------------------------------------------------------------------------------------------

void KesSpinnerWindow::fadeOutAfter(double seconds)
{
    // Read at the time of the call, not when the queued function runs. If the request is made at 3
    // and a showing raises the counter to 4 before the function runs, the request is void. The
    // counter is atomic because the caller may be on any thread.
    const quint64 generation = m_showGeneration.load();
    // A QTimer must be started on its own thread, so the call is queued to the window's. With
    // `this` as context it is dropped if the window is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, seconds, generation] { startFadeTimer(seconds, generation); }, Qt::QueuedConnection);
}

void KesSpinnerWindow::startFadeTimer(double seconds, quint64 showGeneration)
{
    // A showing since the request supersedes it.
    if (showGeneration != m_showGeneration.load())
        return;
    // Starting a running timer restarts it, which is how a later request replaces an earlier one.
    m_fadeTimer.start(milliseconds(seconds));
}

void KesSpinnerWindow::fadeOut()
{
    const quint64 generation = ++m_fadeGeneration;
    m_fadingOut = true;
    const QPointer<KesSpinnerWindow> self(this);
    // Hidden when the fade arrives at 0; a showing meanwhile ends the fade short of 0 and keeps the window.
    XVAdditions::animateAlphaTo(this, 0, kFadeOutSeconds, [self, generation] {
        // The window may be gone, or a showing, a hide or another fade may have taken over since.
        if (!self || self->m_fadeGeneration != generation)
            return;
        self->m_fadingOut = false;
        if (self->alpha() == 0.0)
            self->hideNow();
    });
}

// Shaking ---------------------------------------------------------------------------------------------------

void KesSpinnerWindow::sayNo()
{
    // Comes before the generation is read below, since it raises the counter; steps of an earlier
    // shake stop matching.
    stopShake();
    const QRect frame = geometry();
    // A share of the whole window's width, shadow margin included: 88 gives 26.4, so 26.
    const int shift = whole(double(kShakeFraction) * frame.width());
    const QPoint left = frame.topLeft() - QPoint(shift, 0);
    const QPoint right = frame.topLeft() + QPoint(shift, 0);
    const QPoint home = frame.topLeft();
    const double step = double(kShakeStepSeconds);
    const double cross = double(kShakeCrossSeconds);
    const quint64 generation = m_shakeGeneration;
    m_shaking = true;
    const QPointer<KesSpinnerWindow> self(this);
    const auto at = [self, generation](double delay, QPoint to, double seconds, bool last) {
        XVDispatchMainAfter(
            [self, generation, to, seconds, last] {
                if (!self || self->m_shakeGeneration != generation)
                    return;
                self->animateTo(to, seconds);
                if (last) {
                    // Once the last move has had its time, the window is put exactly on its
                    // starting point, however far the animation has come.
                    XVDispatchMainAfter(
                        [self, generation, to] {
                            if (!self || self->m_shakeGeneration != generation)
                                return;
                            if (self->m_moveAnimation)
                                self->m_moveAnimation->stop();
                            self->move(to);
                            self->m_shaking = false;
                        },
                        seconds);
                }
            },
            delay);
    };
    // From the call: left from 0.06 to 0.12 s, right from 0.12 to 0.24 s, home from 0.24 to 0.30
    // s.
    at(step, left, step, false);
    at(2 * step, right, cross, false);
    at(2 * step + cross, home, step, true);
}

void KesSpinnerWindow::animateTo(const QPoint &position, double seconds)
{
    // Two running animations would both move the window, so the old one ends first.
    if (m_moveAnimation)
        m_moveAnimation->stop();
    auto *animation = new QVariantAnimation(this);
    // Starts from wherever the window is now, so a step that begins early or late causes no jump.
    animation->setStartValue(pos());
    animation->setEndValue(position);
    animation->setDuration(milliseconds(seconds));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { move(value.toPoint()); });
    m_moveAnimation = animation;
    // The animation deletes itself once it stops; m_moveAnimation is a QPointer and turns null
    // then.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KesSpinnerWindow::stopShake()
{
    // Steps already scheduled cannot be taken back, so they are made to fail their generation
    // check.
    ++m_shakeGeneration;
    if (m_moveAnimation)
        m_moveAnimation->stop();
    m_shaking = false;
}

// Input and shape -------------------------------------------------------------------------------------------

void KesSpinnerWindow::mousePressEvent(QMouseEvent *event)
{
    // Taken, so that the release comes here too.
    event->accept();
}

void KesSpinnerWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The shared pointer keeps the delegate alive during the call. The button is not looked at: a
    // release of any of them counts.
    if (const std::shared_ptr<KesSpinnerWindowDelegate> delegate = spinnerDelegate())
        delegate->spinnerWindowWasClicked(this);
}

void KesSpinnerWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int margin = shadowMargin();
    m_backgroundView->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
    // Comes after the backdrop is placed, because the shape is computed from the backdrop's
    // geometry.
    updateWindowShape();
}

void KesSpinnerWindow::updateWindowShape()
{
    // The shape is set on the native window, which a widget not yet shown may not have.
    if (!windowHandle())
        create();
    // Without a compositor the corners outside the outline would show black: the window takes the
    // physical pixels its backdrop paints.
    QRegion pixels;
    if (!m_compositor->isRunning())
        pixels = KesPopupWindowBackgroundView::outlinePixelsInWindow(m_backgroundView->geometry(),
                                                                     devicePixelRatioF());
    platform::WindowShape::shared()->setBoundingRegion(windowHandle(), pixels);
}
