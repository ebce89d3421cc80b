#pragma once

// A class that brings defaults of its own implements this interface on one object of its kind (often a
// function-local static), and whoever sets the program up registers each such object's dictionary before
// the keys are first read. The dictionary describes the class, not the object, so it must not depend on
// the object's state.

#include "Platform/defaults/UserDefaults.h"

#include <QVariantMap>

class XVInitialDefaults {
public:
    virtual ~XVInitialDefaults() = default;

    /// The keys and values to register (property-list values only).
    virtual QVariantMap initialDefaults() const = 0;

    /// Registers initialDefaults() in the store's registration layer.
    void registerInitialDefaults(platform::UserDefaults &defaults) const
    {
        defaults.registerDefaults(initialDefaults());
    }
};
