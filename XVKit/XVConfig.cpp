#include "XVKit/XVConfig.h"

#include "XVKit/XVDefaults.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/plist/PropertyList.h"

#include <memory>
#include <mutex>

namespace {

const QString kDefaultConfigName = QStringLiteral("Config");

struct StoredConfig {
    std::mutex mutex;
    std::shared_ptr<const QVariantMap> config;
};

StoredConfig &stored()
{
    static auto *s = new StoredConfig(); // read from any thread until exit
    return *s;
}

std::shared_ptr<const QVariantMap> fetchConfig()
{
    StoredConfig &s = stored();
    std::lock_guard lock(s.mutex);
    return s.config;
}

void storeConfig(std::shared_ptr<const QVariantMap> config)
{
    StoredConfig &s = stored();
    std::lock_guard lock(s.mutex);
    s.config = std::move(config);
}

QVariant configEntry(const QString &name)
{
    std::shared_ptr<const QVariantMap> config = fetchConfig();
    if (!config) {
        XVLoadConfig({kDefaultConfigName});
        config = fetchConfig();
    }
    return config ? config->value(name) : QVariant();
}

} // namespace

QVariantMap XVMergeConfigResources(const QStringList &names)
{
    QVariantMap merged;
    const std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
    for (const QString &name : names) {
        const QString path = bundle->pathForResource(name, QStringLiteral("plist"));
        if (path.isEmpty())
            continue;
        const QVariant contents = platform::PropertyList::readFile(path);
        if (contents.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entries = contents.toMap();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

void XVLoadConfig(const QStringList &names, const XVConfigOverrideBlock &overrideBlock)
{
    QVariantMap merged = XVMergeConfigResources(names);
    if (overrideBlock)
        overrideBlock(merged);
    storeConfig(std::make_shared<const QVariantMap>(std::move(merged)));
}

QVariantMap XVCurrentConfig()
{
    if (!fetchConfig())
        XVLoadConfig({kDefaultConfigName});
    const std::shared_ptr<const QVariantMap> config = fetchConfig();
    return config ? *config : QVariantMap();
}

void XVClearConfigForTesting()
{
    storeConfig(nullptr);
}

namespace XVConfigUtils {

QVariantList arrayWithConfigName(const QString &name)
{
    QVariantList combined;
    const QVariant entry = configEntry(name);
    if (entry.typeId() == QMetaType::QVariantList)
        combined.append(entry.toList());
    if (const std::optional<QVariantList> setting = XVDefaults::defaults().arrayForKey(name))
        combined.append(*setting);
    return combined;
}

QSet<QString> setFromArrayWithConfigName(const QString &name)
{
    QSet<QString> set;
    for (const QVariant &element : arrayWithConfigName(name)) {
        if (element.typeId() == QMetaType::QString)
            set.insert(element.toString());
    }
    return set;
}

QVariantMap dictionaryWithConfigName(const QString &name)
{
    QVariantMap combined;
    const QVariant entry = configEntry(name);
    if (entry.typeId() == QMetaType::QVariantMap)
        combined = entry.toMap();
    if (const std::optional<QVariantMap> setting = XVDefaults::defaults().dictionaryForKey(name)) {
        for (auto it = setting->constBegin(); it != setting->constEnd(); ++it)
            combined.insert(it.key(), it.value());
    }
    return combined;
}

} // namespace XVConfigUtils
