#pragma once

// What a settings list hands to its owner: context menus, the default action of a double-clicked row and
// the list keys for the selected rows. The optional methods answer false, "not handled", which leaves the
// key to the list's ordinary handling.

#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <memory>

class KesListOutlineView;
class QContextMenuEvent;
class QMenu;

class KesListOutlineViewDelegate {
public:
    virtual ~KesListOutlineViewDelegate() = default;

    /// The menu for a right click or the context-menu key; null for none.
    virtual std::unique_ptr<QMenu> listOutlineViewContextMenuForEvent(KesListOutlineView *view,
                                                                      QContextMenuEvent *event) = 0;
    /// The Menu key or Shift+F10: whether it opened the selected row's menu.
    virtual bool listOutlineViewOpenRowMenuForSelection(KesListOutlineView *view) = 0;

    virtual bool listOutlineViewPerformDefaultActionForItem(KesListOutlineView *view,
                                                            const KesPrefsItemInfoPtr &item)
    {
        (void)view;
        (void)item;
        return false;
    }
    virtual bool listOutlineViewReturnKeyForSelection(KesListOutlineView *view)
    {
        (void)view;
        return false;
    }
    virtual bool listOutlineViewSpaceKeyForSelection(KesListOutlineView *view)
    {
        (void)view;
        return false;
    }
    /// Ctrl+O or Ctrl+Down.
    virtual bool listOutlineViewOpenKeyForSelection(KesListOutlineView *view)
    {
        (void)view;
        return false;
    }
};
