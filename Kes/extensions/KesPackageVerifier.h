#pragma once

// Checks a package's "_Signature.plist" against the two public keys of the resource "KESTRIXEXTPUB".
// Version 2 (Ed25519) signs a record of the signature's metadata and of every content file's SHA-256,
// executable flag, size and full path; version 1 (RSA PKCS#1 v1.5, SHA-1) signs the package name and
// each file's last path component and bytes, without framing or flags, so it is weaker: callers should
// grant a version 1 result less. The verifier only answers; policy belongs to its callers.

#include "Kes/extensions/KesPackageListing.h"
#include "Kes/extensions/KesPackageSignatureResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class KesPackageVerifier {
public:
    static inline const QString SignatureFileName = QStringLiteral("_Signature.plist");
    static inline const QString KeyResourceName = QStringLiteral("KESTRIXEXTPUB");
    /// A message stops growing past this many bytes.
    static constexpr qsizetype MaxMessageSize = 104857600; // bytes

    using PreambleBlock = std::function<void(QByteArray &message, qsizetype fileCount)>;
    using FileBlock = std::function<void(QByteArray &message, const QString &path, const QByteArray &data,
                                         bool executable)>;

    KesPackageVerifier() = delete;

    /// Never fails: unsigned, verified or invalid, with logged errors for broken signature files.
    static KesPackageSignatureResultPtr signatureResultForPackage(const KesPackageListing &package,
                                                                  const QString &packageName);

    /// The package name, then "+++", last path component, "+++" and bytes for each file; none for no
    /// files.
    static std::optional<QByteArray> messageV1ForPackageName(const QString &packageName,
                                                             const QList<KesPackageFilePtr> &sortedEntries);
    /// "kestrixext <count>" RS, "<key> <value>" RS per metadata key in UTF-8 byte order, RS, then
    /// "<sha256 hex> <0|1> <size> <path>" RS per file (RS is 0x1E). None for no files, for a record
    /// separator inside a path, key or value, a space inside a key, or a value that is neither text nor
    /// a number: such a package could sign alike with a different one.
    static std::optional<QByteArray> messageV2ForMetadata(const std::optional<QVariantMap> &metadata,
                                                          const QList<KesPackageFilePtr> &sortedEntries);
    /// The preamble, then each file through the file writer; none (logged) for no files or once the
    /// message holds more than MaxMessageSize bytes.
    static std::optional<QByteArray> messageForSortedEntries(const QList<KesPackageFilePtr> &sortedEntries,
                                                             const PreambleBlock &preambleBlock,
                                                             const FileBlock &fileBlock);

    /// The file whose path is exactly "_Signature.plist", or null.
    static KesPackageFilePtr signatureFileFromPackage(const KesPackageListing &package);
    /// Every other file, in package order.
    static QList<KesPackageFilePtr> contentFilesFromPackage(const KesPackageListing &package);

    /// Replaces the keys ("PublicKeyV1": PKCS#1 RSAPublicKey DER, "PublicKeyV2": raw Ed25519 key). Used
    /// once from the resource when the verifier is first used, unless keys were set before.
    static void setUpKeys(const QVariantMap &keys);
    /// The resource "KESTRIXEXTPUB" of the main bundle as a dictionary; empty when missing or unreadable.
    static QVariantMap keyDictionaryFromResource();
};
