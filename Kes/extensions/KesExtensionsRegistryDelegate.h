#pragma once

// Told by the installed-extensions registry of older extensions that its one-time conversion could not
// bring over, and of a signed extension it refused to run because its stored files no longer verify.
// Main thread.

#include "Platform/foundation/KesError.h"

#include <QStringList>

class KesExtensionsRegistryDelegate {
public:
    virtual ~KesExtensionsRegistryDelegate() = default;

    /// The package names, once per conversion.
    virtual void extensionsRegistryDidFailToLoadExtensions(const QStringList &packageNames) = 0;
    /// Once per stored package: the error names the extension and says why it was not loaded.
    virtual void extensionsRegistryDidRefuseTamperedExtension(const QString &identifier,
                                                              const KesErrorPtr &error) = 0;
};
