#pragma once

// Reads an extension's static configuration from its text through the configuration module's
// "configFromText" and "validateStaticConfig" (which run on the internal script queue). The snippet
// loader reaches it through the installed instance; tests install a fake.

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class KesExtensionStaticConfigLoader {
public:
    /// The embed type meaning that no language or interpreter was recognised.
    static inline const QString UnknownEmbedType = QStringLiteral("unknown");

    virtual ~KesExtensionStaticConfigLoader();

    /// The configuration of the text, or none with the module's message in errorMessage. On success the
    /// out-parameters receive the embed type, the file name the text is to have inside its package and
    /// whether that file is executable.
    virtual std::optional<QVariantMap> getConfigFromText(const QString &text, const QString &sourceSuffix,
                                                         QString *embedType, QString *fileName,
                                                         bool *isExecutable, QString *errorMessage) = 0;
    /// Whether the configuration is valid; when not, errorMessage receives why.
    virtual bool validateStaticConfig(const QVariantMap &config, QString *errorMessage) = 0;

    /// The installed loader, or null before one is installed.
    static std::shared_ptr<KesExtensionStaticConfigLoader> shared();
    static void setShared(std::shared_ptr<KesExtensionStaticConfigLoader> loader);
};
