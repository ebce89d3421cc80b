#include "Kes/shell/KesProgramExtensionsInstaller.h"

#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVLog.h"

KesProgramExtensionsInstaller::KesProgramExtensionsInstaller(std::shared_ptr<KesAlerts> alerts,
                                                             std::shared_ptr<KesInstallResults> results)
    : m_alerts(std::move(alerts)), m_results(std::move(results))
{}

bool KesProgramExtensionsInstaller::ready() const
{
    if (!m_installer)
        XVLogError(QStringLiteral("An extension install arrived before the installer was made"));
    return m_installer != nullptr;
}

bool KesProgramExtensionsInstaller::installExtensionFromFolderURL(const QUrl &folderURL)
{
    return ready() && m_installer->installExtensionFromFolderURL(folderURL);
}

bool KesProgramExtensionsInstaller::installExtensionFromTextURL(const QUrl &fileURL)
{
    return ready() && m_installer->installExtensionFromTextURL(fileURL);
}

bool KesProgramExtensionsInstaller::installExtensionFromZipURL(const QUrl &fileURL)
{
    return ready() && m_installer->installExtensionFromZipURL(fileURL);
}

bool KesProgramExtensionsInstaller::installExtensionFromZipData(const QByteArray &zipData)
{
    return ready() && m_installer->installExtensionFromZipData(zipData);
}

bool KesProgramExtensionsInstaller::installExtensionFromSnippetText(const QString &text)
{
    return ready() && m_installer->installExtensionFromSnippetText(text);
}

void KesProgramExtensionsInstaller::extensionsInstallDidInstallExtension(const KesExtensionPtr &extension)
{
    if (!extension || !m_results)
        return;
    m_results->extensionsInstallDidInstallExtension(
        {extension->identifier(), extension->localizedName(), !extension->options().isEmpty()});
}

void KesProgramExtensionsInstaller::extensionsInstallDidFailWithError(const KesErrorPtr &error)
{
    if (m_results)
        m_results->extensionsInstallDidFailWithError(error);
}

bool KesProgramExtensionsInstaller::extensionsInstallShouldInstallUnsignedExtension(
    const KesExtensionDescriptorPtr &descriptor)
{
    return descriptor && m_results &&
           m_results->extensionsInstallShouldInstallUnsignedExtension(
               {descriptor->identifier(), descriptor->localizedName(), false});
}

bool KesProgramExtensionsInstaller::extensionsInstallShouldInstallExtensionFromSource(
    const KesExtensionDescriptorPtr &descriptor, const QString &source)
{
    (void)source;
    // Any web page or local program can open an install link: the user decides, knowing what it is.
    return descriptor && m_alerts &&
           m_alerts->confirm(
               QStringLiteral("Install Extension?"),
               platform::format(
                   QStringLiteral("A web page or another program asks Kestrix to install \"%@\". "
                                  "Install it only if you trust where it came from."),
                   descriptor->localizedName()),
               QStringLiteral("Install"), QStringLiteral("Don't Install"));
}

bool KesProgramExtensionsInstaller::extensionsInstallShouldReplaceExtension(
    const KesExtensionDescriptorPtr &descriptor, const QString &installedOrigin)
{
    return descriptor && m_alerts &&
           m_alerts->confirm(
               QStringLiteral("Replace Extension?"),
               platform::format(QStringLiteral("\"%@\" is already installed (%@). The new package would take "
                                               "over its actions, options and secrets."),
                                descriptor->localizedName(), installedOrigin),
               QStringLiteral("Replace"), QStringLiteral("Don't Replace"));
}
