/*
 * Creates the process's preferences store and its controller on first use and hands out references
 * to them. The store's name is derived from the main bundle's info dictionary. One mutex guards
 * the registry that holds the current pair, and a pair replaced for testing is kept, so references
 * handed out earlier remain valid. An exit handler writes out the current store.
 */
#include "XVKit/XVDefaults.h"

#include "Platform/bundle/Bundle.h"
#include "Platform/defaults/linux/PlistFileDefaultsPersistence.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

const QString kSuiteNameKey = QStringLiteral("XVDefaultsSuiteName");
const QString kBundleIdentifierKey = QStringLiteral("CFBundleIdentifier");
const QString kProgramIdentifier = QStringLiteral("com.harrowind.kestrix");

// Created and replaced as a unit, so the controller always works on the store beside it.
struct Instances {
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<XVDefaultsController> controller;
};

struct Registry {
    std::mutex mutex;
    std::shared_ptr<Instances> current;
    // Keeps replaced pairs alive, since callers hold plain references into them.
    std::vector<std::shared_ptr<Instances>> retired;
    bool exitHookInstalled = false;
};

// Never destroyed: the store may be used from any thread until the process ends. Pending writes are
// flushed from an exit handler instead.
Registry &registry()
{
    static auto *r = new Registry;
    return *r;
}

void flushAtExit()
{
    Registry &r = registry();
    std::shared_ptr<Instances> current;
    {
        // Only the pointer is copied under the lock; the copy keeps the pair alive while
        // synchronize runs without blocking other threads.
        std::lock_guard lock(r.mutex);
        current = r.current;
    }
    if (current)
        current->defaults->synchronize();
}

std::shared_ptr<Instances> makeInstances(std::shared_ptr<platform::UserDefaults> defaults)
{
    auto instances = std::make_shared<Instances>();
    instances->defaults = std::move(defaults);
    instances->controller = std::make_unique<XVDefaultsController>(instances->defaults);
    return instances;
}

Instances &current()
{
    Registry &r = registry();
    // Held through creation, so two threads arriving first cannot build two stores. It does not
    // cover later use of the returned pair.
    std::lock_guard lock(r.mutex);
    if (!r.current) {
        const std::shared_ptr<platform::Bundle> bundle = platform::Bundle::main();
        const QVariantMap info = bundle ? bundle->infoDictionary() : QVariantMap();
        const QString name = XVDefaults::storeNameForInfoDictionary(info);
        r.current = makeInstances(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::PlistFileDefaultsPersistence>(name)));
        // Creation can happen again after a test resets the pair to null, but the handler must be
        // registered once.
        if (!r.exitHookInstalled) {
            r.exitHookInstalled = true;
            std::atexit(flushAtExit);
        }
    }
    return *r.current;
}

} // namespace

platform::UserDefaults &XVDefaults::defaults()
{
    return *current().defaults;
}

XVDefaultsController &XVDefaults::defaultsController()
{
    return *current().controller;
}

QString XVDefaults::suiteNameForInfoDictionary(const QVariantMap &info)
{
    // The type is checked because toString would also turn a number into a name.
    const QVariant suite = info.value(kSuiteNameKey);
    if (suite.typeId() != QMetaType::QString)
        return {};
    const QString name = suite.toString();
    // A suite named like the bundle is no separate suite; storeNameForInfoDictionary then arrives
    // at the same name through the identifier.
    if (name.isEmpty() || name == info.value(kBundleIdentifierKey).toString())
        return {};
    return name;
}

QString XVDefaults::storeNameForInfoDictionary(const QVariantMap &info)
{
    const QString suite = suiteNameForInfoDictionary(info);
    if (!suite.isNull())
        return suite;
    const QVariant identifier = info.value(kBundleIdentifierKey);
    if (identifier.typeId() == QMetaType::QString && !identifier.toString().isEmpty())
        return identifier.toString();
    return kProgramIdentifier;
}

void XVDefaults::setDefaultsForTesting(std::shared_ptr<platform::UserDefaults> defaults)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (r.current)
        r.retired.push_back(std::move(r.current));
    // Null leaves no current pair, so the next access builds the regular store again.
    r.current = defaults ? makeInstances(std::move(defaults)) : nullptr;
}
