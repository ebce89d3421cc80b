#pragma once

// Where a module name leads, for one load: the requiring package's files first, then the built-in
// modules of js_bundles, each name tried with the extensions ".js", ".ts", ".json" and, for each, with
// ".lzfse". Names starting with "./" or "../" are taken relative to the requiring package module's folder
// and never looked for in js_bundles; a name that leaves the package or js_bundles (through ".." or a
// symbolic link) is not found.
//
// Usage guide
// -----------
//   KesJSModuleResolver resolver(host->packageReader(), loadingPath, loadingRoot, keyPrefix, version);
//   if (std::optional<KesJSModuleResolver::Found> found = resolver.find(QStringLiteral("./util"))) {
//       if (resolver.isSelf(*found)) ...            // a module may not require itself
//       ... found->cacheKey, found->modulePath ...
//   }

#include "Kes/extensions/model/KesPackageReading.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class KesJSModuleResolver {
public:
    struct Found {
        QString modulePath;
        /// The js_bundles folder for a built-in module, null for a package file.
        QString moduleRoot;
        QString cacheKey;
        /// The file's absolute path (built-in modules only).
        QString filePath;

        bool isBuiltIn() const { return !moduleRoot.isNull(); }
    };

    /// The loading module's path and root are null for a top-level load; package modules are cached
    /// under keyPrefix + path. Hosts older than the scoped-names build find "@kestrix/x" as "x".
    KesJSModuleResolver(KesPackageReadingPtr packageReader, QString loadingModulePath,
                        QString loadingModuleRoot, QString keyPrefix, qint64 requiredSoftwareVersion);

    /// The folder of the built-in modules: "js_bundles" in the main bundle's resources.
    static QString builtInModuleFolder();
    /// The extension of the last path component, without its dot; empty when it has none.
    static QString extensionOf(const QString &path);
    static QString withoutExtension(const QString &path);
    static QString lastComponent(const QString &path);

    /// The first candidate that exists (name already NFC), or nothing.
    std::optional<Found> find(const QString &name) const;
    /// Whether the found module is the one that asks for it.
    bool isSelf(const Found &found) const;

private:
    std::optional<Found> findBuiltIn(QString candidate) const;

    KesPackageReadingPtr m_packageReader;
    QString m_loadingModulePath;
    QString m_loadingModuleRoot;
    QString m_keyPrefix;
    qint64 m_requiredSoftwareVersion;
};
