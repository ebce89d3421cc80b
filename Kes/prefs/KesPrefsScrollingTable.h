#pragma once

// A settings table ready for a panel: multiple rows selectable, columns neither selectable, movable nor
// resizable, a vertical scroll bar only, a sunken frame. The table is its own scroll area, so
// scrollView() is the table seen as one.

#include <QPointer>

class KesTableListView;
class QAbstractScrollArea;

class KesPrefsScrollingTable {
public:
    KesPrefsScrollingTable(KesTableListView *tableView, QAbstractScrollArea *scrollView);

    /// A new table, with the standard header when asked for, without otherwise.
    static KesPrefsScrollingTable scrollingTableWithHeader(bool header);

    KesTableListView *tableView() const { return m_tableView; }
    QAbstractScrollArea *scrollView() const { return m_scrollView; }

    /// Fixes the scroll area to show exactly rows rows and contentWidth pixels inside its frame: the rows
    /// at the table's row height plus the header, whose height counts at least 17 when there is one.
    void applyFrameConstraintsForRows(int rows, int contentWidth) const;

private:
    QPointer<KesTableListView> m_tableView;
    QPointer<QAbstractScrollArea> m_scrollView;
};
