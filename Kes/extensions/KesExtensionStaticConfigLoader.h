#pragma once

// Reads an extension's static configuration through the configuration module "@harrowind/tamber"
// (which runs on the internal script queue): from a package's Config files, from a snippet text's
// header, and validates a configuration. Callers reach it through the installed instance: the program
// installs KesTamberStaticConfigLoader at start-up; tests may install a fake.

#include "Kes/extensions/model/KesPackageFile.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class KesExtensionStaticConfigLoader {
public:
    /// The embed type meaning that no language or interpreter was recognised.
    static inline const QString UnknownEmbedType = QStringLiteral("unknown");

    virtual ~KesExtensionStaticConfigLoader();

    /// The merged configuration of the package's files named "Config" (with one extension or none, at
    /// the top of the package), in the order given; none with a message when it cannot be read.
    virtual std::optional<QVariantMap>
    loadStaticConfigFromCandidates(const QList<KesPackageFilePtr> &candidates, QString *errorMessage) = 0;
    /// The configuration of the text, or none with the module's message in errorMessage. On success the
    /// out-parameters receive the embed type, the file name the text is to have inside its package and
    /// whether that file is executable.
    virtual std::optional<QVariantMap> getConfigFromText(const QString &text, const QString &sourceSuffix,
                                                         QString *embedType, QString *fileName,
                                                         bool *isExecutable, QString *errorMessage) = 0;
    /// The validated configuration (standardized keys), or none with why in errorMessage.
    virtual std::optional<QVariantMap> validatedStaticConfig(const QVariantMap &config,
                                                             QString *errorMessage) = 0;

    /// Whether the configuration is valid; when not, errorMessage receives why.
    bool validateStaticConfig(const QVariantMap &config, QString *errorMessage);
    /// The configuration of a snippet text with no suffix; none when the text has none.
    std::optional<QVariantMap> getConfigFromText(const QString &text);

    /// Whether a package path names a Config file: "Config" with one extension or none, top level only.
    static bool isConfigCandidatePath(const QString &path);

    /// The installed loader, or null before one is installed.
    static std::shared_ptr<KesExtensionStaticConfigLoader> shared();
    static void setShared(std::shared_ptr<KesExtensionStaticConfigLoader> loader);
};
