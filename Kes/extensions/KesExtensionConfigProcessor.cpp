#include "Kes/extensions/KesExtensionConfigProcessor.h"

#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDigest.h"

#include <QRegularExpression>
#include <QSet>

#include <mutex>

namespace {

const KesConfigManifest &baseManifest()
{
    static const auto *manifest = new KesConfigManifest{
        {KesConfigValueClass::String, QStringLiteral("localizedName"), QStringLiteral("Name"),
         KesConfigLoaderRequired | KesConfigLoaderLocalizable},
        {KesConfigValueClass::String, QStringLiteral("canonicalName"), QStringLiteral("Name"),
         KesConfigLoaderRequired | KesConfigLoaderLocalizable | KesConfigLoaderEnglishOnly},
        {KesConfigValueClass::String, QStringLiteral("identifier"), QStringLiteral("Identifier"), 0},
        {KesConfigValueClass::Number, QStringLiteral("requiredSoftwareVersion"),
         QStringLiteral("Kestrix Version"), 0},
        {KesConfigValueClass::String, QStringLiteral("requiredMacOSVersion"), QStringLiteral("MacOS Version"),
         0},
        {KesConfigValueClass::Array, QStringLiteral("entitlements"), QStringLiteral("Entitlements"),
         KesConfigLoaderStringArray},
    };
    return *manifest;
}

const QSet<QString> &staticScriptKeys()
{
    static std::once_flag once;
    static auto *keys = new QSet<QString>;
    std::call_once(once, [] {
        for (const char *key :
             {"AppleScript", "AppleScript File", "AppleScript Call", "Shell Script", "Shell Script File"}) {
            const QString standardized = KesTransform::std(QString::fromLatin1(key));
            if (!standardized.isNull())
                keys->insert(standardized);
        }
    });
    return *keys;
}

bool fail(KesErrorPtr *error, const QString &text)
{
    KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), text));
    return false;
}

QList<qint64> digitRuns(const QString &version)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QList<qint64> runs;
    for (auto it = digits.globalMatch(version); it.hasNext();)
        runs.append(it.next().captured().left(18).toLongLong());
    return runs;
}

} // namespace

int KesExtensionConfigProcessor::compareVersions(const QString &a, const QString &b)
{
    const QList<qint64> left = digitRuns(a);
    const QList<qint64> right = digitRuns(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = i < left.size() ? left[i] : 0;
        const qint64 r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool KesExtensionConfigProcessor::loadBaseConfigIntoDescriptor(KesExtensionDescriptor *descriptor,
                                                               KesErrorPtr *error)
{
    return loadBaseConfigIntoDescriptor(descriptor, false, error);
}

bool KesExtensionConfigProcessor::loadBaseConfigIntoDescriptor(KesExtensionDescriptor *descriptor,
                                                               bool allowReservedIdentifier,
                                                               KesErrorPtr *error)
{
    if (!descriptor)
        return fail(error, QStringLiteral("Expected a dictionary, got nil instead."));
    const QVariantMap config = descriptor->config();
    if (!KesExtensionConfigLoader::loadFromDict(config, QVariant(), descriptor, nullptr, error,
                                                baseManifest()))
        return false;

    QString identifier = descriptor->identifier();
    if (!allowReservedIdentifier && identifier.startsWith(kReservedIdentifierPrefix, Qt::CaseInsensitive))
        return fail(error,
                    QStringLiteral("Identifier may not start with '%1'").arg(kReservedIdentifierPrefix));
    if (identifier.isEmpty()) {
        const KesPackageSignatureResultPtr signature = descriptor->signatureResult();
        if (signature && signature->isVerified())
            return fail(error, QStringLiteral("Signed extensions must define 'identifier'."));
        identifier = autoIdentifierForCanonicalName(descriptor->canonicalName());
        descriptor->setIdentifier(identifier);
    }
    if (!isValidIdentifier(identifier)) {
        return fail(error,
                    QStringLiteral("Identifier \"%1\" may contain only letters, digits, '.', '-' and '_', "
                                   "must begin with a letter or digit and may have at most %2 characters.")
                        .arg(identifier.left(kMaxIdentifierLength), QString::number(kMaxIdentifierLength)));
    }

    if (descriptor->requiredSoftwareVersion() == 0)
        descriptor->setRequiredSoftwareVersion(HVAppInfo::versionNumber());
    if (!appVersionOKForDescriptor(*descriptor)) {
        return fail(error,
                    QStringLiteral("This extension is not compatible with this version of Kestrix. Please "
                                   "update to the latest version of Kestrix."));
    }
    if (!osVersionOKForDescriptor(*descriptor)) {
        return fail(error, QStringLiteral("This extension requires macOS version %1 or above.")
                               .arg(descriptor->requiredMacOSVersion()));
    }

    QStringList entitlements = descriptor->entitlements();
    if (!entitlements.contains(QStringLiteral("script")) && configDeclaresStaticScripts(config))
        entitlements.append(QStringLiteral("script"));
    descriptor->setEntitlements(entitlements);
    const bool dynamic = entitlements.contains(QStringLiteral("dynamic"));
    if (dynamic && entitlements.contains(QStringLiteral("network")) &&
        !XVDefaults::defaults().boolForKey(QStringLiteral("AllowDynamicNetworkExtensions")))
        return fail(error,
                    QStringLiteral("The 'dynamic' and 'network' entitlements are not allowed together."));
    if (dynamic && entitlements.contains(QStringLiteral("script")) &&
        !XVDefaults::defaults().boolForKey(QStringLiteral("AllowDynamicScriptExtensions")))
        return fail(error,
                    QStringLiteral("The 'dynamic' and 'script' entitlements are not allowed together."));
    return true;
}

bool KesExtensionConfigProcessor::appVersionOKForDescriptor(const KesExtensionDescriptor &descriptor)
{
    return HVAppInfo::adjustedVersionNumber() >= descriptor.requiredSoftwareVersion();
}

bool KesExtensionConfigProcessor::osVersionOKForDescriptor(const KesExtensionDescriptor &descriptor)
{
    const QString required = descriptor.requiredMacOSVersion();
    if (required.isEmpty())
        return true;
    return compareVersions(required, kSystemVersion) <= 0;
}

QString KesExtensionConfigProcessor::autoIdentifierForCanonicalName(const QString &canonicalName)
{
    const QString digest = XVDataEncoding::xv_base32EncodedStringWithStyle(
                               XVSHA256(canonicalName.toUtf8()), XVDataEncoding::Base32CrockfordStyle)
                               .toLower();
    return kAutoIdentifierPrefix + KesTransform::kebabCase(canonicalName) + QLatin1Char('.') + digest.left(8);
}

bool KesExtensionConfigProcessor::identifierIsAutoGenerated(const QString &identifier)
{
    return identifier.startsWith(kAutoIdentifierPrefix);
}

bool KesExtensionConfigProcessor::isValidIdentifier(const QString &identifier)
{
    static const QRegularExpression rule(QStringLiteral("^[\\p{L}\\p{N}][\\p{L}\\p{N}._-]*$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return !identifier.isEmpty() && identifier.size() <= kMaxIdentifierLength &&
           rule.match(identifier).hasMatch();
}

bool KesExtensionConfigProcessor::configDeclaresStaticScripts(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (staticScriptKeys().contains(it.key()) || configDeclaresStaticScripts(it.value()))
                return true;
        }
        return false;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &element : value.toList()) {
            if (configDeclaresStaticScripts(element))
                return true;
        }
    }
    return false;
}
