/*
 * Runs the script part of a parse and answers the runtime's questions while it lasts.
 * processDescriptor works on its own copy of the configuration, picks the module file, lets the
 * module step work with that copy and writes it back to the descriptor at the end. The host's
 * answers come from the descriptor through a weak reference, so they fall back to empty values
 * once it is gone. A mutex guards the descriptor reference, the configuration and the module path;
 * the package and the built-in mark are constant and need no lock.
 */
#include "Kes/extensions/KesExtensionParserHost.h"

#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesJSExtensionImplementation.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/shell/core/KesErrors.h"

namespace {

KesExtensionDescriptorPtr fail(KesErrorPtr *error, const QString &message)
{
    KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
    return nullptr;
}

} // namespace

KesExtensionParserHost::KesExtensionParserHost(KesPackageListingPtr package, bool builtIn)
    : m_package(std::move(package)), m_builtIn(builtIn)
{}

KesExtensionDescriptorPtr
KesExtensionParserHost::processDescriptor(const KesExtensionDescriptorPtr &descriptor, KesErrorPtr *error)
{
    // A null descriptor yields an empty map and leaves by the same error, so the code below can
    // use the descriptor unchecked.
    QVariantMap config = descriptor ? descriptor->config() : QVariantMap();
    if (config.isEmpty())
        return fail(error, QStringLiteral("Missing extension config."));
    {
        // Set before the module step, because identifier(), trust and entitlements are answered
        // from it while the module loads. Each lock here covers one assignment: the mutex is not
        // recursive, so holding it across the module step would block a getter called from there.
        std::lock_guard lock(m_mutex);
        m_descriptor = descriptor;
    }

    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("modulePath"), QStringLiteral("Module"), 0},
    };
    KesConfigDictionaryTarget target;
    if (!KesExtensionConfigLoader::loadFromDict(config, QVariant(), &target, m_package, error, manifest))
        return nullptr;
    // Null means that no "Module" was given, which is different from an empty path; the choice of
    // candidates below depends on it.
    const QString module = target.contains(QStringLiteral("modulePath"))
                               ? target.value(QStringLiteral("modulePath")).toString()
                               : QString();
    {
        std::lock_guard lock(m_mutex);
        m_modulePath = module;
    }
    if (descriptor->identifier().isEmpty())
        return fail(error, QStringLiteral("Missing extension identifier."));

    // With "Module" set to "main.js" that is the only candidate. Without it, Config.js is tried
    // before Config.ts, unless "JavaScript File" holds a string, which leaves the list empty. A
    // missing key gives an invalid QVariant, not a string, so the defaults apply.
    QStringList candidates;
    if (!module.isNull()) {
        candidates.append(module);
    } else {
        const QString javaScriptFile = KesTransform::std(QStringLiteral("JavaScript File"));
        if (config.value(javaScriptFile).typeId() != QMetaType::QString)
            candidates = {QStringLiteral("Config.js"), QStringLiteral("Config.ts")};
    }
    QString moduleFile;
    for (const QString &candidate : candidates) {
        if (m_package && m_package->containsFileWithPath(candidate)) {
            moduleFile = candidate;
            break;
        }
        // Only a path named by "Module" can match here, so its absence is an error. The default
        // names just fall through, and moduleFile stays null when neither exists.
        if (candidate == module) {
            KesSetErrorOut(error,
                           KesMakeError(nullptr, QStringLiteral("Cannot find module file \"%@\"."), module));
            return nullptr;
        }
    }

    // Called without a module file too, so a descriptor with no script also passes through this
    // step.
    if (!KesJSExtensionImplementation::processDescriptor(descriptor, moduleFile, config, shared_from_this(),
                                                         error))
        return nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_config = config;
    }
    // Reached only on success; after an earlier failure this method has not replaced the
    // descriptor's configuration.
    descriptor->setConfig(config);
    return descriptor;
}

KesExtensionDescriptorPtr KesExtensionParserHost::descriptor() const
{
    // The lock ends with this call, so the getters below query the descriptor without holding it.
    // The returned shared_ptr keeps the descriptor alive meanwhile.
    std::lock_guard lock(m_mutex);
    return m_descriptor.lock();
}

QVariantMap KesExtensionParserHost::config() const
{
    std::lock_guard lock(m_mutex);
    return m_config;
}

QString KesExtensionParserHost::modulePath() const
{
    std::lock_guard lock(m_mutex);
    return m_modulePath;
}

QString KesExtensionParserHost::identifier() const
{
    const KesExtensionDescriptorPtr parsed = descriptor();
    return parsed ? parsed->identifier() : QString();
}

QString KesExtensionParserHost::localizedName() const
{
    const KesExtensionDescriptorPtr parsed = descriptor();
    return parsed ? parsed->localizedName() : QString();
}

qint64 KesExtensionParserHost::requiredSoftwareVersion() const
{
    const KesExtensionDescriptorPtr parsed = descriptor();
    return parsed ? parsed->requiredSoftwareVersion() : 0;
}

bool KesExtensionParserHost::trustedForSharedJSContext() const
{
    // Decided before the descriptor is looked at, so the answer holds even when none is set or it
    // has expired.
    if (m_builtIn)
        return true;
    const KesExtensionDescriptorPtr parsed = descriptor();
    return parsed && parsed->grantsSharedContextTrust();
}

bool KesExtensionParserHost::hasNetworkEntitlement() const
{
    const KesExtensionDescriptorPtr parsed = descriptor();
    return parsed && parsed->hasNetworkEntitlement();
}

bool KesExtensionParserHost::hasScriptEntitlement() const
{
    const KesExtensionDescriptorPtr parsed = descriptor();
    return parsed && parsed->hasScriptEntitlement();
}

KesPackageReadingPtr KesExtensionParserHost::packageReader() const
{
    return m_package;
}

QList<KesRuntimeOptionPtr> KesExtensionParserHost::runtimeOptions() const
{
    return {};
}

QVariant KesExtensionParserHost::currentValueForOption(const KesRuntimeOptionPtr &) const
{
    return {};
}

void KesExtensionParserHost::printMessage(const QString &message) const
{
    KesDebugOutputLogger::printMessage(message);
}
