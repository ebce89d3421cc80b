/*
 * Turns a folder, text, snippet or zip into a stored extension by way of a single chain. The
 * interactive entry points load a package, and installLoaded tags it with how it arrived.
 * installExtensionFromPackage then parses it, has validateInstallCandidate decide, possibly by
 * asking through the delegate, and stores it. Nothing reaches the registry before that decision,
 * so a refusal leaves the installed extensions as they were. The signed update path shares the
 * loading, parsing and storing, but puts fixed checks in place of the questions.
 */
#include "Kes/extensions/KesExtensionsInstaller.h"

#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesdPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// The closing dot is part of the match, so an identifier that begins with the same letters but
// continues differently is not caught. Only unsigned candidates outside developer mode are tested
// against it.
const QString kReservedPrefix = QStringLiteral("com.harrowind.");

QString lastPathComponent(const QUrl &url)
{
    // cleanPath drops a trailing slash, without which a folder would yield no name: "/a/tool/"
    // becomes "/a/tool" and gives "tool". A URL that is not a local file gives an empty string.
    return QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName();
}

QString methodName(qint32 method)
{
    // The number may come from a stored row, so one that matches no case must still give usable
    // text; it falls through to the last return.
    switch (static_cast<KesInstallMethod>(method)) {
    case KesInstallMethod::Migrated:
        return QStringLiteral("an older version");
    case KesInstallMethod::Snippet:
        return QStringLiteral("a snippet");
    case KesInstallMethod::File:
        return QStringLiteral("a file");
    case KesInstallMethod::UrlZip:
        return QStringLiteral("a link");
    case KesInstallMethod::AutoUpdate:
        return QStringLiteral("an update");
    case KesInstallMethod::Unknown:
        break;
    }
    return QStringLiteral("an unknown source");
}

QString originDescription(qint32 method, const QString &fileName)
{
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%1" stays intact. A file install of tool.zip gives "a file (tool.zip)"; without a file name
    // only "a file" remains.
    return fileName.isEmpty() ? methodName(method)
                              : QStringLiteral("%1 (%2)").arg(methodName(method), fileName);
}

// Gives refusals a code of their own, so that a receiver can tell them from real failures. It also
// covers a question that no delegate was there to answer, and an update package without a verified
// signature.
KesErrorPtr declined(const QString &message)
{
    return KesMakeErrorWithCode(nullptr, KesExtensionsInstaller::UnsignedExtensionErrorCode, message);
}

} // namespace

// The registry must not be null: validation and storing use it unchecked.
KesExtensionsInstaller::KesExtensionsInstaller(KesExtensionsRegistryPtr registry)
    : m_registry(std::move(registry))
{}

// The delegate is held weakly, and lock() keeps it alive for the length of the call. Once it is
// gone, the caller's false result is the only sign of the failure.
void KesExtensionsInstaller::reportInstallFailure(const KesErrorPtr &error)
{
    if (const auto delegate = m_delegate.lock())
        delegate->extensionsInstallDidFailWithError(error);
}

// Common end of the loading entry points. A failed load is reported here and a later failure by
// installExtensionFromPackage, so the callers just pass the result on; reporting again there would
// tell the delegate twice.
bool KesExtensionsInstaller::installLoaded(const KesPackageLoadResultPtr &loaded, const KesErrorPtr &error,
                                           KesInstallMethod method, const QString &fileName)
{
    if (!loaded) {
        reportInstallFailure(error ? error
                                   : KesMakeError(nullptr, QStringLiteral("Could not load the package.")));
        return false;
    }
    return installExtensionFromPackage(loaded->package(),
                                       KesPackageInstallContext::contextWithInstallMethod(
                                           static_cast<qint32>(method), fileName, loaded->packageName()));
}

bool KesExtensionsInstaller::installExtensionFromFolderURL(const QUrl &folderURL)
{
    KesErrorPtr error;
    const KesPackageLoadResultPtr loaded = KesPackage::loadFromFolderURL(folderURL, &error);
    return installLoaded(loaded, error, KesInstallMethod::File, lastPathComponent(folderURL));
}

bool KesExtensionsInstaller::installExtensionFromTextURL(const QUrl &fileURL)
{
    const QString path = fileURL.toLocalFile();
    QFile file(path);
    QString text;
    KesErrorPtr readError;
    if (!file.open(QIODevice::ReadOnly)) {
        // The system's text is passed as an argument, not as the format, so a percent sign in it
        // is not read as a placeholder.
        readError = KesMakeError(nullptr, QStringLiteral("%@"), file.errorString());
    } else {
        const QByteArray data = file.readAll();
        // A byte-order mark names the encoding; without one the text must be UTF-8.
        const auto encoding = QStringConverter::encodingForData(data).value_or(QStringConverter::Utf8);
        // A file starting with the bytes FF FE is decoded as UTF-16, for example, while a Latin-1
        // file with a lone E9 byte has no mark and fails as invalid UTF-8.
        QStringDecoder decoder(encoding);
        // The conversion runs when the result is assigned to the string, so hasError() may be
        // asked only after this line.
        text = decoder.decode(data);
        if (decoder.hasError())
            readError = KesMakeError(nullptr, QStringLiteral("The file is not valid text."));
    }
    if (readError) {
        reportInstallFailure(KesMakeError(readError, QStringLiteral("Could not read file '%@'."), path));
        return false;
    }
    KesErrorPtr error;
    // suffix() is the part after the last dot, without the dot: "tool.min.js" passes "js".
    const KesPackageLoadResultPtr loaded = KesPackage::loadFromText(text, QFileInfo(path).suffix(), &error);
    return installLoaded(loaded, error, KesInstallMethod::File, lastPathComponent(fileURL));
}

bool KesExtensionsInstaller::installExtensionFromSnippetText(const QString &text)
{
    KesErrorPtr error;
    const KesPackageLoadResultPtr loaded = KesPackage::loadFromText(text, &error);
    return installLoaded(loaded, error, KesInstallMethod::Snippet, QString());
}

bool KesExtensionsInstaller::installExtensionFromZipURL(const QUrl &fileURL)
{
    KesErrorPtr error;
    const KesPackageLoadResultPtr loaded = KesPackage::loadFromZipURL(fileURL, &error);
    return installLoaded(loaded, error, KesInstallMethod::File, lastPathComponent(fileURL));
}

// The UrlZip method makes validateInstallCandidate ask the user even about a verified package.
// With another method here, a link could install a signed extension without a question.
bool KesExtensionsInstaller::installExtensionFromZipData(const QByteArray &data)
{
    KesErrorPtr error;
    const KesPackageLoadResultPtr loaded = KesPackage::loadFromZipData(data, &error);
    return installLoaded(loaded, error, KesInstallMethod::UrlZip, QString());
}

bool KesExtensionsInstaller::installExtensionFromPackage(const KesPackageListingPtr &package,
                                                         const KesPackageInstallContextPtr &installContext)
{
    KesErrorPtr error;
    // Without a context the parser gets an empty package name.
    const KesExtensionDescriptorPtr descriptor = KesExtensionParser::descriptorFromPackage(
        package, installContext ? installContext->packageName() : QString(), KesSignaturePolicyStrict,
        &error);
    if (!descriptor) {
        reportInstallFailure(error);
        return false;
    }
    if (!validateInstallCandidate(descriptor, installContext, &error)) {
        reportInstallFailure(error);
        return false;
    }
    const KesExtensionPtr extension = m_registry->storeExtensionFromPackage(package, installContext, &error);
    if (!extension) {
        reportInstallFailure(error);
        return false;
    }
    // By now the extension is stored, so the install counts as successful even if no delegate is
    // left to hear of it.
    if (const auto delegate = m_delegate.lock())
        delegate->extensionsInstallDidInstallExtension(extension);
    return true;
}

// One of the three entitlements is enough. For an unsigned candidate this leads to a question, not
// to an outright refusal; a null descriptor gives false.
bool KesExtensionsInstaller::candidateRequiresSignature(const KesExtensionDescriptorPtr &descriptor)
{
    return descriptor && (descriptor->hasNetworkEntitlement() || descriptor->hasDynamicEntitlement() ||
                          descriptor->hasScriptEntitlement());
}

// Fixed refusals come before questions, so the user is never asked about an install that the rules
// forbid anyway. The descriptor must not be null, and each false result comes with an error set.
bool KesExtensionsInstaller::validateInstallCandidate(const KesExtensionDescriptorPtr &descriptor,
                                                      const KesPackageInstallContextPtr &installContext,
                                                      KesErrorPtr *error)
{
    const std::shared_ptr<KesExtensionsInstallDelegate> delegate = m_delegate.lock();
    const qint32 method = installContext ? installContext->installMethod() : 0;
    // Any web page or program can open the install link: whatever the package is, signed or not, and
    // whatever developer mode says, the user decides.
    const bool fromOutside = method == static_cast<qint32>(KesInstallMethod::UrlZip);
    const auto askOutside = [&] {
        if (delegate &&
            delegate->extensionsInstallShouldInstallExtensionFromSource(descriptor, methodName(method)))
            return true;
        KesSetErrorOut(error, declined(QStringLiteral("Install from a link declined")));
        return false;
    };

    const QString identifier = descriptor->identifier();
    const KesExtensionPtr installed = m_registry->installedExtensionWithIdentifier(identifier);
    const auto signature = descriptor->signatureResult();
    const bool verified = signature && signature->isVerified();
    // A replacement inherits the installed extension's layout items, options and secrets: unless the
    // same key signed both, the user decides, whatever the packages are called or where they came from.
    bool replaceAnswered = false;
    // Passes without a question when nothing is installed or both signatures are verified with
    // equal sigId. A candidate signed by key A over an extension signed by key B asks, and so does
    // an unsigned one over an unsigned one. replaceAnswered becomes true only when the question
    // was really put and accepted.
    const auto askReplace = [&] {
        const KesPackageSignatureResultPtr installedSignature =
            installed && installed->descriptor() ? installed->descriptor()->signatureResult() : nullptr;
        if (!installed || (verified && installedSignature && installedSignature->isVerified() &&
                           installedSignature->sigId() == signature->sigId()))
            return true;
        const std::shared_ptr<KesdPackage> row = installed->packageEntity();
        const QString origin =
            originDescription(row ? row->installMethod() : 0, row ? row->fileName() : QString());
        if (delegate && delegate->extensionsInstallShouldReplaceExtension(descriptor, installed, origin)) {
            replaceAnswered = true;
            return true;
        }
        KesSetErrorOut(error, declined(QStringLiteral("Replacing the installed extension declined")));
        return false;
    };

    // Developer mode lifts the signature rules below, but neither of these questions. A verified
    // package from a link that replaces another key's extension asks twice, and declining the
    // first skips the second.
    if (verified || KesDeveloperSettings::developerMode())
        return askReplace() && (!fromOutside || askOutside());

    if (identifier.startsWith(kReservedPrefix)) {
        KesSetErrorOut(
            error, KesMakeError(nullptr, QStringLiteral("Unsigned extension identifier may not start with "
                                                        "'com.harrowind.'")));
        return false;
    }
    if (installed && installed->hasValidSignature()) {
        KesSetErrorOut(error,
                       KesMakeError(nullptr, QStringLiteral("Can't replace signed extension with unsigned")));
        return false;
    }
    if (!askReplace())
        return false;
    // Returns directly because consent to the link also covers the missing signature; going on
    // would ask about the same package again.
    if (fromOutside)
        return askOutside();
    // The replacement question named the signature and the access already.
    if (candidateRequiresSignature(descriptor) && !replaceAnswered &&
        !(delegate && delegate->extensionsInstallShouldInstallUnsignedExtension(descriptor))) {
        KesSetErrorOut(error, declined(QStringLiteral("Unsigned extension")));
        return false;
    }
    // An unsigned package from a file gets here without any question if it has none of the three
    // entitlements and replaces nothing.
    return true;
}

// Bypasses validateInstallCandidate, so the verified signature and the expected values are what
// guard the replacement. Null expectations are skipped, while an empty but non-null string is
// still compared. Each failure returns null and leaves the reporting to the caller.
KesExtensionPtr KesExtensionsInstaller::installSignedUpdateFromZipData(const QByteArray &data,
                                                                       KesErrorPtr *error,
                                                                       const QString &expectedIdentifier,
                                                                       const QString &expectedVersion)
{
    const KesPackageLoadResultPtr loaded = KesPackage::loadFromZipData(data, error);
    if (!loaded)
        return nullptr;
    const KesExtensionDescriptorPtr descriptor = KesExtensionParser::descriptorFromPackage(
        loaded->package(), loaded->packageName(), KesSignaturePolicyStrict, error);
    if (!descriptor)
        return nullptr;
    const auto signature = descriptor->signatureResult();
    if (!signature || !signature->isVerified()) {
        KesSetErrorOut(error, declined(QStringLiteral("Refusing to install unsigned extension update")));
        return nullptr;
    }
    // A signed package of another extension, or an older signed version, must not replace this one.
    if (!expectedIdentifier.isNull() && descriptor->identifier() != expectedIdentifier) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("The update for %@ contains %@ instead."),
                                           expectedIdentifier, descriptor->identifier()));
        return nullptr;
    }
    // The version compared is the one inside the signature's data. If it is missing, or is a
    // number instead of a string, the update is refused. The match is by exact text: "1.0" does
    // not satisfy an expected "1.0.0".
    if (!expectedVersion.isNull()) {
        const QVariant signedVersion =
            signature->sigData().value_or(QVariantMap()).value(QStringLiteral("version"));
        if (signedVersion.typeId() != QMetaType::QString || signedVersion.toString() != expectedVersion) {
            KesSetErrorOut(error,
                           KesMakeError(nullptr,
                                        QStringLiteral("The update for %@ is signed as version %@, not %@."),
                                        expectedIdentifier, signedVersion.toString(), expectedVersion));
            return nullptr;
        }
    }
    return m_registry->storeExtensionFromPackage(
        loaded->package(),
        KesPackageInstallContext::contextWithInstallMethod(static_cast<qint32>(KesInstallMethod::AutoUpdate),
                                                           QString(), loaded->packageName()),
        error);
}
