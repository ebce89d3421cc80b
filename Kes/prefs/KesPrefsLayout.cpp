/*
 * Derives insets and spacing from the shared metrics and hands out layouts without a parent, which
 * the caller must install or nest.
 */
#include "Kes/prefs/KesPrefsLayout.h"

#include "Kes/prefs/KesPrefsMetrics.h"

#include <QBoxLayout>
#include <QWidget>

QMargins KesPrefsLayout::sheetPanelEdgeInsets()
{
    const int m = KesPrefsMetrics::outerMargin;
    return QMargins(m, m, m, m);
}

QMargins KesPrefsLayout::boxedPanelEdgeInsets()
{
    QMargins insets = sheetPanelEdgeInsets();
    // With an outerMargin of 18 this leaves 12 at the top.
    insets.setTop(insets.top() - 6);
    return insets;
}

QVBoxLayout *KesPrefsLayout::panelStack()
{
    auto *stack = new QVBoxLayout;
    stack->setSpacing(KesPrefsMetrics::innerMargin);
    stack->setContentsMargins(0, 0, 0, 0);
    return stack;
}

QHBoxLayout *KesPrefsLayout::horizontalStack()
{
    auto *stack = new QHBoxLayout;
    stack->setSpacing(KesPrefsMetrics::innerMargin);
    stack->setContentsMargins(0, 0, 0, 0);
    return stack;
}

void KesPrefsLayout::pinPanelStack(QWidget *view, QWidget *container, const QMargins &insets)
{
    // A widget keeps its existing layout when given a second one, so the old one goes first.
    // Deleting it does not delete the widgets it arranged.
    delete container->layout();
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    layout->addWidget(view);
}
