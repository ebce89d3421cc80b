#pragma once

// A fixture for tests of the store manager: its own data folder (Application Support), the program's
// identity provider (over the program's own resources), settings in memory and a recording system log.

#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesCoreDataManager.h"
#include "Platform/bundle/fake/FakeBundle.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVDefaults.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class KesStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KesAppInfo::registerProviderClass();
        qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
        XVDefaults::setDefaultsForTesting(std::make_shared<platform::UserDefaults>(
            std::make_shared<platform::MemoryDefaultsPersistence>()));
        HVAppInfo::resetForTesting();
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        HVAppInfo::resetForTesting();
        XVDefaults::setDefaultsForTesting(nullptr);
    }

    QString dataHome() const { return m_home + QStringLiteral("/data"); }
    QString storePath() const { return dataHome() + QStringLiteral("/Kestrix/Data/Kestrix.sqlite"); }
    static std::unique_ptr<KesCoreDataManager> makeManager(const QString &name = QStringLiteral("Kestrix"))
    {
        return std::make_unique<KesCoreDataManager>(name);
    }
    static std::string text(const KesErrorPtr &error)
    {
        return error ? error->description().toStdString() : std::string("(no error)");
    }

    QString m_home = kestest::makeTempDir();
    QByteArray m_savedDataHome = qgetenv("XDG_DATA_HOME");
    // The program's resources stay in place: what is read from them while a store test runs (the
    // configuration module, script bundles, configuration keys) is not lost for later tests.
    platform::ScopedMainBundle m_bundle{std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), KesAppInfo::className()}},
        platform::Bundle::main() ? platform::Bundle::main()->resourcePath() : QString())};
    platform::ScopedRecordingSystemLog m_log;
};
