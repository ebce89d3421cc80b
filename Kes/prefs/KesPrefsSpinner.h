#pragma once

// The small spinning progress indicator of the settings: twelve spokes turning while it runs. A stopped
// spinner draws nothing; whoever shows it hides it then.

#include <QTimer>
#include <QWidget>

class KesPrefsSpinner : public QWidget {
    Q_OBJECT
public:
    explicit KesPrefsSpinner(QWidget *parent = nullptr);

    bool isSpinning() const { return m_timer.isActive(); }
    void startAnimation();
    void stopAnimation();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
