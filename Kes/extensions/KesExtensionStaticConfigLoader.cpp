/*
 * Keeps the one installed loader behind a lock and builds the short helpers on the subclass's
 * virtual readers.
 */
#include "Kes/extensions/KesExtensionStaticConfigLoader.h"

#include <mutex>

namespace {

std::mutex &sharedMutex()
{
    static auto *mutex = new std::mutex; // leaked: read until exit
    return *mutex;
}

std::shared_ptr<KesExtensionStaticConfigLoader> &sharedLoader()
{
    // Held by pointer and not destroyed, so it outlasts other statics at exit.
    static auto *loader = new std::shared_ptr<KesExtensionStaticConfigLoader>;
    return *loader;
}

} // namespace

KesExtensionStaticConfigLoader::~KesExtensionStaticConfigLoader() = default;

bool KesExtensionStaticConfigLoader::validateStaticConfig(const QVariantMap &config, QString *errorMessage)
{
    return validatedStaticConfig(config, errorMessage).has_value();
}

std::optional<QVariantMap> KesExtensionStaticConfigLoader::getConfigFromText(const QString &text)
{
    // A null text ends here without reaching the subclass.
    if (text.isNull())
        return std::nullopt;
    QString embedType;
    QString fileName;
    bool executable = false;
    QString message;
    return getConfigFromText(text, QString(), &embedType, &fileName, &executable, &message);
}

bool KesExtensionStaticConfigLoader::isConfigCandidatePath(const QString &path)
{
    if (path.contains(QLatin1Char('/')))
        return false;
    // Cuts at the last dot, so "Config.json" and "Config" match but "Config.min.json" leaves
    // "Config.min" and does not.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? path : path.left(dot)) == QLatin1String("Config");
}

std::shared_ptr<KesExtensionStaticConfigLoader> KesExtensionStaticConfigLoader::shared()
{
    // The returned copy keeps its loader alive even if setShared replaces it meanwhile.
    std::lock_guard lock(sharedMutex());
    return sharedLoader();
}

void KesExtensionStaticConfigLoader::setShared(std::shared_ptr<KesExtensionStaticConfigLoader> loader)
{
    std::lock_guard lock(sharedMutex());
    sharedLoader() = std::move(loader);
}
