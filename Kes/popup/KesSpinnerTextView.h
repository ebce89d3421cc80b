#pragma once

// One line of text in the feedback window, drawn with the popup's text attributes in the text colour at
// 70 % opacity, its line box filling the view. Main thread only, but the text and the colour may be set
// from any thread.

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <mutex>

class KesSpinnerTextView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTextAlpha = 0.7;

    explicit KesSpinnerTextView(QWidget *parent = nullptr);

    /// "" until set.
    QString text() const;
    void setText(const QString &text);
    /// Red until the window sets its own.
    QColor textColor() const;
    void setTextColor(const QColor &color);

    /// The text's width and line height with the popup's text attributes.
    static QSizeF sizeOfText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    mutable std::mutex m_mutex;
    QString m_text = QStringLiteral("");
    QColor m_textColor = Qt::red;
};
