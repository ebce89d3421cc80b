#pragma once

// The content of the large-type window: the dimmed screen and one text in very large type, wrapped at
// word boundaries (inside a word where one is wider than the line) and truncated with an ellipsis at its
// last visible line. Measuring and drawing share one line layout, so a text is drawn exactly in the size
// it was measured at.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class LargeTextView : public QWidget {
    Q_OBJECT
public:
    /// A text with its drawing attributes.
    struct Text {
        QString string;
        QFont font;
        /// Qt::AlignHCenter, or Qt::AlignLeading for the natural alignment.
        Qt::Alignment alignment = Qt::AlignHCenter;
        QColor color = Qt::white;
        /// The width lines are broken at when drawn; 0 for the width of the rectangle drawn in. The window
        /// draws in the measured width plus a margin and breaks at the width it measured with.
        double wrapWidth = 0;
    };

    static constexpr double kDimAlpha = 0.85;

    explicit LargeTextView(QWidget *parent = nullptr);

    Text text() const { return m_text; }
    void setText(const Text &text) { m_text = text; }
    QRectF textFrame() const { return m_textFrame; }
    void setTextFrame(const QRectF &frame) { m_textFrame = frame; }
    /// Dimmed at kDimAlpha where a compositor shows what lies behind, else black.
    bool translucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

    /// The size the text takes within the maximum size: the widest line and the height of the lines that
    /// fit (at least one).
    static QSizeF boundingSize(const Text &text, const QSizeF &maxSize);
    /// Draws the text in the rectangle, truncating the last visible line.
    static void drawText(QPainter &painter, const Text &text, const QRectF &rect);
    /// The lines drawn in the maximum size, the last one ending in an ellipsis when text was left out.
    static QStringList visibleLines(const Text &text, const QSizeF &maxSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Text m_text;
    QRectF m_textFrame;
    bool m_translucent = true;
};
