/*
 * Covers a screen with a dimmed window and shows a text in about the largest size that fits. A
 * show picks the frame, derives the font size from a measurement at a probe size, hands the view
 * its text and frame, and fades in unless the window already shows. The keyboard grab is taken on
 * fading in and released as fading out begins. A compositor observer keeps the dimming mode
 * current.
 */
#include "Kes/popup/LargeTextWindow.h"

#include "Platform/compositor/Compositor.h"
#include "XVKit/XVAdditions.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVDrawing.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kShownAlpha = 0.9;
constexpr double kWidthAllowance = 0.3;

// These are the same characters LargeTextView breaks lines at; the two lists have to agree, or a
// text of several lines would be centred.
bool hasLineBreak(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

// A frame of 1920 × 1080 leaves 1870 × 1030. The floor of 1 keeps tiny frames from giving a zero
// or negative room.
QSizeF roomInFrame(const QSizeF &frameSize)
{
    return {std::max(1.0, frameSize.width() - LargeTextWindow::kFrameMargin),
            std::max(1.0, frameSize.height() - LargeTextWindow::kFrameMargin)};
}

} // namespace

LargeTextWindow::LargeTextWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_view(new LargeTextView(this))
{
    // Before the native window exists, so that it gets a visual with alpha.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Alpha 0 makes the first fade start invisible and lets showWithText see the window as not
    // shown.
    XVAdditions::setAlphaValue(this, 0);
    m_compositor = platform::Compositor::shared();
    m_compositorToken = m_compositor->addObserver([this] { compositorDidChange(); });
    m_view->setTranslucent(m_compositor->isRunning());
}

// The observer captures this window as a plain pointer, so it must be removed before the window is
// gone.
LargeTextWindow::~LargeTextWindow()
{
    releaseKeys();
    m_compositor->removeObserver(m_compositorToken);
}

double LargeTextWindow::alpha() const
{
    return XVAdditions::alphaValue(this);
}

QRectF LargeTextWindow::frameForPointer(const QPointF &pointer, const QList<QRectF> &screens)
{
    // On the seam between two screens the probe meets both: at x = 1920 it spans 1919.5 to 1920.5,
    // and the later screen in the list wins.
    const QRectF probe(pointer.x() - 0.5, pointer.y() - 0.5, 1, 1);
    QRectF frame;
    for (qsizetype i = screens.size() - 1; i >= 0; --i) {
        frame = screens.at(i);
        if (frame.intersects(probe))
            return frame;
    }
    return frame;
}

LargeTextView::Text LargeTextWindow::attributedText(const QString &text, double fontSize)
{
    LargeTextView::Text attributed;
    attributed.string = text;
    attributed.font = XVDrawing::systemFontOfSize(fontSize);
    attributed.alignment = hasLineBreak(text) ? Qt::AlignLeading : Qt::AlignHCenter;
    attributed.color = Qt::white;
    return attributed;
}

QSizeF LargeTextWindow::sizeOfText(const QString &text, double fontSize, const QSizeF &frameSize)
{
    const QSizeF bounding =
        LargeTextView::boundingSize(attributedText(text, fontSize), roomInFrame(frameSize));
    return {bounding.width() + kWidthAllowance * fontSize, bounding.height()};
}

// With a room of 1870 × 1030 and a probe of 200 × 48, the ratios are 9.35 and about 21.5, so the
// size is 40 × 9.35 = 374. A text that fills the whole width at 40 measures 1870 + 12 and gets 39.
// An empty text measures 12 × 0, and its size is cut to the maximum.
double LargeTextWindow::fontSizeForText(const QString &text, const QSizeF &frameSize)
{
    const QSizeF room = roomInFrame(frameSize);
    const QSizeF probe = sizeOfText(text, kProbeFontSize, frameSize);
    const double infinity = std::numeric_limits<double>::infinity();
    const double byWidth = probe.width() > 0 ? room.width() / probe.width() : infinity;
    const double byHeight = probe.height() > 0 ? room.height() / probe.height() : infinity;
    const double size = std::floor(kProbeFontSize * std::min(byWidth, byHeight));
    if (!std::isfinite(size))
        return kMaximumFontSize;
    return std::clamp(size, 1.0, kMaximumFontSize);
}

void LargeTextWindow::showWithText(const QString &text)
{
    QList<QRectF> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(QRectF(screen->geometry()));
    showWithText(text, frameForPointer(QPointF(QCursor::pos()), screens));
}

void LargeTextWindow::showWithText(const QString &text, const QRectF &frame)
{
    const double fontSize = fontSizeForText(text, frame.size());
    setGeometry(frame.toAlignedRect());
    LargeTextView::Text attributed = attributedText(text, fontSize);
    attributed.wrapWidth = roomInFrame(frame.size()).width();
    m_view->setText(attributed);
    // Measured again at the final size, since the text may wrap differently than at the probe
    // size.
    const QSizeF size = sizeOfText(text, fontSize, frame.size());
    // The frame is in the view's coordinates: a text of 1000 × 400 on 1920 × 1080 starts at (460,
    // 340).
    m_view->setTextFrame(
        QRectF(QPointF((frame.width() - size.width()) / 2, (frame.height() - size.height()) / 2), size));
    m_view->update();
    if (alpha() < kShownAlpha)
        fadeIn();
}

void LargeTextWindow::fadeIn()
{
    // Raised first, so that a close still pending from an earlier fade-out finds itself outdated.
    ++m_showGeneration;
    show();
    raise();
    // Qt lets only visible widgets grab the keyboard, so this follows show().
    grabKeys();
    fadeAlpha(1.0, kFadeInSeconds, nullptr);
}

void LargeTextWindow::fadeOut()
{
    releaseKeys();
    // A fade-out started at generation 1 closes nothing once a new text has made it 2. The guarded
    // pointer covers a window deleted before the block runs.
    const quint64 generation = m_showGeneration;
    const QPointer<LargeTextWindow> self(this);
    fadeAlpha(0.0, kFadeOutSeconds, [self, generation] {
        if (self && self->m_showGeneration == generation)
            self->close();
    });
}

void LargeTextWindow::fadeAlpha(double alpha, double durationSeconds, std::function<void()> after)
{
    // The fade's own completion: a block that runs when the alpha has arrived (or a newer fade took over).
    XVAdditions::animateAlphaTo(this, alpha, durationSeconds, [after = std::move(after)] {
        // Queued, so the block runs outside the animation's own completion; fadeIn passes none.
        if (after)
            XVDispatchMainAsync(after);
    });
}

void LargeTextWindow::grabKeys()
{
    if (m_grabbing)
        return;
    grabKeyboard();
    m_grabbing = true;
}

void LargeTextWindow::releaseKeys()
{
    if (!m_grabbing)
        return;
    releaseKeyboard();
    m_grabbing = false;
}

void LargeTextWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        fadeOut();
        event->accept();
        return;
    }
    event->ignore();
}

void LargeTextWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    fadeOut();
}

void LargeTextWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the view, so it follows the window's size here.
    m_view->setGeometry(rect());
}

void LargeTextWindow::compositorDidChange()
{
    m_view->setTranslucent(m_compositor->isRunning());
}
