#pragma once

// What a layout row is. A stored kind outside these is none of them to every layout rule.

#include <QtGlobal>

enum class KesLayoutItemKind : qint32 {
    Action = 1,
    Folder = 2,
    Separator = 3,
};

constexpr qint32 KesLayoutItemKindValue(KesLayoutItemKind kind)
{
    return static_cast<qint32>(kind);
}
