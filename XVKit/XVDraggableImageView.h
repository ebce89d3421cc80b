#pragma once

// An image view by which its window can be dragged: pressing the left button on the image and moving
// moves the whole window.

#include <QLabel>
#include <QPoint>

class XVDraggableImageView : public QLabel {
    Q_OBJECT
public:
    explicit XVDraggableImageView(QWidget *parent = nullptr);

    /// Whether a press in the view may move its window: always.
    virtual bool mouseDownCanMoveWindow() const { return true; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dragging = false;
    QPoint m_pressOffset; // from the window's position to the press, in global coordinates
};
