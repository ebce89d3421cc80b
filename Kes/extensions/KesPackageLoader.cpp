/*
 * Turns a package's file list into store rows and deletes them again. upsertExtensionFromPackage
 * checks its input, parses the descriptor and computes the digest before creating rows;
 * createStoredPackageFromPackage then makes the package row and, for each file, a file row tied to
 * a blob row holding the bytes. Blobs are looked up by digest and shared between files, so
 * deletePackageRow removes only those no longer in use. Nothing here saves or rolls back the
 * context: rows inserted before a failure stay in it, and the caller decides what becomes of them.
 */
#include "Kes/extensions/KesPackageLoader.h"

#include "Kes/extensions/model/KesPackageDigest.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesdBlob.h"
#include "Kes/shell/core/KesdPackage.h"
#include "Kes/shell/core/KesdPackageFile.h"
#include "Platform/store/ObjectContext.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVULIDGenerator.h"

#include <QSet>

// The package row is always a new one, even if a row with the same digest exists; only blobs are
// reused. So inserted is true exactly when a row is returned.
std::shared_ptr<KesdPackage> KesPackageLoader::upsertExtensionFromPackage(
    const KesPackageListingPtr &package, const std::shared_ptr<platform::ObjectContext> &context,
    bool *inserted, const KesPackageInstallContextPtr &installContext,
    const KesStaticDescriptorParser &parseStatic, KesErrorPtr *error)
{
    // Reset before the first check, so that each early return reports false.
    if (inserted)
        *inserted = false;
    if (!package) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("No package")));
        return nullptr;
    }
    if (!installContext) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("No install context")));
        return nullptr;
    }
    const QList<KesPackageFilePtr> files = package->sortedPackageFiles();
    if (files.isEmpty()) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Empty package")));
        return nullptr;
    }
    if (!parseStatic) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("No parser")));
        return nullptr;
    }
    KesErrorPtr parseError;
    const KesExtensionDescriptorPtr descriptor =
        parseStatic(*package, installContext->packageName(), &parseError);
    if (!descriptor) {
        // A parser may fail without giving a reason; a generic error then stands in for it.
        KesSetErrorOut(error, parseError ? parseError : KesMakeError(nullptr));
        return nullptr;
    }
    const std::optional<QByteArray> digest = KesPackageDigestForFiles(files);
    if (!digest) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Digest creation failed")));
        return nullptr;
    }
    KesErrorPtr createError;
    // The hex digest is put in lower case so that the same bytes always give the same stored text.
    auto row =
        createStoredPackageFromPackage(*package, context, XVDataEncoding::xv_hexString(*digest).toLower(),
                                       *installContext, *descriptor, &createError);
    if (!row) {
        KesSetErrorOut(error, KesMakeError(createError, QStringLiteral("Failed to create package")));
        return nullptr;
    }
    if (inserted)
        *inserted = true;
    return row;
}

std::shared_ptr<KesdPackage> KesPackageLoader::upsertExtensionFromPackage(
    const KesPackageListingPtr &package, const std::shared_ptr<platform::ObjectContext> &context,
    bool *inserted, const KesPackageInstallContextPtr &installContext, KesSignaturePolicy policy,
    KesErrorPtr *error)
{
    // The parser needs a shared pointer but the callback passes only a reference, so the lambda
    // captures its own pointer and ignores that argument. A null package is refused before the
    // lambda is called.
    const KesPackageListingPtr held = package;
    return upsertExtensionFromPackage(
        package, context, inserted, installContext,
        [held, policy](const KesPackageListing &, const QString &packageName, KesErrorPtr *parseError) {
            return KesExtensionParser::staticDescriptorFromPackage(held, packageName, policy, parseError);
        },
        error);
}

std::shared_ptr<KesdPackage> KesPackageLoader::createStoredPackageFromPackage(
    const KesPackageListing &package, const std::shared_ptr<platform::ObjectContext> &context,
    const QString &digest, const KesPackageInstallContext &installContext,
    const KesExtensionDescriptor &descriptor, KesErrorPtr *error)
{
    // A null context ends in the same "Init failed" error as a failed insert.
    auto row = context ? context->insert<KesdPackage>() : nullptr;
    if (!row) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Init failed")));
        return nullptr;
    }
    row->setRecordIdentifier(XVULIDGenerator::shared().create());
    row->setDigest(digest);
    row->setIdentifier(descriptor.identifier());
    row->setInstallMethod(installContext.installMethod());
    row->setFileName(installContext.fileName());
    row->setPackageName(installContext.packageName());
    const KesPackageSignatureResultPtr signature = descriptor.signatureResult();
    // Signature details are stored only when verification succeeded; a missing or unverified
    // signature leaves sigId 0 and no signature data.
    const bool verified = signature && signature->isVerified();
    row->setSigId(verified ? signature->sigId() : 0);
    row->setSigData(verified ? signature->sigData() : std::nullopt);
    for (const KesPackageFilePtr &file : package.sortedPackageFiles()) {
        KesErrorPtr fileError;
        auto fileRow = insertEntityFromPackageFile(*file, context, &fileError);
        if (!fileRow) {
            KesSetErrorOut(error,
                           KesMakeError(fileError, QStringLiteral("Package file entity creation failed")));
            return nullptr;
        }
        row->addPackageFile(fileRow);
    }
    return row;
}

// The blob comes first, so a failure there leaves no file row without content.
std::shared_ptr<KesdPackageFile> KesPackageLoader::insertEntityFromPackageFile(
    const KesPackageFile &file, const std::shared_ptr<platform::ObjectContext> &context, KesErrorPtr *error)
{
    KesErrorPtr blobError;
    auto blob = upsertBlobFromPackageFile(file, context, &blobError);
    if (!blob) {
        KesSetErrorOut(error,
                       KesMakeError(blobError, QStringLiteral("Failed to create blob for %@"), file.path()));
        return nullptr;
    }
    // The context is not null here, because upsertBlobFromPackageFile has already refused a null
    // one.
    auto row = context->insert<KesdPackageFile>();
    if (!row) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Init failed")));
        return nullptr;
    }
    row->setBlob(blob);
    row->setPath(file.path());
    row->setExecutable(file.isExecutable());
    return row;
}

std::shared_ptr<KesdBlob> KesPackageLoader::upsertBlobFromPackageFile(
    const KesPackageFile &file, const std::shared_ptr<platform::ObjectContext> &context, KesErrorPtr *error)
{
    if (!context) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Init failed")));
        return nullptr;
    }
    // Must be spelled as the stored digests are, in lower-case hex, because the fetch compares for
    // equality.
    const QString digest = XVDataEncoding::xv_hexString(file.blobDigest()).toLower();
    platform::FetchRequest request = KesdBlob::fetchRequest();
    request.setPredicate(platform::StorePredicate::equal(QStringLiteral("digest"), digest));
    // Two rows can share a digest, since a damaged one is left in place and a new one added; a
    // second candidate gives the lookup another chance.
    request.setFetchLimit(2);
    KesErrorPtr fetchError;
    const auto found = context->fetchObjects<KesdBlob>(request, &fetchError);
    if (!found) {
        KesSetErrorOut(error, KesMakeError(fetchError, QStringLiteral("Fetch request failed")));
        return nullptr;
    }
    for (const auto &blob : *found) {
        // A row damaged by sync or by hand must not hand its bytes to a new file: re-check before reuse.
        const QByteArray data = blob->data();
        // The recorded size, the real length and the recomputed digest must all agree with the new
        // file; a row failing one of these is logged and passed over.
        if (blob->size() == data.size() && data.size() == file.data().size() &&
            XVDataEncoding::xv_hexString(KesBlobDigest(data)).toLower() == digest)
            return blob;
        XVLogError(QStringLiteral("Stored blob %@ no longer matches its digest; not reused"), digest);
    }
    // Reached when no row was found or none passed the check; a damaged row is neither repaired
    // nor deleted.
    auto blob = context->insert<KesdBlob>();
    if (!blob) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Init failed")));
        return nullptr;
    }
    blob->setData(file.data());
    blob->setSize(file.data().size());
    blob->setDigest(digest);
    return blob;
}

void KesPackageLoader::deletePackageRow(const std::shared_ptr<KesdPackage> &package,
                                        const std::shared_ptr<platform::ObjectContext> &context)
{
    if (!package || !context)
        return;
    // The blobs are gathered before the package is deleted, while its file rows can still be
    // walked. The set keeps a blob used by two files of the package from being listed, and later
    // deleted, twice.
    QList<std::shared_ptr<KesdBlob>> blobs;
    QSet<KesdBlob *> seen;
    for (const auto &file : package->packageFiles()) {
        if (auto blob = file->blob(); blob && !seen.contains(blob.get())) {
            seen.insert(blob.get());
            blobs.append(blob);
        }
    }
    context->deleteObject(package);
    // The loop below counts on the package's own file rows being marked deleted by now; otherwise
    // they would still count as users and keep their blobs.
    context->processPendingChanges();
    for (const auto &blob : blobs) {
        bool used = false;
        // One file row that is not deleted keeps the blob: if another package has a file with the
        // same bytes, the blob stays for it.
        for (const auto &file : blob->packageFiles()) {
            if (!file->isDeleted()) {
                used = true;
                break;
            }
        }
        if (!used)
            context->deleteObject(blob);
    }
}
