/*
 * Looks up property-list keys and resource files on top of the two virtual getters, and holds the
 * process-wide main bundle. One mutex guards the shared slot: main() fills it on first use and
 * setMain() replaces it.
 */
#include "Platform/bundle/Bundle.h"

#include "Platform/bundle/linux/InstallTreeBundle.h"

#include <QFileInfo>

#include <mutex>

namespace platform {

namespace {
std::mutex g_bundleMutex;
std::shared_ptr<Bundle> &installedBundle()
{
    static auto *bundle = new std::shared_ptr<Bundle>(); // leaked: read from any thread until exit
    return *bundle;
}
} // namespace

Bundle::~Bundle() = default;

QVariant Bundle::objectForInfoDictionaryKey(const QString &key) const
{
    return infoDictionary().value(key);
}

QString Bundle::bundleIdentifier() const
{
    const QVariant id = objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier"));
    // A value of another type, such as a number, counts as absent and is not converted to text.
    return id.typeId() == QMetaType::QString ? id.toString() : QString();
}

QString Bundle::pathForResource(const QString &name, const QString &extension) const
{
    if (name.isEmpty())
        return {};
    const QString file = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    const QString path = resourcePath() + QLatin1Char('/') + file;
    return QFileInfo::exists(path) ? path : QString();
}

std::shared_ptr<Bundle> Bundle::main()
{
    std::lock_guard lock(g_bundleMutex);
    auto &bundle = installedBundle();
    // This also applies after setMain(nullptr): the next call makes a fresh install-tree bundle,
    // so callers never receive null.
    if (!bundle)
        bundle = std::make_shared<InstallTreeBundle>(InstallTreeBundle::defaultResourcePath());
    return bundle;
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle)
{
    std::lock_guard lock(g_bundleMutex);
    installedBundle() = std::move(bundle);
}

} // namespace platform
