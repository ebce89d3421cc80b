#include "Kes/extensions/KesExtensionConfirmations.h"

#include "XVKit/XVDefaults.h"

const QString KesExtensionConfirmations::kDefaultsKey = QStringLiteral("ConfirmedExtensionPackages");

bool KesExtensionConfirmations::hasRecord()
{
    return XVDefaults::defaults().dictionaryForKey(kDefaultsKey).has_value();
}

bool KesExtensionConfirmations::isConfirmed(const QString &identifier, const QString &digest)
{
    const QVariant confirmed =
        XVDefaults::defaults().dictionaryForKey(kDefaultsKey).value_or(QVariantMap()).value(identifier);
    // A package without a digest cannot be told from a changed one: it is never taken as confirmed.
    return !digest.isEmpty() && confirmed.typeId() == QMetaType::QString && confirmed.toString() == digest;
}

void KesExtensionConfirmations::setConfirmed(const QString &identifier, const QString &digest)
{
    QVariantMap record = XVDefaults::defaults().dictionaryForKey(kDefaultsKey).value_or(QVariantMap());
    record.insert(identifier, digest);
    XVDefaults::defaults().setObject(record, kDefaultsKey);
}

bool KesExtensionConfirmations::needsConfirmation(const KesExtension &extension)
{
    return !extension.hasValidSignature() || extension.hasNetworkEntitlement() ||
           extension.hasDynamicEntitlement() || extension.hasScriptEntitlement();
}
