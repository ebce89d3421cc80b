/*
 * Takes over the loaded package and stores its name in NFC, keeping null.
 */
#include "Kes/extensions/KesPackageLoadResult.h"

KesPackageLoadResult::KesPackageLoadResult(KesPackagePtr package, const QString &packageName)
    : m_package(std::move(package)),
      m_packageName(packageName.isNull() ? QString() : packageName.normalized(QString::NormalizationForm_C))
{}
