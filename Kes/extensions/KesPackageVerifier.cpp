#include "Kes/extensions/KesPackageVerifier.h"

#include "Kes/extensions/KesCrypto.h"
#include "Platform/bundle/Bundle.h"
#include "Platform/plist/PropertyList.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDigest.h"
#include "XVKit/XVLog.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr char RecordSeparator = '\x1e';

struct Keys {
    bool ready = false;
    std::optional<QByteArray> rsa; // only when it decodes as an RSA public key
    std::optional<QByteArray> ed25519;
};

std::mutex &keysMutex()
{
    static auto *mutex = new std::mutex; // leaked: verification may run on any thread until exit
    return *mutex;
}

Keys &keysStorage()
{
    static auto *keys = new Keys;
    return *keys;
}

void storeKeys(const QVariantMap &dictionary, Keys &keys)
{
    keys.rsa.reset();
    keys.ed25519.reset();
    const QVariant v1 = dictionary.value(QStringLiteral("PublicKeyV1"));
    if (v1.typeId() == QMetaType::QByteArray && KesCrypto::isRSAPublicKey(v1.toByteArray())) {
        keys.rsa = v1.toByteArray();
    }
    const QVariant v2 = dictionary.value(QStringLiteral("PublicKeyV2"));
    if (v2.typeId() == QMetaType::QByteArray) {
        keys.ed25519 = v2.toByteArray();
    }
    keys.ready = true;
}

Keys currentKeys()
{
    std::lock_guard lock(keysMutex());
    Keys &keys = keysStorage();
    if (!keys.ready) {
        storeKeys(KesPackageVerifier::keyDictionaryFromResource(), keys);
    }
    return keys;
}

/// The metadata value as signed text; none for types without a defined text form.
std::optional<QByteArray> metadataValueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toUtf8();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString().toUtf8();
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        if (number == std::trunc(number) && std::fabs(number) < 9.0e15) {
            return QByteArray::number(static_cast<qint64>(number));
        }
        return QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

KesPackageSignatureResultPtr invalid()
{
    return KesPackageSignatureResult::resultWithState(KesPackageSignatureState::Invalid);
}

} // namespace

std::optional<QByteArray>
KesPackageVerifier::messageForSortedEntries(const QList<KesPackageFilePtr> &sortedEntries,
                                            const PreambleBlock &preambleBlock, const FileBlock &fileBlock)
{
    if (sortedEntries.isEmpty()) {
        XVLogError(QStringLiteral("No files for message"));
        return std::nullopt;
    }
    QByteArray message;
    preambleBlock(message, sortedEntries.size());
    for (const KesPackageFilePtr &file : sortedEntries) {
        if (message.size() > MaxMessageSize) {
            XVLogError(QStringLiteral("Data too big to continue hash"));
            return std::nullopt;
        }
        fileBlock(message, file->path(), file->data(), file->isExecutable());
    }
    return message;
}

std::optional<QByteArray>
KesPackageVerifier::messageV1ForPackageName(const QString &packageName,
                                            const QList<KesPackageFilePtr> &sortedEntries)
{
    return messageForSortedEntries(
        sortedEntries, [&](QByteArray &message, qsizetype) { message.append(packageName.toUtf8()); },
        [](QByteArray &message, const QString &path, const QByteArray &data, bool) {
            message.append("+++")
                .append(path.mid(path.lastIndexOf(u'/') + 1).toUtf8())
                .append("+++")
                .append(data);
        });
}

std::optional<QByteArray>
KesPackageVerifier::messageV2ForMetadata(const std::optional<QVariantMap> &metadata,
                                         const QList<KesPackageFilePtr> &sortedEntries)
{
    // Records are told apart by the separator alone, so none of the signed texts may hold one.
    QList<std::pair<QByteArray, QByteArray>> records;
    if (metadata) {
        for (auto it = metadata->cbegin(); it != metadata->cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            const std::optional<QByteArray> value = metadataValueText(it.value());
            if (!value || key.contains(RecordSeparator) || key.contains(' ') ||
                value->contains(RecordSeparator)) {
                return std::nullopt;
            }
            records.append({key, *value});
        }
    }
    std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const KesPackageFilePtr &file : sortedEntries) {
        if (file->path().contains(QChar(RecordSeparator))) {
            return std::nullopt;
        }
    }
    return messageForSortedEntries(
        sortedEntries,
        [&](QByteArray &message, qsizetype fileCount) {
            message.append("kestrixext ").append(QByteArray::number(fileCount)).append(RecordSeparator);
            for (const auto &[key, value] : records) {
                message.append(key).append(' ').append(value).append(RecordSeparator);
            }
            message.append(RecordSeparator);
        },
        [](QByteArray &message, const QString &path, const QByteArray &data, bool executable) {
            message.append(XVDataEncoding::xv_hexString(XVSHA256(data)).toLatin1()).append(' ');
            message.append(executable ? '1' : '0').append(' ');
            message.append(QByteArray::number(data.size())).append(' ');
            message.append(path.toUtf8()).append(RecordSeparator);
        });
}

KesPackageFilePtr KesPackageVerifier::signatureFileFromPackage(const KesPackageListing &package)
{
    for (const KesPackageFilePtr &file : package.sortedPackageFiles()) {
        if (file->path() == SignatureFileName) {
            return file;
        }
    }
    return nullptr;
}

QList<KesPackageFilePtr> KesPackageVerifier::contentFilesFromPackage(const KesPackageListing &package)
{
    QList<KesPackageFilePtr> files = package.sortedPackageFiles();
    files.removeIf([](const KesPackageFilePtr &file) { return file->path() == SignatureFileName; });
    return files;
}

void KesPackageVerifier::setUpKeys(const QVariantMap &keys)
{
    std::lock_guard lock(keysMutex());
    storeKeys(keys, keysStorage());
}

QVariantMap KesPackageVerifier::keyDictionaryFromResource()
{
    const std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
    const QString path = bundle ? bundle->pathForResource(KeyResourceName) : QString();
    if (path.isEmpty()) {
        return {};
    }
    const QVariant value = platform::PropertyList::readFile(path);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

KesPackageSignatureResultPtr KesPackageVerifier::signatureResultForPackage(const KesPackageListing &package,
                                                                           const QString &packageName)
{
    const KesPackageFilePtr signatureFile = signatureFileFromPackage(package);
    if (!signatureFile) {
        return KesPackageSignatureResult::resultWithState(KesPackageSignatureState::Unsigned);
    }
    const QVariant root = platform::PropertyList::fromData(signatureFile->data());
    if (root.typeId() != QMetaType::QVariantMap) {
        XVLogError(QStringLiteral("Failed to load signature dictionary"));
        return invalid();
    }
    const QVariantMap signature = root.toMap();
    const QList<KesPackageFilePtr> contentFiles = contentFilesFromPackage(package);
    if (contentFiles.isEmpty()) {
        XVLogError(QStringLiteral("No content files"));
        return invalid();
    }
    const Keys keys = currentKeys();

    if (signature.contains(QStringLiteral("SignatureV2"))) {
        const QVariant signatureV2 = signature.value(QStringLiteral("SignatureV2"));
        std::optional<QVariantMap> metadata;
        if (signature.contains(QStringLiteral("Metadata"))) {
            const QVariant value = signature.value(QStringLiteral("Metadata"));
            if (value.typeId() != QMetaType::QVariantMap) {
                return invalid();
            }
            metadata = value.toMap();
        }
        if (signatureV2.typeId() != QMetaType::QByteArray) {
            return invalid();
        }
        const std::optional<QByteArray> message = messageV2ForMetadata(metadata, contentFiles);
        if (!message) {
            XVLogError(QStringLiteral("Could not create message v2"));
            return invalid();
        }
        if (keys.ed25519 &&
            KesCrypto::verifyEd25519WithSignatureData(signatureV2.toByteArray(), *message, *keys.ed25519)) {
            return KesPackageSignatureResult::resultWithState(KesPackageSignatureState::Verified, 2,
                                                              metadata);
        }
        return invalid();
    }

    if (signature.contains(QStringLiteral("Signature"))) {
        if (packageName.isEmpty()) {
            return invalid();
        }
        const std::optional<QByteArray> message = messageV1ForPackageName(packageName, contentFiles);
        if (!message) {
            XVLogError(QStringLiteral("Could not create message v1"));
            return invalid();
        }
        const QVariant signatureV1 = signature.value(QStringLiteral("Signature"));
        if (!keys.rsa || signatureV1.typeId() != QMetaType::QByteArray) {
            return invalid();
        }
        if (KesCrypto::verifyRSASHA1WithSignatureData(signatureV1.toByteArray(), *message, *keys.rsa)) {
            return KesPackageSignatureResult::resultWithState(KesPackageSignatureState::Verified, 1);
        }
        return invalid();
    }
    return invalid();
}
