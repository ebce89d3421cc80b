#include "Kes/extensions/KesBundledSnippetPackage.h"

KesBundledSnippetPackage::KesBundledSnippetPackage(KesPackagePtr underlying)
    : m_underlying(std::move(underlying))
{}

KesPackageFilePtr KesBundledSnippetPackage::packageFileWithPath(const QString &path) const
{
    return m_underlying ? m_underlying->packageFileWithPath(path) : nullptr;
}

bool KesBundledSnippetPackage::containsFileWithPath(const QString &path) const
{
    return m_underlying && m_underlying->containsFileWithPath(path);
}

std::optional<QByteArray> KesBundledSnippetPackage::contentsOfFileWithPath(const QString &path) const
{
    return m_underlying ? m_underlying->contentsOfFileWithPath(path) : std::nullopt;
}

QList<KesPackageFilePtr> KesBundledSnippetPackage::sortedPackageFiles() const
{
    return m_underlying ? m_underlying->sortedPackageFiles() : QList<KesPackageFilePtr>();
}
