#pragma once

// A model object that a per-event logger can name as the object a failure concerns. The logger holds it
// weakly, so an object gone before the entry is written is left out of it.

#include <QString>

class KesLogDescribable {
public:
    virtual ~KesLogDescribable() = default;
    virtual QString logDescription() const = 0;
};
