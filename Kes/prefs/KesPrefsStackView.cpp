#include "Kes/prefs/KesPrefsStackView.h"

#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsLayout.h"
#include "Kes/prefs/KesPrefsMetrics.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSpacerItem>

KesPrefsStackView::KesPrefsStackView(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_spacing(KesPrefsMetrics::innerMargin)
{
    // Spacing is ours (spacer items between the views): a box layout would add its own spacing around
    // each spacer too.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop);
}

void KesPrefsStackView::addArrangedWidget(QWidget *view)
{
    m_views.append({view, -1});
    rebuildSpacing();
}

void KesPrefsStackView::setCustomSpacing(int spacing, QWidget *afterView)
{
    for (Arranged &arranged : m_views) {
        if (arranged.view == afterView)
            arranged.spacingAfter = spacing;
    }
    rebuildSpacing();
}

int KesPrefsStackView::customSpacingAfter(QWidget *view) const
{
    for (const Arranged &arranged : m_views) {
        if (arranged.view == view && arranged.spacingAfter >= 0)
            return arranged.spacingAfter;
    }
    return m_spacing;
}

QWidget *KesPrefsStackView::addRow(const QList<QWidget *> &leadingViews, const QList<QWidget *> &centerViews,
                                   const QList<QWidget *> &trailingViews, int spacingAfter,
                                   const QString &description)
{
    auto *row = new QWidget;
    QHBoxLayout *stack = KesPrefsLayout::horizontalStack();
    row->setLayout(stack);
    // Qt lays rows out without baselines: centring keeps a label level with its control.
    for (QWidget *view : leadingViews)
        stack->addWidget(view, 0, Qt::AlignVCenter);
    // Only a row with views at its centre or end needs the gap; without, a wrapping label takes the width.
    if (!centerViews.isEmpty() || !trailingViews.isEmpty())
        stack->addStretch(1);
    for (QWidget *view : centerViews)
        stack->addWidget(view, 0, Qt::AlignVCenter);
    if (!centerViews.isEmpty())
        stack->addStretch(1);
    for (QWidget *view : trailingViews)
        stack->addWidget(view, 0, Qt::AlignVCenter);
    addArrangedWidget(row);
    if (description.isEmpty()) {
        setCustomSpacing(spacingAfter, row);
        return row;
    }
    QLabel *label = KesPrefsControls::secondaryWrappingLabelWithText(description);
    addArrangedWidget(label);
    setCustomSpacing(KesPrefsMetrics::tightMargin - 1, row);
    setCustomSpacing(spacingAfter, label);
    return row;
}

QWidget *KesPrefsStackView::addRow(const QList<QWidget *> &leadingViews, const QString &description)
{
    return addRow(leadingViews, {}, {}, m_spacing, description);
}

void KesPrefsStackView::rebuildSpacing()
{
    // Taking a widget's item out leaves the widget where it is; it goes back in below.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    m_views.removeIf([](const Arranged &arranged) { return arranged.view.isNull(); });
    for (qsizetype i = 0; i < m_views.size(); ++i) {
        QWidget *view = m_views[i].view;
        if (i > 0) {
            const int before = m_views[i - 1].spacingAfter >= 0 ? m_views[i - 1].spacingAfter : m_spacing;
            auto *spacer = new QSpacerItem(0, before, QSizePolicy::Minimum, QSizePolicy::Fixed);
            m_layout->addItem(spacer);
        }
        m_layout->addWidget(view);
    }
}
