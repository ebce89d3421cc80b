#pragma once

// Shows an image as a silhouette: its shape, keeping the coverage of its pixels, filled with the tint
// colour at 70 % opacity, scaled over the whole view. The feedback window shows its tick and cross with it,
// so they take the popup's foreground colour in light and dark. Main thread only.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <mutex>

class KesShadedImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTintAlpha = 0.7;

    explicit KesShadedImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    /// Black until set.
    QColor tintColor() const;
    void setTintColor(const QColor &color);

    /// The image's shape in the colour at 70 % opacity, size × ratio pixels.
    static QImage shadedImage(const QImage &image, const QColor &tint, const QSize &size, double ratio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    mutable std::mutex m_tintMutex;
    QColor m_tintColor = Qt::black;
};
