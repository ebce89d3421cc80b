#pragma once

// The content of the tip window: one text in black on a light grey box, centred, or light on a dark grey
// box for a dark look. The text is drawn in the widget's own font (QWidget::font and setFont).

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QWidget>

class XVTipWindowView : public QWidget {
    Q_OBJECT
public:
    explicit XVTipWindowView(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    /// Light text on a dark box, so that a tip beside a dark bar matches it. Off after construction.
    bool isDark() const { return m_dark; }
    void setDark(bool dark) { m_dark = dark; }

    /// The text's bounding size in the font, line breaks included; 0 x 0 for no text.
    static QSizeF measureText(const QString &text, const QFont &font);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_dark = false;
};
