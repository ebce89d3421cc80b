#pragma once

// Shows a text in very large white type across the screen under the pointer, over a dimmed screen,
// fading in; Escape or any click fades it out and closes it. The script runtime keeps one for the life of
// the process and calls showWithText for every text a script shows in the style "large".
//
// The window is override-redirect over the whole screen frame, above the popup. It never asks for focus
// (the window manager may not hand it back): a keyboard grab while it shows brings it the Escape key, and
// is released as it fades out. Fading needs a compositor; without one the window shows and hides at once
// and the dimming is opaque. Main thread only.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "Kes/popup/LargeTextView.h"

namespace platform {
class Compositor;
}

class LargeTextWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFadeInSeconds = 0.2;
    static constexpr double kFadeOutSeconds = 0.1;
    static constexpr double kMaximumFontSize = 450;
    /// The font size the text is measured at first.
    static constexpr double kProbeFontSize = 40;
    /// The margin kept clear around the text (the sum of both sides).
    static constexpr double kFrameMargin = 50;

    /// Hidden, at alpha 0.
    LargeTextWindow();
    ~LargeTextWindow() override;

    LargeTextView *contentView() const { return m_view; }
    /// The window's alpha (0 to 1).
    double alpha() const;
    /// Whether the keyboard grab is held.
    bool grabsKeyboard() const { return m_grabbing; }

    /// Shows the text on the screen under the pointer.
    void showWithText(const QString &text);
    /// Shows the text in the frame (global coordinates). A second text while the window shows (alpha 0.9
    /// or more) replaces the first without fading again.
    void showWithText(const QString &text, const QRectF &frame);
    void fadeIn();
    void fadeOut();
    /// Animates the alpha; runs the block on the main queue once the duration has passed.
    void fadeAlpha(double alpha, double durationSeconds, std::function<void()> after);

    /// The frame of the last screen (in the list's order, walked from the end) that meets the 1 × 1
    /// rectangle centred on the pointer; else the first screen's; the zero rectangle without screens.
    static QRectF frameForPointer(const QPointF &pointer, const QList<QRectF> &screens);
    /// The text with its attributes at the font size: centred when it has no line break, natural otherwise.
    static LargeTextView::Text attributedText(const QString &text, double fontSize);
    /// The size the text takes at the font size in a frame of the size: its bounding size within the frame
    /// less the margin, widened by 0.3 × the font size.
    static QSizeF sizeOfText(const QString &text, double fontSize, const QSizeF &frameSize);
    /// floor(40 × the smaller ratio of the room to the size at 40), at most 450; at least 1, also for
    /// frames smaller than the margin.
    static double fontSizeForText(const QString &text, const QSizeF &frameSize);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void grabKeys();
    void releaseKeys();
    void compositorDidChange();

    LargeTextView *m_view;
    bool m_grabbing = false;
    // Counts fade-ins, so that a close scheduled by a fade-out never hides a text shown after it.
    quint64 m_showGeneration = 0;
    std::shared_ptr<platform::Compositor> m_compositor;
    int m_compositorToken = 0;
};
