#pragma once

// How an action or folder shows in the popup. A stored "icon and text" takes effect as "icon".

#include <QtGlobal>

enum class KesPresentationMode : qint32 {
    Unset = 0,
    Icon = 1, ///< the title only when there is no icon to draw
    Text = 2,
    IconAndText = 3,
};
