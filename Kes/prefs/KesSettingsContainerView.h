#pragma once

// A plain container of a sheet: its header, a bordered section or its bottom bar, with an optional
// separator line at its top and bottom edges and an optional faint background.

#include <QWidget>

class KesSettingsContainerView : public QWidget {
    Q_OBJECT
public:
    KesSettingsContainerView(bool topBorder, bool bottomBorder, QWidget *parent = nullptr);

    bool drawsTopBorder() const { return m_drawsTopBorder; }
    bool drawsBottomBorder() const { return m_drawsBottomBorder; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_drawsTopBorder;
    bool m_drawsBottomBorder;
    bool m_drawsBackground = false;
};
