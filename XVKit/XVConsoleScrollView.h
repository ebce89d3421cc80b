#pragma once

// The console's table: it passes wheel scrolling on only while scrolling is allowed (the console is
// paused), so that a running console stays on its newest entry.

#include <QTableView>

class XVConsoleScrollView : public QTableView {
public:
    explicit XVConsoleScrollView(QWidget *parent = nullptr);

    bool scrollingAllowed() const { return m_scrollingAllowed; }
    void setScrollingAllowed(bool allowed) { m_scrollingAllowed = allowed; }

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_scrollingAllowed = false;
};
