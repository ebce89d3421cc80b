#pragma once

// Writes packages into the store as rows and deletes them again: one "Package" row per stored version,
// one "PackageFile" row per file, and content-addressed "Blob" rows shared by every file with the same
// bytes. Everything runs in the given context on its thread; saving or rolling back is the caller's.

#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/extensions/KesPackageInstallContext.h"
#include "Kes/extensions/KesPackageListing.h"
#include "Platform/foundation/KesError.h"

#include <functional>
#include <memory>

namespace platform {
class ObjectContext;
}
class KesdBlob;
class KesdPackage;
class KesdPackageFile;

/// Parses a package's static part (the extension parser, with the caller's signature policy bound in):
/// the descriptor, or null with the error. It decides whether the package may be stored at all.
using KesStaticDescriptorParser = std::function<KesExtensionDescriptorPtr(
    const KesPackageListing &package, const QString &packageName, KesErrorPtr *error)>;

class KesPackageLoader {
public:
    KesPackageLoader() = delete;

    /// Parses, digests and stores the package as a new row (every call makes a new row; only blobs are
    /// reused). Null with the error on failure.
    static std::shared_ptr<KesdPackage>
    upsertExtensionFromPackage(const KesPackageListingPtr &package,
                               const std::shared_ptr<platform::ObjectContext> &context, bool *inserted,
                               const KesPackageInstallContextPtr &installContext,
                               const KesStaticDescriptorParser &parseStatic, KesErrorPtr *error);

    /// The same through the extension parser's static part under the policy (reserved identifiers
    /// refused).
    static std::shared_ptr<KesdPackage>
    upsertExtensionFromPackage(const KesPackageListingPtr &package,
                               const std::shared_ptr<platform::ObjectContext> &context, bool *inserted,
                               const KesPackageInstallContextPtr &installContext, KesSignaturePolicy policy,
                               KesErrorPtr *error);

    static std::shared_ptr<KesdPackage>
    createStoredPackageFromPackage(const KesPackageListing &package,
                                   const std::shared_ptr<platform::ObjectContext> &context,
                                   const QString &digest, const KesPackageInstallContext &installContext,
                                   const KesExtensionDescriptor &descriptor, KesErrorPtr *error);

    static std::shared_ptr<KesdPackageFile>
    insertEntityFromPackageFile(const KesPackageFile &file,
                                const std::shared_ptr<platform::ObjectContext> &context, KesErrorPtr *error);

    /// The row holding the file's bytes: an existing one whose size and digest still match, else new.
    static std::shared_ptr<KesdBlob>
    upsertBlobFromPackageFile(const KesPackageFile &file,
                              const std::shared_ptr<platform::ObjectContext> &context, KesErrorPtr *error);

    /// Deletes the row with its file rows and every blob no other file uses. Nothing for a null argument.
    static void deletePackageRow(const std::shared_ptr<KesdPackage> &package,
                                 const std::shared_ptr<platform::ObjectContext> &context);
};
