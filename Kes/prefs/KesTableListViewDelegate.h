#pragma once

// What a settings table tells about the keys it keeps for itself. Every method is optional.

class KesTableListView;

class KesTableListViewDelegate {
public:
    virtual ~KesTableListViewDelegate() = default;

    virtual void tableViewReturnKeyPressed(KesTableListView *tableView) { (void)tableView; }
    /// Backspace, the other system's Delete.
    virtual void tableViewDeleteKeyPressed(KesTableListView *tableView) { (void)tableView; }
    /// Delete, the other system's Forward Delete.
    virtual void tableViewForwardDeleteKeyPressed(KesTableListView *tableView) { (void)tableView; }
    virtual void tableViewSpaceBarPressed(KesTableListView *tableView) { (void)tableView; }
};
