#pragma once

// The settings window: a top-level window that hides when closed and tells its delegate of closing,
// resizing and palette changes. The keys of its menu buttons are routed by KesPrefsKeyRouter.

#include <QWidget>

class KesPrefsWindowDelegate;

class KesPrefsWindow : public QWidget {
    Q_OBJECT
public:
    explicit KesPrefsWindow(QWidget *parent = nullptr);

    /// Not owned; it outlives the window.
    void setDelegate(KesPrefsWindowDelegate *delegate) { m_delegate = delegate; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    KesPrefsWindowDelegate *m_delegate = nullptr;
};
