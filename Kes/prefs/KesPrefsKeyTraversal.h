#pragma once

// What moves the keyboard focus through a sheet's own list of controls: the sheet, for the controls and
// editors that take Tab, Shift+Tab and Escape themselves.

class QWidget;

class KesPrefsKeyTraversal {
public:
    virtual ~KesPrefsKeyTraversal() = default;

    /// Focuses the offset-th control after the view (before it when negative), wrapping round; from no
    /// view, Tab reaches the first control and Shift+Tab the last.
    virtual void moveFocusFromKeyView(QWidget *view, int offset) = 0;
    /// Leaves no control focused, which ends any text editing.
    virtual void clearFocusFromKeyView(QWidget *view) = 0;
};
