#pragma once

// One step of a store's schema history. Opening a file of an older schema version runs, inside one
// transaction, every step whose version lies above the file's and up to the model's, in ascending
// order, each on the schema the previous one left; then the store adds what the model has and the file
// lacks (tables, columns with their default, indexes) and records the model's version. Additions alone
// need no step: a step is for what cannot be inferred (renames, conversions of values).

#include "Platform/foundation/KesError.h"

#include <QString>

#include <functional>

namespace platform {

class StoreMigrationExecutor;

struct StoreMigration {
    /// The schema version this step produces (2 for the first step after the first version).
    int version = 0;
    /// For messages: what the step changes.
    QString summary;
    std::function<bool(StoreMigrationExecutor &executor, KesErrorPtr *error)> migrate;
};

} // namespace platform
