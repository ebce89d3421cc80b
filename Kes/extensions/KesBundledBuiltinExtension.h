#pragma once

// A built-in action: an extension made from a snippet resource of the program. Its scripts are trusted
// to share the extension script context, it has no stored package, and older versions knew it by the
// legacy built-in identifier. Created on the main thread; immutable afterwards.

#include "Kes/extensions/KesExtension.h"

#include <memory>

class KesBundledBuiltinExtension : public KesExtension {
public:
    /// The resource's backing and then the extension over it; null with the first error.
    static std::shared_ptr<KesBundledBuiltinExtension>
    extensionWithSnippetResource(const QString &resourceName, KesErrorPtr *error);

    /// "com.harrowind.kestrix.builtin-<name>".
    QString identifierForMigration() const override;
    /// None: nothing is stored.
    QString contentDigest() const override { return QString(); }
    bool trustedForSharedJSContext() const override { return true; }

private:
    KesBundledBuiltinExtension() = default;
};
