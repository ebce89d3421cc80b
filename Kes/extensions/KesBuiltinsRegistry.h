#pragma once

// The registry of the program's built-in actions. Only the fixed default order of their names is here
// so far: the settings' first action order and the older versions' conversion read it.

#include <QStringList>

class KesBuiltinsRegistry {
public:
    /// spelling, search, openlink, cut, copy, paste, revealfile, lookup.
    static QStringList defaultProviderOrder();
};
