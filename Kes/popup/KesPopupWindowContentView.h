#pragma once

// The popup window's content: the rows' backdrops are its children. A press reaches it only where no
// button takes it (gaps between segments and rows, beside narrower rows, a backdrop's own margin), and it
// passes such presses to the window's delegate.

#include <QPointer>
#include <QWidget>

class KesPopupWindow;

class KesPopupWindowContentView : public QWidget {
    Q_OBJECT
public:
    explicit KesPopupWindowContentView(KesPopupWindow *window);

    KesPopupWindow *popupWindow() const { return m_popupWindow; }
    void setPopupWindow(KesPopupWindow *window) { m_popupWindow = window; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<KesPopupWindow> m_popupWindow;
};
