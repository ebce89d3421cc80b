#pragma once

// Where an action provider came from and how far it can be trusted: built in, from the extensions
// directory (signed, with a public page), signed by a developer, or unsigned; how and when it was
// installed and from which file. A plain value made fresh on each request from the stored package row;
// nothing is stored. Main thread (the row belongs to the store's context there).

#include "Kes/extensions/KesPackageInstallContext.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class KesActionProvider;

enum class KesProviderOriginKind : quint32 {
    Unknown = 0,
    BuiltIn = 1,
    /// Signed, and its signature's metadata carries a directory shortcode.
    Directory = 2,
    /// The stored package is unsigned.
    UserGenerated = 3,
    /// Signed without a shortcode.
    DeveloperSigned = 4,
};

enum class KesProviderVerificationKind : quint32 { Unknown = 0, Verified = 1, Unsigned = 2 };

enum class KesProviderSourceKind : quint32 { Unknown = 0, SnippetText = 1, FileOrPackage = 2 };

class KesProviderProvenance {
public:
    static KesProviderProvenance
    provenanceForProvider(const std::shared_ptr<const KesActionProvider> &provider,
                          const QString &providerIdentifier);
    /// The directory page of a shortcode on the maker's web host; invalid for an empty shortcode.
    static QUrl publicURLForDirectoryShortcode(const QString &shortcode);
    /// The value under the key when it is a string; null otherwise.
    static QString stringValueFromSignatureData(const QVariantMap &data, const QString &key);

    /// The time in the package row's record identifier; invalid when it is not a ULID.
    QDateTime installationDate;
    /// The signature's "version", for directory extensions only.
    QString version;
    KesProviderOriginKind originKind = KesProviderOriginKind::Unknown;
    KesProviderSourceKind sourceKind = KesProviderSourceKind::Unknown;
    KesInstallMethod installationMethod = KesInstallMethod::Unknown;
    /// The provider is an extension with a stored package row.
    bool hasInstallationRecord = false;
    QString fileName;
    /// The file name when one is recorded (an empty one too), else the package name.
    QString originReference;
    QString packageName;
    /// The public page of a directory extension.
    QUrl originURL;
    KesProviderVerificationKind verificationKind = KesProviderVerificationKind::Unknown;
};
