/*
 * Answers questions about one loaded package by passing each to the code that owns the answer: the
 * verifier for signatures, the package for files, the shared loader for configuration and
 * KesTransform for keys. No answer is kept, so each call works on m_package again. The package
 * given to the constructor must not be null, because the methods dereference it directly.
 */
#include "Kes/extensions/KesLegacyPackageReader.h"

#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Kes/extensions/KesTransform.h"

KesLegacyPackageReader::KesLegacyPackageReader(KesPackagePtr package) : m_package(std::move(package)) {}

KesLegacyPackage::SignatureState
KesLegacyPackageReader::signatureStateForPackageName(const QString &packageName) const
{
    const KesPackageSignatureResultPtr result =
        KesPackageVerifier::signatureResultForPackage(*m_package, packageName);
    // A missing result counts as Unsigned, and so does a state with no case of its own, so that an
    // explicit Verified is needed to reach Valid.
    switch (result ? result->state() : KesPackageSignatureState::Unsigned) {
    case KesPackageSignatureState::Verified:
        return SignatureState::Valid;
    case KesPackageSignatureState::Invalid:
        return SignatureState::Invalid;
    default:
        return SignatureState::Unsigned;
    }
}

QStringList KesLegacyPackageReader::sortedPackageFilePaths() const
{
    QStringList paths;
    for (const KesPackageFilePtr &file : m_package->sortedPackageFiles())
        paths.append(file->path());
    return paths;
}

std::optional<QVariantMap>
KesLegacyPackageReader::loadStaticConfigFromCandidates(const QStringList &candidatePaths,
                                                       QString *errorMessage) const
{
    const std::shared_ptr<KesExtensionStaticConfigLoader> loader = KesExtensionStaticConfigLoader::shared();
    if (!loader) {
        if (errorMessage)
            *errorMessage = QStringLiteral("No configuration loader");
        return std::nullopt;
    }
    // Paths that the package lacks are dropped and the caller's order is kept, so the loader may
    // receive a shorter or even an empty list.
    QList<KesPackageFilePtr> candidates;
    for (const QString &path : candidatePaths) {
        if (KesPackageFilePtr file = m_package->packageFileWithPath(path))
            candidates.append(std::move(file));
    }
    return loader->loadStaticConfigFromCandidates(candidates, errorMessage);
}

QString KesLegacyPackageReader::standardizedConfigKey(const QString &key) const
{
    return KesTransform::std(key);
}
