#include "Kes/extensions/KesBundledSnippetExtensionBacking.h"

#include "Kes/extensions/KesPackageLoadResult.h"
#include "Kes/shell/core/KesErrors.h"

#include "Platform/bundle/Bundle.h"

#include <QFile>
#include <QStringDecoder>

#include <mutex>

namespace {

std::mutex g_folderMutex;
QString g_folderForTesting;

} // namespace

QString KesBundledSnippetExtensionBacking::resourceFolder()
{
    {
        std::lock_guard lock(g_folderMutex);
        if (!g_folderForTesting.isNull())
            return g_folderForTesting;
    }
    return platform::Bundle::main()->resourcePath() + QStringLiteral("/BuiltInExtensions");
}

void KesBundledSnippetExtensionBacking::setResourceFolderForTesting(const QString &path)
{
    std::lock_guard lock(g_folderMutex);
    g_folderForTesting = path;
}

KesBundledSnippetExtensionBacking::KesBundledSnippetExtensionBacking(
    std::shared_ptr<const KesBundledSnippetPackage> package, QString name)
    : m_snippetPackage(std::move(package)), m_snippetPackageName(std::move(name))
{}

std::shared_ptr<KesBundledSnippetExtensionBacking>
KesBundledSnippetExtensionBacking::backingWithResource(const QString &resourceName, KesErrorPtr *error)
{
    // The name is one file of the folder, never a path into or out of it.
    const QString path = resourceFolder() + u'/' + resourceName;
    if (resourceName.isEmpty() || resourceName.contains(u'/') || resourceName == u".." ||
        !QFile::exists(path)) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("No bundled extension resource '%@'."),
                                           resourceName));
        return nullptr;
    }
    QFile file(path);
    QString text;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(data);
        if (decoder.hasError())
            text.clear();
    }
    if (text.isEmpty()) {
        KesSetErrorOut(error, KesMakeError(nullptr,
                                           QStringLiteral("Could not read bundled extension resource '%@'."),
                                           resourceName));
        return nullptr;
    }
    const KesPackageLoadResultPtr loaded = KesPackage::loadFromText(text, error);
    if (!loaded)
        return nullptr;
    return std::shared_ptr<KesBundledSnippetExtensionBacking>(new KesBundledSnippetExtensionBacking(
        std::make_shared<KesBundledSnippetPackage>(loaded->package()), loaded->packageName()));
}

QList<KesPackageFilePtr> KesBundledSnippetExtensionBacking::sortedExposedPackageFiles() const
{
    return m_snippetPackage->sortedPackageFiles();
}
