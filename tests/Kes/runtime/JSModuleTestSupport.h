#pragma once

#include "support/Watchdog.h"

// Shared by the tests of the module loader and the built-in modules: a watchdog, a runtime host over an
// in-memory package, and a resource folder whose js_bundles holds the program's transpiler next to a
// test's own modules.

#include "Kes/runtime/KesJSModuleLoader.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Platform/bundle/Bundle.h"
#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/foundation/StringFormat.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace jsmodtest {

using Watchdog = kestest::Watchdog;

/// Files by package path; paths are taken exactly as given, so containment is the loader's own.
class MemoryPackage : public KesPackageReading {
public:
    explicit MemoryPackage(QMap<QString, QByteArray> files) : m_files(std::move(files)) {}
    KesPackageFilePtr packageFileWithPath(const QString &path) const override
    {
        return m_files.contains(path) ? std::make_shared<KesPackageFile>(path, m_files.value(path), false)
                                      : nullptr;
    }
    bool containsFileWithPath(const QString &path) const override { return m_files.contains(path); }
    std::optional<QByteArray> contentsOfFileWithPath(const QString &path) const override
    {
        if (!m_files.contains(path))
            return std::nullopt;
        return m_files.value(path);
    }

private:
    QMap<QString, QByteArray> m_files;
};

/// A host that keeps what it was told: debug lines and printed lines.
class TestHost : public KesRuntimeHost {
public:
    TestHost(KesPackageReadingPtr package, qint64 version = 3942, bool trusted = false)
        : m_package(std::move(package)), m_version(version), m_trusted(trusted)
    {}
    QString identifier() const override { return QStringLiteral("test.host"); }
    QString localizedName() const override { return QStringLiteral("Test Host"); }
    qint64 requiredSoftwareVersion() const override { return m_version; }
    bool trustedForSharedJSContext() const override { return m_trusted; }
    bool hasNetworkEntitlement() const override { return false; }
    bool hasScriptEntitlement() const override { return false; }
    KesPackageReadingPtr packageReader() const override { return m_package; }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return {}; }
    QVariant currentValueForOption(const KesRuntimeOptionPtr &) const override { return {}; }
    void printMessage(const QString &message) const override
    {
        std::lock_guard lock(m_mutex);
        m_prints.append(message);
    }
    void logMessage(const QString &message) const override
    {
        std::lock_guard lock(m_mutex);
        m_logs.append(message);
    }
    void logMessageFormat(const QString &format, const QVariantList &arguments) const override
    {
        logMessage(platform::formatString(format, arguments));
    }
    QStringList logs() const
    {
        std::lock_guard lock(m_mutex);
        return m_logs;
    }
    QStringList prints() const
    {
        std::lock_guard lock(m_mutex);
        return m_prints;
    }

private:
    KesPackageReadingPtr m_package;
    qint64 m_version;
    bool m_trusted;
    mutable std::mutex m_mutex;
    mutable QStringList m_logs;
    mutable QStringList m_prints;
};

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

/// The js_bundles folder of the build (the bundles made from npm).
inline QString builtBundlesFolder()
{
    static const QString folder = platform::Bundle::main()->resourcePath() + QStringLiteral("/js_bundles");
    return folder;
}

/// A resource folder of the test's own whose js_bundles starts with the program's "_utils" and
/// "typescript" (the loader transpiles with them); installed as the main bundle for the object's life.
class TestResources {
public:
    TestResources() : m_resources(kestest::makeTempDir())
    {
        const QString built = builtBundlesFolder();
        QDir().mkpath(bundlesFolder());
        for (const char *name : {"_utils.js", "typescript.js"})
            QFile::copy(built + QLatin1Char('/') + QLatin1String(name),
                        bundlesFolder() + QLatin1Char('/') + QLatin1String(name));
        m_bundle = std::make_unique<platform::ScopedMainBundle>(
            std::make_shared<platform::FakeBundle>(QVariantMap(), m_resources));
    }
    QString bundlesFolder() const { return m_resources + QStringLiteral("/js_bundles"); }
    void addModule(const QString &relativePath, const QByteArray &bytes)
    {
        writeFile(bundlesFolder() + QLatin1Char('/') + relativePath, bytes);
    }

private:
    QString m_resources;
    std::unique_ptr<platform::ScopedMainBundle> m_bundle;
};

} // namespace jsmodtest
