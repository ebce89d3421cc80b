#include "Kes/shell/core/KesMigrationSupport.h"

#include "XVKit/HVFolders.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/plist/PropertyList.h"

#include <QFileInfo>

#include <cmath>
#include <mutex>

namespace {

const QString kExtensionsFolderName = QStringLiteral("Extensions");
const QString kConfigFileName = QStringLiteral("Extensions.plist");
const QString kVersionKey = QStringLiteral("Version");
const QString kInstalledExtensionsKey = QStringLiteral("Installed Extensions");
const QString kPackageNameKey = QStringLiteral("Package Name");
const QString kSpelling = QStringLiteral("spelling");
const QString kOpenMail = QStringLiteral("openmail");

struct State {
    std::mutex mutex;
    QUrl directoryOverride;
    std::shared_ptr<const KesBuiltinActionNaming> naming;
};

State &state()
{
    static auto *s = new State(); // used until exit
    return *s;
}

std::shared_ptr<const KesBuiltinActionNaming> naming()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.naming;
}

// A name that would make a path leave the folder it is joined to.
bool escapesFolder(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QStringLiteral(".."));
}

QUrl folderURL(const QUrl &folder, const QString &name)
{
    const QString base = folder.toLocalFile();
    return QUrl::fromLocalFile(base + (base.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                               name + QLatin1Char('/'));
}

QVariantMap emptyConfig()
{
    return {{kVersionKey, 1}, {kInstalledExtensionsKey, QVariantList()}};
}

bool isVersionOne(const QVariant &version)
{
    switch (version.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return version.toLongLong() == 1;
    case QMetaType::Double:
        return std::trunc(version.toDouble()) == 1.0;
    default:
        return false;
    }
}

// "Config.json" and "Config" are candidates; "sub/Config.json" and "Config.json.bak" are not.
bool isConfigCandidate(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash + 1 ? path.left(dot) : path;
    return stem == QLatin1String("Config");
}

} // namespace

const KesMigrationSupport &KesMigrationSupport::sharedInstance()
{
    static const auto *instance = new KesMigrationSupport();
    return *instance;
}

QVariantMap KesMigrationSupport::initialDefaults() const
{
    const auto names = naming();
    if (!names)
        return {};
    QVariantList order; // a property-list array, as the order is read back with arrayForKey
    for (const QString &name : names->defaultProviderOrder())
        order.append(name);
    return {{KesCombinedItemOrderKey, order}};
}

void KesMigrationSupport::setBuiltinActionNaming(std::shared_ptr<const KesBuiltinActionNaming> naming)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.naming = std::move(naming);
}

void KesMigrationSupport::setLegacyExtensionsDirectoryOverrideForTesting(const QUrl &url)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.directoryOverride = url;
}

QUrl KesMigrationSupport::legacyExtensionsDirectory()
{
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        if (!s.directoryOverride.isEmpty())
            return s.directoryOverride;
    }
    return HVFolders::appSupportSubDirWithPathComponents({kExtensionsFolderName}, false);
}

QUrl KesMigrationSupport::legacyExtensionsConfigFileURL()
{
    const QUrl folder = legacyExtensionsDirectory();
    if (folder.isEmpty())
        return {};
    const QString base = folder.toLocalFile();
    return QUrl::fromLocalFile(base + (base.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                               kConfigFileName);
}

QUrl KesMigrationSupport::urlForLegacyPackageName(const QString &name)
{
    // The list is a file in the user's folder: a name must stay a folder inside the legacy folder.
    if (name.isEmpty() || escapesFolder(name)) {
        XVLogError(QStringLiteral("Ignoring legacy package name %@: not a folder name"), name);
        return {};
    }
    const QUrl folder = legacyExtensionsDirectory();
    return folder.isEmpty() ? QUrl() : folderURL(folder, name);
}

QVariantMap KesMigrationSupport::legacyExtensionsConfig()
{
    const QString path = legacyExtensionsConfigFileURL().toLocalFile();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return emptyConfig();
    const QVariant contents = platform::PropertyList::readFile(path);
    if (contents.typeId() != QMetaType::QVariantMap || !isVersionOne(contents.toMap().value(kVersionKey)))
        return emptyConfig();
    return contents.toMap();
}

QList<QUrl> KesMigrationSupport::legacyExtensionsList()
{
    QList<QUrl> folders;
    const QVariant installed = legacyExtensionsConfig().value(kInstalledExtensionsKey);
    for (const QVariant &entry : installed.toList()) {
        const QVariant name = entry.toMap().value(kPackageNameKey);
        if (entry.typeId() != QMetaType::QVariantMap || name.typeId() != QMetaType::QString)
            continue;
        const QUrl url = urlForLegacyPackageName(name.toString());
        if (!url.isEmpty())
            folders.append(url);
    }
    return folders;
}

QUrl KesMigrationSupport::bundledMigrationExtensionsDirectory()
{
    return folderURL(QUrl::fromLocalFile(platform::Bundle::main()->resourcePath()),
                     QStringLiteral("MigrationExtensions"));
}

QString KesMigrationSupport::verifiedIdentifierForPackage(const KesLegacyPackage &package,
                                                          const QString &packageName)
{
    if (package.signatureStateForPackageName(packageName) != KesLegacyPackage::SignatureState::Valid)
        return {};
    QStringList candidates;
    for (const QString &path : package.sortedPackageFilePaths()) {
        if (isConfigCandidate(path))
            candidates.append(path);
    }
    if (candidates.isEmpty())
        return {};
    QString message;
    const std::optional<QVariantMap> config = package.loadStaticConfigFromCandidates(candidates, &message);
    if (!config)
        return {};
    const QVariant identifier = config->value(package.standardizedConfigKey(QStringLiteral("Identifier")));
    return identifier.typeId() == QMetaType::QString ? identifier.toString() : QString();
}

QUrl KesMigrationSupport::bundledReplacementURLForPackage(const KesLegacyPackage &package,
                                                          const QString &packageName)
{
    const QString identifier = verifiedIdentifierForPackage(package, packageName);
    if (identifier.isEmpty() || escapesFolder(identifier))
        return {};
    const QString path =
        bundledMigrationExtensionsDirectory().toLocalFile() + identifier + QStringLiteral(".kestrixextz");
    return QFileInfo(path).isFile() ? QUrl::fromLocalFile(path) : QUrl();
}

QStringList KesMigrationSupport::legacyCombinedItemOrder()
{
    QStringList order;
    if (const std::optional<QVariantList> stored =
            XVDefaults::defaults().arrayForKey(KesCombinedItemOrderKey)) {
        for (const QVariant &item : *stored) {
            if (item.typeId() == QMetaType::QString)
                order.append(item.toString());
        }
    }
    if (!order.contains(kSpelling))
        order.prepend(kSpelling);
    order.removeAll(kOpenMail);
    return order;
}

QString KesMigrationSupport::legacyBuiltinPrefix()
{
    return QStringLiteral("com.harrowind.kestrix.builtin-");
}

QString KesMigrationSupport::extPrefix()
{
    return QStringLiteral("ext-");
}

QString KesMigrationSupport::extensionIdentifierForPopulatorName(const QString &name)
{
    if (name.startsWith(extPrefix()))
        return name.mid(extPrefix().size());
    const auto names = naming();
    return names ? names->builtInIdentifierForName(name) : QString();
}

QString KesMigrationSupport::legacyExtensionIdentifierForPopulatorName(const QString &name)
{
    if (name.startsWith(extPrefix()))
        return name.mid(extPrefix().size());
    return legacyBuiltinPrefix() + name;
}

QString KesMigrationSupport::populatorNameForExtensionIdentifier(const QString &identifier)
{
    if (const auto names = naming()) {
        const QString builtIn = names->builtInNameForIdentifier(identifier);
        if (!builtIn.isNull())
            return builtIn;
    }
    if (identifier.startsWith(legacyBuiltinPrefix()))
        return identifier.mid(legacyBuiltinPrefix().size());
    return extPrefix() + identifier;
}

QString KesMigrationSupport::enabledKeyForLegacyPopulatorName(const QString &name)
{
    return platform::format(QStringLiteral("enable-action-%@"), name);
}

bool KesMigrationSupport::enabledForLegacyPopulatorName(const QString &name)
{
    const QString key = enabledKeyForLegacyPopulatorName(name);
    if (!XVDefaults::defaults().objectForKey(key).isValid())
        return true;
    return XVDefaults::defaults().boolForKey(key);
}

QString KesMigrationSupport::optionKeyForExtensionIdentifier(const QString &extensionIdentifier,
                                                             const QString &optionIdentifier)
{
    // Built by hand rather than with "%@", which would write a null part as "(null)".
    return QStringLiteral("extension#") + extensionIdentifier + QLatin1Char('#') + optionIdentifier;
}
