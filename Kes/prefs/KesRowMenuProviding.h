#pragma once

// A list that paints a menu button in its rows rather than holding button widgets: the key router asks
// it for the menus of its selected rows.

#include "Kes/prefs/KesCompatMenuButton.h"

#include <QModelIndex>

class KesRowMenuProviding {
public:
    virtual ~KesRowMenuProviding() = default;

    /// The menu of the row's button; none when the row has no button.
    virtual KesMenuProvider rowMenuProvider(const QModelIndex &row) const = 0;
};
