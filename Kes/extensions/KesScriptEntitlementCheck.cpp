#include "Kes/extensions/KesScriptEntitlementCheck.h"

#include "Kes/runtime/KesJSHelper.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVDefaults.h"

#include <QVariantMap>

bool KesCheckEntitlementNeedsInScript(const QString &script, const QString &fileName,
                                      bool hasNetworkEntitlement, bool hasScriptEntitlement,
                                      KesErrorPtr *error)
{
    if ((hasNetworkEntitlement && hasScriptEntitlement) ||
        XVDefaults::defaults().boolForKey(QStringLiteral("DisableEntitlementSniff")))
        return true;
    const std::optional<QVariantList> findings = KesJSHelper::callArrayFunction(
        QStringLiteral("sniffEntitlements"), QStringLiteral("@harrowind/tamber"), {script, fileName});
    if (!findings) {
        const QString reason = KesJSHelper::lastError();
        KesSetErrorOut(error,
                       KesMakeError(nullptr, QStringLiteral("Could not check the script's entitlements: %@"),
                                    reason.isEmpty() ? QStringLiteral("unknown error") : reason));
        return false;
    }
    for (const QVariant &finding : *findings) {
        const QVariantMap map = finding.toMap();
        const QString entitlement = map.value(QStringLiteral("entitlement")).toString();
        const bool lacking = (entitlement == u"network" && !hasNetworkEntitlement) ||
                             (entitlement == u"script" && !hasScriptEntitlement);
        if (lacking) {
            KesSetErrorOut(error,
                           KesMakeError(nullptr, QStringLiteral("Using %@ requires the '%@' entitlement."),
                                        map.value(QStringLiteral("trigger")).toString(), entitlement));
            return false;
        }
    }
    return true;
}
