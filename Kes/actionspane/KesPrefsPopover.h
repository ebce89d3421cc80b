#pragma once

// A small window of the settings that points at a rectangle of an anchor view: above it when there is room
// on the screen, else below. The name popover is a Qt::Popup, which closes on any click outside it. The
// icon popover holds the icon picker, whose file dialog, alerts and drops from a file manager all need a
// click outside it: it is a frameless Qt::Tool, transient for the settings window, that closes on Escape,
// on its content's Apply or Cancel, and on a click in the settings window. Closing hands the focus back to
// the view that had it and runs the close handler once.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class KesPrefsPopover : public QWidget {
public:
    enum class Style { Popup, Tool };

    KesPrefsPopover(Style style, QWidget *content, QWidget *anchorView);
    ~KesPrefsPopover() override;

    Style style() const { return m_style; }
    QWidget *content() const { return m_content; }
    /// Run once when the popover closed, however it closed (the pane's popoverDidClose).
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }
    /// Shows the popover at the rectangle in the anchor view's coordinates.
    void showRelativeToRect(const QRect &rect);
    /// The frame of a window of the size at the anchor rectangle (global coordinates), above it when it
    /// fits on the screen, else below it, kept inside the screen horizontally.
    static QRect frameForAnchorRect(const QRect &anchor, const QSize &size, const QRect &screen);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void didClose();

    Style m_style;
    QWidget *m_content;
    QPointer<QWidget> m_anchorView;
    QPointer<QWidget> m_settingsWindow;
    QPointer<QWidget> m_focusBefore;
    std::function<void()> m_closeHandler;
    bool m_closed = false;
};
