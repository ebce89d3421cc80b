#pragma once

// What the migration from older versions needs to know of one of their extension packages. The
// extensions subsystem's package reader implements it, with its signature verifier and its configuration
// loader behind it.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class KesLegacyPackage {
public:
    enum class SignatureState {
        Unsigned = 0, ///< no signature file
        Valid = 1,
        Invalid = 2,
    };

    virtual ~KesLegacyPackage();

    /// The signature verifier's result for the package under the name.
    virtual SignatureState signatureStateForPackageName(const QString &packageName) const = 0;
    /// The paths of the package's files, relative to the package, in the package's sorted order.
    virtual QStringList sortedPackageFilePaths() const = 0;
    /// The extension's static configuration merged from the candidate files (paths from
    /// sortedPackageFilePaths()); none, with a message, when it cannot be loaded.
    virtual std::optional<QVariantMap> loadStaticConfigFromCandidates(const QStringList &candidatePaths,
                                                                      QString *errorMessage) const = 0;
    /// The standardized form of a configuration key, as the configuration reader keys its dictionaries.
    virtual QString standardizedConfigKey(const QString &key) const = 0;
};
