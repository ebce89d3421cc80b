#pragma once

// Turns a package into an extension descriptor. The static part checks the signature, reads the
// package's Config files through the static configuration loader and loads the base configuration; it
// is all that storing a package needs. The runtime part (KesExtensionParserHost) loads the extension's
// script module, if it has one, and merges what the module exports; it waits for the script queues.

#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/extensions/KesPackageListing.h"
#include "Platform/foundation/KesError.h"

/// What an invalid signature does to a parse.
enum KesSignaturePolicy : int {
    /// Refuses the package.
    KesSignaturePolicyStrict = 0,
    /// Accepts it as not verified.
    KesSignaturePolicyTolerant = 1,
};

class KesExtensionParser {
public:
    KesExtensionParser() = delete;

    /// Both parts: the descriptor, or null with the error. builtIn: one of the program's own packages, whose
    /// reserved identifier is allowed and whose module loads into the shared extension context.
    static KesExtensionDescriptorPtr descriptorFromPackage(const KesPackageListingPtr &package,
                                                           const QString &packageName,
                                                           KesSignaturePolicy policy, bool builtIn,
                                                           KesErrorPtr *error);
    /// The same with reserved identifiers refused.
    static KesExtensionDescriptorPtr descriptorFromPackage(const KesPackageListingPtr &package,
                                                           const QString &packageName,
                                                           KesSignaturePolicy policy, KesErrorPtr *error);

    /// The static part: the descriptor, or null with the error.
    static KesExtensionDescriptorPtr
    staticDescriptorFromPackage(const KesPackageListingPtr &package, const QString &packageName,
                                KesSignaturePolicy policy, bool allowReservedIdentifier, KesErrorPtr *error);
    /// The same with reserved identifiers refused.
    static KesExtensionDescriptorPtr staticDescriptorFromPackage(const KesPackageListingPtr &package,
                                                                 const QString &packageName,
                                                                 KesSignaturePolicy policy,
                                                                 KesErrorPtr *error);
};
