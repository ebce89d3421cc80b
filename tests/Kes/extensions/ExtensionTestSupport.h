#pragma once

// Shared by the tests of the parser's runtime part, script extension actions and the extension object:
// the program's configuration loader, fake services above extensions, extension debug output on and
// recorded, a backing over an in-memory package, and a host for an action item that answers like the
// resolved item would (the extension's identity and files, the item's own option values).

#include "FakeExtensionServices.h"

#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionBacking.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/runtime/KesDebugOutputLogger.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/shell/core/KesDeveloperSettings.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"

#include "../runtime/RuntimeTestSupport.h"
#include "support/TestSupport.h"

#include <QMap>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace extensiontest {

/// A package loaded in memory and never stored.
class MemoryBacking : public KesExtensionBacking {
public:
    MemoryBacking(KesPackageListingPtr package, QString packageName = {}, bool builtIn = false)
        : m_package(std::move(package)), m_packageName(std::move(packageName)), m_builtIn(builtIn)
    {}
    KesPackageListingPtr package() const override { return m_package; }
    QString packageDigest() const override { return QString(); }
    QString packageName() const override { return m_packageName; }
    bool isBuiltIn() const override { return m_builtIn; }
    std::shared_ptr<KesdPackage> packageEntity() const override { return nullptr; }
    QList<KesPackageFilePtr> sortedExposedPackageFiles() const override
    {
        return m_package ? m_package->sortedPackageFiles() : QList<KesPackageFilePtr>();
    }

private:
    KesPackageListingPtr m_package;
    QString m_packageName;
    bool m_builtIn;
};

/// The runtime host of one action item of an extension.
class ItemHost : public KesDebugOutputLogger, public KesRuntimeHost {
public:
    explicit ItemHost(std::shared_ptr<const KesExtension> extension) : m_extension(std::move(extension)) {}

    QString identifier() const override { return m_extension->identifier(); }
    QString localizedName() const override { return m_extension->localizedName(); }
    qint64 requiredSoftwareVersion() const override { return m_extension->requiredSoftwareVersion(); }
    bool trustedForSharedJSContext() const override { return m_extension->trustedForSharedJSContext(); }
    bool hasNetworkEntitlement() const override { return m_extension->hasNetworkEntitlement(); }
    bool hasScriptEntitlement() const override { return m_extension->hasScriptEntitlement(); }
    KesPackageReadingPtr packageReader() const override { return m_extension->packageReader(); }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return m_extension->runtimeOptions(); }
    QVariant currentValueForOption(const KesRuntimeOptionPtr &option) const override
    {
        return m_values.contains(option->identifier()) ? m_values.value(option->identifier())
                                                       : option->effectiveDefaultValue();
    }
    void printMessage(const QString &message) const override { KesDebugOutputLogger::printMessage(message); }

    void setValue(const QString &identifier, const QVariant &value) { m_values.insert(identifier, value); }

private:
    std::shared_ptr<const KesExtension> m_extension;
    QMap<QString, QVariant> m_values;
};

class ExtensionFixture : public testing::Test {
protected:
    void SetUp() override
    {
        m_defaults.defaults().setBool(true, KesEnableExtensionDebugKey);
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
    }
    void TearDown() override
    {
        // Work the tests queued on the runtime queue (releases, renames) ends before the next test.
        KesJSQueues::runSyncOnJSQueue([] {});
        KesExtensionStaticConfigLoader::setShared(nullptr);
    }

    static KesPackageListingPtr package(const QList<std::pair<QString, QByteArray>> &files)
    {
        auto package = std::make_shared<KesPackage>();
        for (const auto &[path, data] : files)
            EXPECT_TRUE(package->addEntryWithPath(path, data, false)) << path.toStdString();
        return package;
    }
    /// A package of one Config.ts holding the header lines and then the script.
    static KesPackageListingPtr scriptPackage(const QString &header, const QString &script)
    {
        return package({{QStringLiteral("Config.ts"), (header + QStringLiteral("\n") + script).toUtf8()}});
    }
    static std::string text(const KesErrorPtr &error)
    {
        return error ? error->localizedDescription().toStdString() : std::string("(no error)");
    }

    std::shared_ptr<KesExtension> extension(const KesPackageListingPtr &package, KesErrorPtr *error = nullptr,
                                            const QString &packageName = QString())
    {
        return KesExtension::extensionWithBacking(std::make_shared<MemoryBacking>(package, packageName),
                                                  error);
    }
    bool logged(const QString &fragment) const
    {
        for (const QString &line : m_log.lines()) {
            if (line.contains(fragment))
                return true;
        }
        return false;
    }

    runtimetest::Watchdog m_watchdog;
    runtimetest::ScopedMemoryDefaults m_defaults;
    platform::ScopedRecordingSystemLog m_log;
    ScopedFakeServices m_services;
};

} // namespace extensiontest
