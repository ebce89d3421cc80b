#pragma once

// The box around one group of settings: with a title, a titled group box whose stack of rows sits
// boxHMargin and boxVMargin inside its frame; without, an invisible frame whose stack fills it.

#include <QGroupBox>

class KesPrefsStackView;

class KesPrefsStackBox : public QGroupBox {
    Q_OBJECT
public:
    /// An empty title makes the invisible frame.
    explicit KesPrefsStackBox(const QString &title = {}, QWidget *parent = nullptr);

    KesPrefsStackView *stackView() const { return m_stackView; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyFrameMargins();

    KesPrefsStackView *m_stackView;
    bool m_titled;
};
