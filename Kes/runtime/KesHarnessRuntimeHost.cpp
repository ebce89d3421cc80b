/*
 * Presents a folder as a runtime host, keeping the root URL and its package reader under one mutex
 * and sending script output to the harness printers. The getters return copies, so a caller's
 * package stays alive after another thread replaces it.
 */
#include "Kes/runtime/KesHarnessRuntimeHost.h"

#include "Kes/runtime/KesAppRuntimeHostObject.h"
#include "Kes/runtime/KesHarnessOutput.h"

KesHarnessRuntimeHost::KesHarnessRuntimeHost(const QUrl &rootURL)
{
    setRootURL(rootURL);
}

QUrl KesHarnessRuntimeHost::rootURL() const
{
    std::lock_guard lock(m_mutex);
    return m_rootURL;
}

void KesHarnessRuntimeHost::setRootURL(const QUrl &rootURL)
{
    // Built before the lock is taken. The URL is then read back from the package, so both members
    // hold the same normalized form.
    auto package = std::make_shared<const KesHarnessPackage>(rootURL);
    std::lock_guard lock(m_mutex);
    m_rootURL = package->rootURL();
    m_packageReader = std::move(package);
}

std::shared_ptr<const KesHarnessPackage> KesHarnessRuntimeHost::harnessPackage() const
{
    std::lock_guard lock(m_mutex);
    return m_packageReader;
}

void KesHarnessRuntimeHost::setPackageReader(std::shared_ptr<const KesHarnessPackage> packageReader)
{
    // Replaces the reader alone; rootURL() keeps its value.
    std::lock_guard lock(m_mutex);
    m_packageReader = std::move(packageReader);
}

QString KesHarnessRuntimeHost::identifier() const
{
    return QStringLiteral("app.kestrix.harness");
}

QString KesHarnessRuntimeHost::localizedName() const
{
    return QStringLiteral("Test Harness");
}

qint64 KesHarnessRuntimeHost::requiredSoftwareVersion() const
{
    return KesAppRuntimeHostObject::buildNumber();
}

QVariant KesHarnessRuntimeHost::currentValueForOption(const KesRuntimeOptionPtr &option) const
{
    return option ? option->effectiveDefaultValue() : QVariant();
}

void KesHarnessRuntimeHost::writeDebugOutputMessage(const QString &message) const
{
    // The message goes in as an argument, never as the format, so a "%@" in a script's text is not
    // treated as a placeholder.
    KesHarnessPrintDebugOutput(QStringLiteral("%@"), message);
}

void KesHarnessRuntimeHost::printMessage(const QString &message) const
{
    KesHarnessPrintMessage(QStringLiteral("%@"), message);
}
