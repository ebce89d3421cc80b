#pragma once

// Told by the installed-extensions registry of older extensions that its one-time conversion could not
// bring over. Main thread.

#include <QStringList>

class KesExtensionsRegistryDelegate {
public:
    virtual ~KesExtensionsRegistryDelegate() = default;

    /// The package names, once per conversion.
    virtual void extensionsRegistryDidFailToLoadExtensions(const QStringList &packageNames) = 0;
};
