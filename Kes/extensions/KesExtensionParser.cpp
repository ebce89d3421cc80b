/*
 * Parsing goes through fixed steps: signature, choice of Config files, loading, validation, base
 * configuration and, for the full parse, the script module. The first step that fails ends the
 * parse with null. The class keeps no state, so the steps hand their results on through locals
 * and, from the base configuration onwards, through one descriptor that is filled in place. The
 * full parse makes a new host for each package and returns what that host returns.
 */
#include "Kes/extensions/KesExtensionParser.h"

#include "Kes/extensions/KesExtensionConfigProcessor.h"
#include "Kes/extensions/KesExtensionParserHost.h"
#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Kes/shell/core/KesErrors.h"

namespace {

// "Config" with its last extension removed, at any name: Config, Config.plist, Config.ts.
bool isConfigCandidate(const QString &path)
{
    // Cuts at the last dot of the whole path and compares with case: "Config.ts" gives "Config"
    // and matches, while "Config.test.ts" gives "Config.test" and "lib/Config.plist" gives
    // "lib/Config", which do not.
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot < 0 ? path : path.left(dot)) == u"Config";
}

KesExtensionDescriptorPtr fail(KesErrorPtr *error, const QString &message)
{
    // The message is an argument of "%@", not the format itself, so a percent sign in a loader's
    // text is not read as a placeholder.
    KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
    return nullptr;
}

} // namespace

KesExtensionDescriptorPtr KesExtensionParser::staticDescriptorFromPackage(const KesPackageListingPtr &package,
                                                                          const QString &packageName,
                                                                          KesSignaturePolicy policy,
                                                                          bool allowReservedIdentifier,
                                                                          KesErrorPtr *error)
{
    if (!package)
        return fail(error, QStringLiteral("No package files"));
    const QList<KesPackageFilePtr> files = package->sortedPackageFiles();
    if (files.isEmpty())
        return fail(error, QStringLiteral("Empty package"));
    // Worked out under either policy because the descriptor carries the result; a tolerant parse
    // goes on with an Invalid one.
    const KesPackageSignatureResultPtr signature =
        KesPackageVerifier::signatureResultForPackage(*package, packageName);
    if (policy == KesSignaturePolicyStrict && signature->state() == KesPackageSignatureState::Invalid)
        return fail(error, QStringLiteral("Package has signature but it is invalid"));
    // Several files may qualify, such as Config.plist beside Config.ts. They are passed on
    // together, in the package's sorted order, and the loader deals with them.
    QList<KesPackageFilePtr> candidates;
    for (const KesPackageFilePtr &file : files) {
        if (isConfigCandidate(file->path()))
            candidates.append(file);
    }
    if (candidates.isEmpty())
        return fail(error, QStringLiteral("No Config file found."));
    const auto loader = KesExtensionStaticConfigLoader::shared();
    if (!loader)
        return fail(error, QStringLiteral("Config load failed."));
    // The loader reports through a string, not a KesErrorPtr. An empty string is replaced by a
    // general text below, so the caller gets a reason either way.
    QString message;
    const std::optional<QVariantMap> config = loader->loadStaticConfigFromCandidates(candidates, &message);
    if (!config)
        return fail(error, message.isEmpty() ? QStringLiteral("Config load failed.") : message);
    // Text left over from a successful load would otherwise be reported as the reason for a failed
    // validation.
    message.clear();
    const std::optional<QVariantMap> validated = loader->validatedStaticConfig(*config, &message);
    if (!validated)
        return fail(error, message.isEmpty() ? QStringLiteral("Config validation failed.") : message);
    // Takes the dictionary that validation returned, not the one that was loaded, so later steps
    // work on the validated form.
    auto descriptor = std::make_shared<KesExtensionDescriptor>(*validated, signature);
    // This step receives the caller's error directly, hence the plain null without fail().
    if (!KesExtensionConfigProcessor::loadBaseConfigIntoDescriptor(descriptor.get(), allowReservedIdentifier,
                                                                   error))
        return nullptr;
    return descriptor;
}

KesExtensionDescriptorPtr KesExtensionParser::staticDescriptorFromPackage(const KesPackageListingPtr &package,
                                                                          const QString &packageName,
                                                                          KesSignaturePolicy policy,
                                                                          KesErrorPtr *error)
{
    return staticDescriptorFromPackage(package, packageName, policy, false, error);
}

KesExtensionDescriptorPtr KesExtensionParser::descriptorFromPackage(const KesPackageListingPtr &package,
                                                                    const QString &packageName,
                                                                    KesSignaturePolicy policy, bool builtIn,
                                                                    KesErrorPtr *error)
{
    // builtIn has two effects: here it allows a reserved identifier, and below it makes the host
    // trusted for the shared context.
    const KesExtensionDescriptorPtr descriptor =
        staticDescriptorFromPackage(package, packageName, policy, builtIn, error);
    if (!descriptor)
        return nullptr;
    // The host must be owned by a shared_ptr, since it calls shared_from_this(). It outlives this
    // statement only if the module step keeps a reference.
    return std::make_shared<KesExtensionParserHost>(package, builtIn)->processDescriptor(descriptor, error);
}

KesExtensionDescriptorPtr KesExtensionParser::descriptorFromPackage(const KesPackageListingPtr &package,
                                                                    const QString &packageName,
                                                                    KesSignaturePolicy policy,
                                                                    KesErrorPtr *error)
{
    return descriptorFromPackage(package, packageName, policy, false, error);
}
