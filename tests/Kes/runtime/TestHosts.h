#pragma once

// A runtime host and options a test fills in.

#include "Kes/runtime/KesDebugOutputLogger.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Kes/runtime/KesRuntimeOption.h"

#include "Platform/dispatch/MainThreadExecutor.h"

#include <QMap>

#include <atomic>
#include <memory>

namespace runtimetest {

class TestOption : public KesRuntimeOption {
public:
    TestOption(QString identifier, bool secret, QVariant defaultValue = {})
        : m_identifier(std::move(identifier)), m_secret(secret), m_default(std::move(defaultValue))
    {}
    QString identifier() const override { return m_identifier; }
    bool isSecret() const override { return m_secret; }
    QVariant effectiveDefaultValue() const override { return m_default; }

private:
    QString m_identifier;
    bool m_secret;
    QVariant m_default;
};

class TestHost : public KesDebugOutputLogger, public KesRuntimeHost {
public:
    explicit TestHost(QString identifier, bool trusted = false)
        : m_identifier(std::move(identifier)), m_trusted(trusted)
    {}

    QString identifier() const override { return m_identifier; }
    QString localizedName() const override { return m_identifier; }
    qint64 requiredSoftwareVersion() const override { return 0; }
    bool trustedForSharedJSContext() const override { return m_trusted; }
    bool hasNetworkEntitlement() const override { return false; }
    bool hasScriptEntitlement() const override { return false; }
    KesPackageReadingPtr packageReader() const override { return nullptr; }
    QList<KesRuntimeOptionPtr> runtimeOptions() const override { return m_options; }
    QVariant currentValueForOption(const KesRuntimeOptionPtr &option) const override
    {
        if (!platform::isMainThread())
            ++m_valuesReadOffMain;
        return m_values.value(option->identifier());
    }
    void printMessage(const QString &message) const override { KesDebugOutputLogger::printMessage(message); }

    void addOption(KesRuntimeOptionPtr option, QVariant value)
    {
        if (value.isValid())
            m_values.insert(option->identifier(), value);
        m_options.append(std::move(option));
    }
    int valuesReadOffMain() const { return m_valuesReadOffMain.load(); }

private:
    QString m_identifier;
    bool m_trusted;
    QList<KesRuntimeOptionPtr> m_options;
    QMap<QString, QVariant> m_values;
    mutable std::atomic<int> m_valuesReadOffMain{0};
};

} // namespace runtimetest
