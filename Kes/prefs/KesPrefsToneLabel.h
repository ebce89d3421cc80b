#pragma once

// A small label in a lesser tone of its window's text colour (secondary or tertiary), worked out again
// whenever the palette changes, so it stays readable when the window turns from light to dark.

#include <QLabel>

class KesPrefsToneLabel : public QLabel {
    Q_OBJECT
public:
    enum class Tone { Secondary, Tertiary };

    KesPrefsToneLabel(const QString &text, Tone tone, QWidget *parent = nullptr);

    Tone tone() const { return m_tone; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();

    Tone m_tone;
    bool m_applying = false;
};
