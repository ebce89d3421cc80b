/*
 * Turns a module name into the file to load, or into nothing when no candidate exists. Each
 * spelling of the name is looked up through the package reader and then, unless it is relative, on
 * disk among the built-in modules. The resulting record carries the cache key under which the
 * loader can keep the module, and the self-check works on that same record. Lookups change no
 * state of the resolver and remember no answers, so a repeated call asks the reader and the disk
 * again.
 */
#include "Kes/runtime/KesJSModuleResolver.h"

#include "Platform/bundle/Bundle.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace {

const QString kKestrixScope = QStringLiteral("@kestrix/");
// Hosts written for this build and later look "@kestrix/" names up with their scope.
constexpr qint64 kScopedBuiltInNamesSoftwareVersion = 3929;

/// A standardised package path that stays inside its root.
bool leavesRoot(const QString &path)
{
    // Expects the output of QDir::cleanPath, which moves any surplus ".." to the front:
    // "a/../../b" arrives as "../b" and is caught, while "a/../b" arrives as "b" and passes. Empty
    // and "." name the root itself, not a file in it.
    return path.isEmpty() || path == QLatin1String(".") || path == QLatin1String("..") ||
           path.startsWith(QLatin1String("../")) || path.startsWith(QLatin1Char('/'));
}

} // namespace

KesJSModuleResolver::KesJSModuleResolver(KesPackageReadingPtr packageReader, QString loadingModulePath,
                                         QString loadingModuleRoot, QString keyPrefix,
                                         qint64 requiredSoftwareVersion)
    : m_packageReader(std::move(packageReader)), m_loadingModulePath(std::move(loadingModulePath)),
      m_loadingModuleRoot(std::move(loadingModuleRoot)), m_keyPrefix(std::move(keyPrefix)),
      m_requiredSoftwareVersion(requiredSoftwareVersion)
{}

QString KesJSModuleResolver::builtInModuleFolder()
{
    return platform::Bundle::main()->resourcePath() + QStringLiteral("/js_bundles");
}

QString KesJSModuleResolver::extensionOf(const QString &path)
{
    // The last component is cut off first so that a dot in a folder name does not count:
    // "lib.v2/util" has no extension, and "util.js.lzfse" has "lzfse".
    const QString file = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot + 1);
}

QString KesJSModuleResolver::withoutExtension(const QString &path)
{
    const QString extension = extensionOf(path);
    // The extra 1 is the dot: "a/util.js" has 9 characters, minus 2 for "js" and 1 for the dot
    // leaves "a/util". A path ending in a bare dot counts as having no extension and comes back
    // unchanged.
    return extension.isEmpty() ? path : path.left(path.size() - extension.size() - 1);
}

QString KesJSModuleResolver::lastComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

std::optional<KesJSModuleResolver::Found> KesJSModuleResolver::find(const QString &name) const
{
    static const std::array<QString, 4> kExtensions = {QString(), QStringLiteral(".js"),
                                                       QStringLiteral(".ts"), QStringLiteral(".json")};
    static const std::array<QString, 2> kCompressions = {QString(), QStringLiteral(".lzfse")};
    const bool relativePossible = m_packageReader && !m_loadingModulePath.isNull();
    // For "util" the order is "util", "util.lzfse", "util.js", "util.js.lzfse" and so on. Both
    // places are tried for one spelling before the next one, so a built-in file that matches an
    // earlier spelling wins over a package file that matches a later one.
    for (const QString &extension : kExtensions) {
        for (const QString &compression : kCompressions) {
            const QString candidate = name + extension + compression;
            if (candidate.startsWith(QLatin1String("./")) || candidate.startsWith(QLatin1String("../"))) {
                if (!relativePossible)
                    continue;
                const qsizetype slash = m_loadingModulePath.lastIndexOf(QLatin1Char('/'));
                // The slash is kept: "lib/a/main.js" gives "lib/a/", so "../util" becomes
                // "lib/util". A loading module without a slash sits at the package root and gives
                // an empty folder.
                const QString folder = slash < 0 ? QString() : m_loadingModulePath.left(slash + 1);
                const QString path = QDir::cleanPath(folder + candidate);
                if (!leavesRoot(path) && m_packageReader->containsFileWithPath(path))
                    return Found{path, QString(), m_keyPrefix + path, QString()};
                continue;
            }
            const QString path = QDir::cleanPath(candidate);
            if (m_packageReader && !leavesRoot(path) && m_packageReader->containsFileWithPath(path))
                return Found{path, QString(), m_keyPrefix + path, QString()};
            if (std::optional<Found> builtIn = findBuiltIn(candidate))
                return builtIn;
        }
    }
    return std::nullopt;
}

std::optional<KesJSModuleResolver::Found> KesJSModuleResolver::findBuiltIn(QString candidate) const
{
    // With a required version of 3928, "@kestrix/ui.js" is looked up as "ui.js"; from 3929 on the
    // scope stays part of the path. The package lookup in find() has already used the unshortened
    // name.
    if (m_requiredSoftwareVersion < kScopedBuiltInNamesSoftwareVersion && candidate.startsWith(kKestrixScope))
        candidate = candidate.mid(kKestrixScope.size());
    const QString path = QDir::cleanPath(candidate);
    if (leavesRoot(path))
        return std::nullopt;
    // The folder is made canonical too, because the prefix test below compares it with a canonical
    // file path; a link in the bundle's own path would otherwise make each lookup fail.
    const QString folder = QFileInfo(builtInModuleFolder()).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    // Symbolic links are followed before the containment test, so a link cannot lead outside the folder.
    const QString file = QFileInfo(folder + QLatin1Char('/') + path).canonicalFilePath();
    // The canonical path is empty for a missing file. The slash in the prefix keeps a sibling such
    // as "js_bundles_old" from matching, and a directory is refused so that find() goes on to
    // spellings with an extension.
    if (file.isEmpty() || !file.startsWith(folder + QLatin1Char('/')) || !QFileInfo(file).isFile())
        return std::nullopt;
    // The canonical path doubles as cache key, so different names that lead to one file share a
    // key.
    return Found{path, folder, file, file};
}

bool KesJSModuleResolver::isSelf(const Found &found) const
{
    // Built-in modules are compared by canonical file, since links can give one file several
    // module paths; package modules by cleaned path. A package module and a built-in one with
    // equal paths are not the same module.
    if (found.isBuiltIn() && !m_loadingModuleRoot.isNull()) {
        const QString loadingFile =
            QFileInfo(m_loadingModuleRoot + QLatin1Char('/') + m_loadingModulePath).canonicalFilePath();
        return !loadingFile.isEmpty() && loadingFile == found.filePath;
    }
    if (!found.isBuiltIn() && m_loadingModuleRoot.isNull() && !m_loadingModulePath.isNull())
        return QDir::cleanPath(m_loadingModulePath) == found.modulePath;
    return false;
}
