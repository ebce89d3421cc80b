#pragma once

// The program's static configuration loader: the configuration module "@harrowind/tamber" through
// KesJSHelper. Config files are decoded losslessly or not at all (UTF-8 with or without a byte-order
// mark, UTF-16 or UTF-32 with one): a binary property list or any other bytes that are not text give
// "Could not load <path>" instead of a guess.

#include "Kes/extensions/KesExtensionStaticConfigLoader.h"

#include <QByteArray>

class KesTamberStaticConfigLoader : public KesExtensionStaticConfigLoader {
public:
    static inline const QString kModule = QStringLiteral("@harrowind/tamber");

    std::optional<QVariantMap> loadStaticConfigFromCandidates(const QList<KesPackageFilePtr> &candidates,
                                                              QString *errorMessage) override;
    std::optional<QVariantMap> getConfigFromText(const QString &text, const QString &sourceSuffix,
                                                 QString *embedType, QString *fileName, bool *isExecutable,
                                                 QString *errorMessage) override;
    std::optional<QVariantMap> validatedStaticConfig(const QVariantMap &config,
                                                     QString *errorMessage) override;
    using KesExtensionStaticConfigLoader::getConfigFromText;

    /// The text of a configuration file's bytes; null when no lossless decoding exists.
    static QString decodeConfigText(const QByteArray &bytes);
};
