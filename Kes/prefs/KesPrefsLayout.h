#pragma once

// The settings' panel insets and stacks, built from the metrics table.

#include <QMargins>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

class KesPrefsLayout {
public:
    KesPrefsLayout() = delete;

    /// outerMargin on every edge: the edges of sheets and panels.
    static QMargins sheetPanelEdgeInsets();
    /// The sheet insets with 6 less at the top, for panels under a box's title.
    static QMargins boxedPanelEdgeInsets();
    /// A vertical stack, innerMargin between its items and no margins of its own.
    static QVBoxLayout *panelStack();
    /// A horizontal stack, innerMargin between its items and no margins of its own.
    static QHBoxLayout *horizontalStack();
    /// Makes the view fill the container inside the insets (the container's layout is replaced).
    static void pinPanelStack(QWidget *view, QWidget *container, const QMargins &insets);
};
