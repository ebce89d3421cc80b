#pragma once

// Shows one image of a package on a checkerboard, scaled down to fit with a 12-point margin, never up.

#include <QImage>
#include <QRect>
#include <QWidget>

class KesSourceViewerImageView : public QWidget {
    Q_OBJECT
public:
    explicit KesSourceViewerImageView(QWidget *parent = nullptr) : QWidget(parent) {}

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }
    /// Empty for no image or a view not above 24 points in both directions.
    QRect fittedImageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
