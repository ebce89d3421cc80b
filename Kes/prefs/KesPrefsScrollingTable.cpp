/*
 * Sets up a new table for whole-row selection with fixed columns and later pins its outer size to
 * a row count, through a small value object holding two weak pointers to the widget.
 */
#include "Kes/prefs/KesPrefsScrollingTable.h"

#include "Kes/prefs/KesTableListView.h"

#include <QHeaderView>

#include <algorithm>

KesPrefsScrollingTable::KesPrefsScrollingTable(KesTableListView *tableView, QAbstractScrollArea *scrollView)
    : m_tableView(tableView), m_scrollView(scrollView)
{}

KesPrefsScrollingTable KesPrefsScrollingTable::scrollingTableWithHeader(bool header)
{
    // No parent is given here and the result holds the table weakly, so the caller must put it
    // into a layout or under a parent that deletes it.
    auto *table = new KesTableListView;
    table->horizontalHeader()->setVisible(header);
    table->horizontalHeader()->setSectionsMovable(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setShowGrid(false);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    return KesPrefsScrollingTable(table, table);
}

void KesPrefsScrollingTable::applyFrameConstraintsForRows(int rows, int contentWidth) const
{
    if (!m_tableView || !m_scrollView)
        return;
    int headerHeight = 0;
    // isHidden() reflects the header's own setting, so a header turned on counts even before the
    // table is on screen.
    if (!m_tableView->horizontalHeader()->isHidden())
        headerHeight = std::max(17, m_tableView->horizontalHeader()->sizeHint().height());
    const int contentHeight = rows * m_tableView->verticalHeader()->defaultSectionSize() + headerHeight;
    // The frame lies on both sides: 5 rows of 20, a header of 17 and a frame width of 1 give 117 +
    // 2 = 119.
    const int frame = 2 * m_scrollView->frameWidth();
    m_scrollView->setFixedSize(contentWidth + frame, contentHeight + frame);
}
