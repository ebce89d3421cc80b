#pragma once

// A small window that shows one short text next to a screen point, above everything, without ever taking
// focus or the mouse. Showing and hiding it are the caller's (XVAdditions::animateAlphaTo fades it).

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class XVTipWindowView;

class XVTipWindow : public QWidget {
    Q_OBJECT
public:
    /// A hidden, empty tip window. Also renews the process's tip font (tipFont).
    explicit XVTipWindow(QWidget *parent = nullptr);

    XVTipWindowView *contentView() const { return m_contentView; }

    /// Sets the text and sizes and places the window next to the location (global coordinates, as
    /// QCursor::pos): below it by default, above it near the bottom of a screen, ending at it near a
    /// screen's right edge. Does not show the window.
    void prepareWithText(const QString &text, const QPointF &location);

    /// The font tips are measured and drawn in, shared by all tip windows: the system font at 11 points,
    /// made anew by each XVTipWindow (QFont's default before the first).
    static QFont tipFont();
    /// The window size for the text: its measured size rounded up plus 3 on each side, at least 20 high.
    static QSizeF windowSizeForText(const QString &text);
    /// The window frame for a window of the size at the location, among the screens (global
    /// coordinates; the first is the screen whose height defines the bottom-up coordinates).
    static QRectF frameForTip(const QSizeF &windowSize, const QPointF &location,
                              const QList<QRectF> &screens);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    XVTipWindowView *m_contentView;
};
