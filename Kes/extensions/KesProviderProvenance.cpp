#include "Kes/extensions/KesProviderProvenance.h"

#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/shell/core/KesdPackage.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVStringUtils.h"

KesProviderProvenance
KesProviderProvenance::provenanceForProvider(const std::shared_ptr<const KesActionProvider> &provider,
                                             const QString &providerIdentifier)
{
    KesProviderProvenance provenance;
    if (KesActionProviderIdentifiers::isBuiltInIdentifier(providerIdentifier)) {
        provenance.originKind = KesProviderOriginKind::BuiltIn;
        provenance.verificationKind = KesProviderVerificationKind::Verified;
        return provenance;
    }
    const auto extension = std::dynamic_pointer_cast<const KesExtension>(provider);
    const std::shared_ptr<KesdPackage> row = extension ? extension->packageEntity() : nullptr;
    if (!row)
        return provenance;

    provenance.hasInstallationRecord = true;
    provenance.packageName = row->packageName();
    provenance.installationDate = XVULIDDate(row->recordIdentifier()).value_or(QDateTime());
    provenance.installationMethod = static_cast<KesInstallMethod>(row->installMethod());
    provenance.fileName = row->fileName();
    if (provenance.installationMethod == KesInstallMethod::Snippet)
        provenance.sourceKind = KesProviderSourceKind::SnippetText;
    else if (provenance.installationMethod == KesInstallMethod::File || !provenance.fileName.isEmpty() ||
             !provenance.packageName.isEmpty())
        provenance.sourceKind = KesProviderSourceKind::FileOrPackage;

    if (row->sigId() <= 0) {
        provenance.verificationKind = KesProviderVerificationKind::Unsigned;
        provenance.originKind = KesProviderOriginKind::UserGenerated;
    } else {
        provenance.verificationKind = KesProviderVerificationKind::Verified;
        const QVariantMap metadata = row->sigData().value_or(QVariantMap());
        const QString shortcode = stringValueFromSignatureData(metadata, QStringLiteral("shortcode"));
        if (!shortcode.isEmpty()) {
            provenance.originKind = KesProviderOriginKind::Directory;
            provenance.originURL = publicURLForDirectoryShortcode(shortcode);
            provenance.version = stringValueFromSignatureData(metadata, QStringLiteral("version"));
        } else {
            provenance.originKind = KesProviderOriginKind::DeveloperSigned;
        }
    }
    provenance.originReference = !row->fileName().isNull() ? provenance.fileName : provenance.packageName;
    return provenance;
}

QUrl KesProviderProvenance::publicURLForDirectoryShortcode(const QString &shortcode)
{
    if (shortcode.isEmpty())
        return QUrl();
    // Everything but the unreserved characters is encoded, so a shortcode can never add path segments.
    const QByteArray encoded = QUrl::toPercentEncoding(shortcode);
    if (encoded.isEmpty())
        return QUrl();
    return QUrl(HVSupportUtils::makerWebHost() + QStringLiteral("/extensions/x/") +
                    QString::fromLatin1(encoded),
                QUrl::StrictMode);
}

QString KesProviderProvenance::stringValueFromSignatureData(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
