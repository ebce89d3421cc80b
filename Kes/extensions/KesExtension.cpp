/*
 * Builds an extension from its backing and then answers for it as an action provider. Creation
 * runs in a fixed order: the package is copied and checked, its descriptor parsed, the icon, flags
 * and plain settings read, the options built, and last the implementation and sign-in made. Later
 * steps read what earlier ones stored, and the first failure ends creation with an error and no
 * object. Afterwards most getters forward to the descriptor, menu requests go to the
 * implementation and authentication calls to the sign-in object, with a neutral answer where that
 * part is absent.
 */
#include "Kes/extensions/KesExtension.h"

#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesExtensionConfigProcessor.h"
#include "Kes/extensions/KesExtensionParser.h"
#include "Kes/extensions/KesExtensionProviderOption.h"
#include "Kes/extensions/KesExtensionServices.h"
#include "Kes/extensions/KesExtensionSignIn.h"
#include "Kes/extensions/KesJSExtensionImplementation.h"
#include "Kes/extensions/KesManagedExtensionBacking.h"
#include "Kes/extensions/model/KesPackageDigest.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/shell/core/KesErrors.h"
#include "Kes/shell/core/KesdPackage.h"
#include "Platform/syslog/SystemLog.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QJsonDocument>

namespace {

// Returns false so that callers can write "return fail(...)". The message is passed as an argument
// of "%@", not as the format, so a percent sign in it is left alone.
bool fail(KesErrorPtr *error, const QString &message)
{
    KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
    return false;
}

// The keys of the action colour palette; a configuration's "Color" names one of them.
bool isPaletteColorKey(const QString &key)
{
    // The comparison is case-sensitive: "red" is a key, "Red" is not.
    static const QStringList keys{
        QStringLiteral("red"),    QStringLiteral("orange"), QStringLiteral("yellow"), QStringLiteral("green"),
        QStringLiteral("mint"),   QStringLiteral("teal"),   QStringLiteral("cyan"),   QStringLiteral("blue"),
        QStringLiteral("indigo"), QStringLiteral("purple"), QStringLiteral("pink"),   QStringLiteral("brown"),
    };
    return keys.contains(key);
}

// Whether the configuration holds a script value, which only the runtime queue may read.
bool holdsScriptValue(const QVariantMap &config)
{
    for (const QVariant &value : config) {
        if (value.typeId() == qMetaTypeId<std::shared_ptr<KesJSRef>>())
            return true;
    }
    return false;
}

// Text for the signature error message: compact JSON, or "none" when there is no verified
// signature data.
QString describe(const std::optional<QVariantMap> &data)
{
    return data ? QString::fromUtf8(QJsonDocument::fromVariant(*data).toJson(QJsonDocument::Compact))
                : QStringLiteral("none");
}

} // namespace

KesExtension::KesExtension() = default;

KesExtension::~KesExtension() = default;

std::shared_ptr<KesExtension> KesExtension::extensionWithBacking(KesExtensionBackingPtr backing,
                                                                 KesErrorPtr *error)
{
    // The constructor is protected, which rules out make_shared. The shared pointer must own the
    // object before initWithBacking() runs, because that calls shared_from_this().
    std::shared_ptr<KesExtension> extension(new KesExtension);
    if (!extension->initWithBacking(std::move(backing), error))
        return nullptr;
    return extension;
}

std::shared_ptr<KesExtension>
KesExtension::extensionWithPackageEntity(std::shared_ptr<KesdPackage> row,
                                         std::weak_ptr<const KesExtensionEntityResolving> resolver,
                                         KesErrorPtr *error)
{
    if (!row) {
        fail(error, QStringLiteral("Missing package entity."));
        return nullptr;
    }
    return extensionWithBacking(
        std::make_shared<KesManagedExtensionBacking>(std::move(row), std::move(resolver)), error);
}

// Stores the backing first, since both load steps read it or what came from it. loadOptions() must
// follow loadFromBacking(): it needs the descriptor, the package snapshot and the keychain choice.
bool KesExtension::initWithBacking(KesExtensionBackingPtr backing, KesErrorPtr *error)
{
    if (!backing)
        return fail(error, QStringLiteral("Missing extension backing."));
    m_backing = std::move(backing);
    if (!loadFromBacking(error) || !loadOptions(error))
        return false;

    const std::shared_ptr<const KesExtension> self = shared_from_this();
    const QVariantMap configuration = config();
    // A script object decides the kind of implementation. With one, the actions come from the
    // script; without one, the services build them from the configuration alone.
    if (std::shared_ptr<KesJSRef> object = jsObjectRef()) {
        m_implementation =
            KesJSExtensionImplementation::withJSObjectRef(std::move(object), configuration, self);
    } else {
        const std::shared_ptr<const KesExtensionServices> services = KesExtensionServices::shared();
        if (!services)
            return fail(error,
                        QStringLiteral("The actions of extensions without a script are not available."));
        m_implementation = services->configDeclaredImplementation(configuration, self, error);
    }
    if (!m_implementation)
        return false;
    // m_signIn may stay null, so the authentication methods below test it before forwarding.
    m_signIn = KesExtensionSignIn::create(jsObjectRef(), offersSignIn());

    if (debugOutputEnabled()) {
        logFormat(
            QStringLiteral("Extension loaded. Final merged config: %@"),
            QString::fromUtf8(QJsonDocument::fromVariant(configuration).toJson(QJsonDocument::Indented)));
    }
    return true;
}

bool KesExtension::loadFromBacking(KesErrorPtr *error)
{
    const KesPackageListingPtr listing = m_backing->package();
    if (!listing)
        return fail(error, QStringLiteral("Missing extension package."));
    // Digest and name are copied once here. When the backing later adopts another row, these
    // members and the snapshot still describe the package this object was built from.
    m_builtFromPackageDigest = m_backing->packageDigest();
    m_packageName = m_backing->packageName();
    m_package = KesPackageSnapshot::snapshotOfPackage(*listing, m_builtFromPackageDigest);

    // The runtime folder and the stored row are named by the digest recorded at install: files that no
    // longer give it are not what was installed.
    if (!m_builtFromPackageDigest.isEmpty()) {
        // The digest is computed over the snapshot, the same files the descriptor is parsed from
        // next, so what was checked is what gets used. It is compared as hex text, and a digest
        // that cannot be computed counts as a mismatch. A backing that gives an empty digest skips
        // this check.
        const std::optional<QByteArray> digest = KesPackageDigestForFiles(m_package->sortedPackageFiles());
        if (!digest || XVDataEncoding::xv_hexString(*digest) != m_builtFromPackageDigest) {
            KesSetErrorOut(error,
                           KesMakeError(nullptr,
                                        QStringLiteral("The stored package %@ does not match its digest."),
                                        m_builtFromPackageDigest));
            return false;
        }
    }

    const std::shared_ptr<KesdPackage> row = m_backing->packageEntity();
    // The tolerant policy lets parsing succeed although the signature does not verify; for a
    // stored package the comparison with its row below decides whether that is acceptable.
    KesExtensionDescriptorPtr descriptor = KesExtensionParser::descriptorFromPackage(
        m_package, m_packageName, KesSignaturePolicyTolerant, m_backing->isBuiltIn(), error);
    if (!descriptor)
        return false;

    // Without a row, as for built-ins, there is no recorded signature to compare with.
    if (row) {
        const KesPackageSignatureResultPtr fresh = descriptor->signatureResult();
        // An unverified or absent signature is reduced to id 0 and no data, the form in which the
        // row is compared.
        const qint32 freshSigId = fresh && fresh->isVerified() ? fresh->sigId() : 0;
        const std::optional<QVariantMap> freshData =
            fresh && fresh->isVerified() ? fresh->sigData() : std::nullopt;
        // Any difference is logged, but only the loss of a signature stops loading. Stored 2 and
        // now 0 fails with SignatureNoLongerValidErrorCode; stored 0 and now 2 is logged and
        // loading goes on.
        if (row->sigId() != freshSigId || row->sigData() != freshData) {
            XVLogError(QStringLiteral("Stored package signature disagrees with startup verification for %@ "
                                      "(stored sigId %@, verified sigId %@)"),
                       row->identifier(), row->sigId(), freshSigId);
            // A package installed as signed is run as signed or not at all: running it quietly as
            // unsigned would hide that its files changed.
            if (row->sigId() != 0 && freshSigId == 0) {
                KesSetErrorOut(
                    error, KesMakeErrorWithCode(
                               nullptr, SignatureNoLongerValidErrorCode,
                               QStringLiteral("The extension \"%@\" was signed when it was installed, "
                                              "but its signature no longer verifies (stored %@, now "
                                              "%@). It was not loaded; install it again."),
                               descriptor->localizedName(), describe(row->sigData()), describe(freshData)));
                return false;
            }
        }
    }
    // Set before the services are called: they receive *this, and its getters read identifier,
    // names and entitlements through m_descriptor. At this point the flags, options and
    // implementation are still unset.
    m_descriptor = std::move(descriptor);

    const QVariantMap configuration = m_descriptor->config();
    const std::shared_ptr<const KesExtensionServices> services = KesExtensionServices::shared();
    if (!services)
        return fail(error, QStringLiteral("Extension services are not available."));
    m_extensionIcon = services->iconFromConfig(configuration, *this, m_descriptor->localizedName());

    // Errors are collected locally so that a failure always reports something: the services' own
    // error if they gave one, otherwise the general message below.
    KesErrorPtr flagsError;
    const auto makeFlags = [&] {
        return services->actionFlags(configuration, nullptr, *this, &flagsError);
    };
    // Script values may be read only on the runtime queue, so the work moves there when the
    // configuration holds one. The call has to be synchronous, because the lambda captures locals
    // by reference and its result is used at once. A configuration without script values is read
    // on the current thread.
    m_flags = holdsScriptValue(configuration) ? KesJSQueues::runSyncOnJSQueue(makeFlags) : makeFlags();
    if (!m_flags) {
        KesSetErrorOut(error,
                       flagsError ? flagsError : KesMakeError(nullptr, QStringLiteral("No action flags.")));
        return false;
    }

    // The second column is the key in scratch, read back by the same name below; the third is the
    // key in the configuration.
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("showAs"), QStringLiteral("Show As"), 0},
        {KesConfigValueClass::String, QStringLiteral("color"), QStringLiteral("Color"), 0},
        {KesConfigValueClass::String, QStringLiteral("authServiceLabel"),
         QStringLiteral("Auth Service Label"), KesConfigLoaderLocalizable},
        {KesConfigValueClass::String, QStringLiteral("authKeychain"), QStringLiteral("Auth Keychain"), 0},
        {KesConfigValueClass::Number, QStringLiteral("offersMultipleInstancesOverride"),
         QStringLiteral("Offers Multiple Instances"), 0},
    };
    KesConfigDictionaryTarget scratch;
    if (!KesExtensionConfigLoader::loadFromDict(configuration, QVariant(), &scratch, packageReader(), error,
                                                manifest))
        return false;
    const QString showAs = scratch.value(QStringLiteral("showAs")).toString();
    // "icon" gives 1 and "text" gives 2; a missing or different value gives 0.
    m_declaredPresentationMode = showAs == u"icon" ? 1 : showAs == u"text" ? 2 : 0;
    const QString color = scratch.value(QStringLiteral("color")).toString();
    m_declaredColor = isPaletteColorKey(color) ? color : QString();
    m_authServiceLabel = scratch.value(QStringLiteral("authServiceLabel")).toString();
    // If nothing was loaded, m_authKeychainIsLocal keeps its default false, the same result as
    // "sync". A value that is present must match exactly, so "Local" is an error.
    if (scratch.contains(QStringLiteral("authKeychain"))) {
        const QString keychain = scratch.value(QStringLiteral("authKeychain")).toString();
        if (keychain != u"sync" && keychain != u"local") {
            KesSetErrorOut(
                error,
                KesMakeError(nullptr,
                             QStringLiteral("Unknown auth keychain \"%@\" (expected \"sync\" or \"local\")."),
                             keychain));
            return false;
        }
        m_authKeychainIsLocal = keychain == u"local";
    }
    // The optional stays empty when the key is not given, which lets offersMultipleInstances()
    // tell "not declared" from a declared false.
    if (scratch.contains(QStringLiteral("offersMultipleInstancesOverride")))
        m_offersMultipleInstancesOverride =
            scratch.value(QStringLiteral("offersMultipleInstancesOverride")).toBool();
    return true;
}

// Reads the declared options, adds the sign-in secret if needed, and fills two lists of the same
// length and order: the options themselves and their provider wrappers.
bool KesExtension::loadOptions(KesErrorPtr *error)
{
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::Array, QStringLiteral("rawOptions"), QStringLiteral("Options"), 0},
    };
    KesConfigDictionaryTarget scratch;
    if (!KesExtensionConfigLoader::loadFromDict(config(), QVariant(), &scratch, packageReader(), error,
                                                manifest))
        return false;
    const std::optional<QList<KesExtensionOptionPtr>> declared = KesExtensionOption::optionsWithConfig(
        scratch.value(QStringLiteral("rawOptions")), packageReader(), error);
    // A missing result means an option was invalid. An empty list is a valid result and goes on.
    if (!declared)
        return false;
    QList<KesExtensionOptionPtr> options = *declared;
    // The secret goes last, so declared options keep their positions: two declared options with
    // sign-in give three, "authsecret" being the third. m_authKeychainIsLocal must already be set,
    // as it is passed on here.
    if (offersSignIn())
        options.append(KesExtensionOption::internalOption(
            QStringLiteral("authsecret"), KesExtensionOptionType::Secret, m_authKeychainIsLocal));
    m_extensionOptions = options;
    m_options.clear();
    for (const KesExtensionOptionPtr &option : options)
        m_options.append(std::make_shared<KesExtensionProviderOption>(option));
    return true;
}

// Only the backing changes. The parsed state stays as it was, and a backing that does not adopt
// rows is left untouched.
void KesExtension::adoptCurrentPackageEntity(const std::shared_ptr<KesdPackage> &row)
{
    if (m_backing && m_backing->adoptsPackageEntities())
        m_backing->adoptCurrentPackageEntity(row);
}

// Like the getters after it, this tolerates a null descriptor, which is the state before
// loadFromBacking() has parsed the package.
QVariantMap KesExtension::config() const
{
    return m_descriptor ? m_descriptor->config() : QVariantMap();
}

std::shared_ptr<KesJSRef> KesExtension::jsObjectRef() const
{
    return m_descriptor ? m_descriptor->jsObjectRef() : nullptr;
}

QString KesExtension::identifier() const
{
    return m_descriptor ? m_descriptor->identifier() : QString();
}

QString KesExtension::canonicalName() const
{
    return m_descriptor ? m_descriptor->canonicalName() : QString();
}

QString KesExtension::localizedName() const
{
    return m_descriptor ? m_descriptor->localizedName() : QString();
}

qint64 KesExtension::requiredSoftwareVersion() const
{
    // Without a descriptor the provider's general requirement applies.
    return m_descriptor ? m_descriptor->requiredSoftwareVersion()
                        : KesActionProvider::requiredSoftwareVersion();
}

QString KesExtension::requiredMacOSVersion() const
{
    return m_descriptor ? m_descriptor->requiredMacOSVersion() : QString();
}

bool KesExtension::hasNetworkEntitlement() const
{
    return m_descriptor && m_descriptor->hasNetworkEntitlement();
}

bool KesExtension::hasDynamicEntitlement() const
{
    return m_descriptor && m_descriptor->hasDynamicEntitlement();
}

bool KesExtension::hasScriptEntitlement() const
{
    return m_descriptor && m_descriptor->hasScriptEntitlement();
}

// Looks at the signature verified while loading, not at the id stored in the row.
bool KesExtension::hasValidSignature() const
{
    const KesPackageSignatureResultPtr signature = m_descriptor ? m_descriptor->signatureResult() : nullptr;
    return signature && signature->isVerified();
}

bool KesExtension::trustedForSharedJSContext() const
{
    return m_descriptor && m_descriptor->grantsSharedContextTrust();
}

bool KesExtension::offersSignIn() const
{
    return m_descriptor && m_descriptor->hasAuthMethod();
}

// Without sign-in the completion runs inside this call, before it returns, so the caller must be
// ready for that.
void KesExtension::doAuthForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                               const QUrl &callbackUrl, Completion completion) const
{
    if (m_signIn) {
        m_signIn->doAuthForResolvedActionItem(item, callbackUrl, std::move(completion));
        return;
    }
    if (completion)
        completion(KesExecutionResult::unknown());
}

// Without a sign-in object this call, cancelAuth() and failAuthWithMessage() do nothing, and the
// queries below return empty lists and false.
void KesExtension::completeAuthWithCallbackDict(const QVariantMap &callback) const
{
    if (m_signIn)
        m_signIn->completeAuthWithCallbackDict(callback);
}

void KesExtension::cancelAuth() const
{
    if (m_signIn)
        m_signIn->cancelAuth();
}

void KesExtension::failAuthWithMessage(const QString &message) const
{
    if (m_signIn)
        m_signIn->failAuthWithMessage(message);
}

QStringList KesExtension::authExpectedValues() const
{
    return m_signIn ? m_signIn->authExpectedValues() : QStringList();
}

QVariantMap KesExtension::authSentParameters() const
{
    return m_signIn ? m_signIn->authSentParameters() : QVariantMap();
}

bool KesExtension::isAwaitingCallback() const
{
    return m_signIn && m_signIn->isAwaitingCallback();
}

std::shared_ptr<KesdPackage> KesExtension::packageEntity() const
{
    return m_backing ? m_backing->packageEntity() : nullptr;
}

// Reads from the snapshot, so it works as soon as m_package is set; the load steps use it before
// the extension is complete.
KesPackageReadingPtr KesExtension::packageReader() const
{
    return m_package ? KesPackageSnapshot::reader(m_package) : nullptr;
}

// A declared icon wins. The implementation is asked only when there is none, and it may be null
// while the extension is still being built.
std::shared_ptr<const KesIcon> KesExtension::icon() const
{
    if (m_extensionIcon)
        return m_extensionIcon;
    return m_implementation ? m_implementation->suggestIcon() : nullptr;
}

// An automatic identifier is replaced by one made from the package name: "Word Count" gives
// "autoid.word count". With an empty package name, or an identifier that is not automatic, the
// identifier itself is returned.
QString KesExtension::identifierForMigration() const
{
    const QString own = identifier();
    if (KesExtensionConfigProcessor::identifierIsAutoGenerated(own) && !m_packageName.isEmpty())
        return QStringLiteral("autoid.") + m_packageName.toLower();
    return own;
}

bool KesExtension::offersMultipleInstances() const
{
    // Tests whether a value was declared, not whether it is true: a declared false wins over the
    // provider's default.
    return m_offersMultipleInstancesOverride ? *m_offersMultipleInstancesOverride
                                             : KesActionProvider::offersMultipleInstances();
}

void KesExtension::menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                                  const std::shared_ptr<KesEvent> &event,
                                                  MenuNodesCompletion completion) const
{
    if (m_implementation) {
        m_implementation->menuNodesForResolvedActionItem(item, event, std::move(completion));
        return;
    }
    // The empty answer is posted through XVDispatchMainAsync instead of being given inside this
    // call. The completion is moved into the block, which keeps it alive until then.
    XVDispatchMainAsync([completion = std::move(completion)] {
        if (completion)
            completion({});
    });
}

void KesExtension::writeDebugOutputMessage(const QString &message) const
{
    // The two-argument arg() replaces both places in one pass, so "%1" or "%2" inside an
    // identifier or message is not expanded.
    platform::systemLogWrite(QStringLiteral("Extension %1: %2").arg(identifier(), message));
}
