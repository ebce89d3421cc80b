#pragma once

// An older version's extension package as the one-time conversion reads it: its signature, its files
// and its static configuration, answered from the package loaded in memory.

#include "Kes/extensions/KesPackage.h"
#include "Kes/shell/core/KesLegacyPackage.h"

class KesLegacyPackageReader : public KesLegacyPackage {
public:
    explicit KesLegacyPackageReader(KesPackagePtr package);

    SignatureState signatureStateForPackageName(const QString &packageName) const override;
    QStringList sortedPackageFilePaths() const override;
    std::optional<QVariantMap> loadStaticConfigFromCandidates(const QStringList &candidatePaths,
                                                              QString *errorMessage) const override;
    QString standardizedConfigKey(const QString &key) const override;

private:
    KesPackagePtr m_package;
};
