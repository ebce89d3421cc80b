#pragma once

// The working function behind `kestrix.performService`: text or typed content handed to a named system
// Services item on a private clipboard (the general one is not touched). This system has no Services
// items (platform::SystemServices), so every name fails with "The service '<name>' could not be performed".

#include "Platform/javascript/JSValue.h"

#include <QVariant>

class KesServiceActions {
public:
    KesServiceActions() = delete;

    /// Throws outside frames that allow asynchronous globals, for an empty name and for input that is
    /// neither a string nor content with a string; else a promise of the service's run.
    static platform::JSValue performService(const QVariant &name, const QVariant &input);
};
