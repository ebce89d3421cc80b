#pragma once

// One key of a fetch's order. Ties of all keys fall back to the order in which rows were stored.

#include <QString>

namespace platform {

struct SortDescriptor {
    QString key;
    bool ascending = true;
};

} // namespace platform
