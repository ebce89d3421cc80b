#pragma once

// The attributes popup titles are measured and drawn with.

#include <QColor>
#include <QFont>

struct KesTextAttributes {
    QFont font;
    QColor foregroundColor;
};
