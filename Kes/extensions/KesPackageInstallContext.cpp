/*
 * Fills in the immutable record of how a package arrived, directly or through a factory that
 * returns it shared and const.
 */
#include "Kes/extensions/KesPackageInstallContext.h"

// A null package name stays null, so "none" remains distinct from an empty name; the file name is
// kept exactly as given, without normalization.
KesPackageInstallContext::KesPackageInstallContext(qint32 installMethod, const QString &fileName,
                                                   const QString &packageName)
    : m_installMethod(installMethod), m_fileName(fileName),
      m_packageName(packageName.isNull() ? QString() : packageName.normalized(QString::NormalizationForm_C))
{}

KesPackageInstallContextPtr KesPackageInstallContext::contextWithInstallMethod(qint32 installMethod,
                                                                               const QString &fileName,
                                                                               const QString &packageName)
{
    return std::make_shared<const KesPackageInstallContext>(installMethod, fileName, packageName);
}
