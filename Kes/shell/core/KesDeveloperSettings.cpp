#include "Kes/shell/core/KesDeveloperSettings.h"

#include "XVKit/XVDefaults.h"

const KesDeveloperSettings &KesDeveloperSettings::sharedInstance()
{
    static const auto *instance = new KesDeveloperSettings();
    return *instance;
}

QVariantMap KesDeveloperSettings::initialDefaults() const
{
    return {
        {KesDeveloperModeKey, false},
        {KesEnableExtensionDebugKey, false},
        {KesDebugLogHttpBodiesKey, false},
        {KesEnableJSInspectionKey, false},
    };
}

bool KesDeveloperSettings::developerMode()
{
    return XVDefaults::defaults().boolForKey(KesDeveloperModeKey);
}

bool KesDeveloperSettings::extensionDebugEnabled()
{
    return XVDefaults::defaults().boolForKey(KesEnableExtensionDebugKey);
}

bool KesDeveloperSettings::logsHttpBodies()
{
    return XVDefaults::defaults().boolForKey(KesDebugLogHttpBodiesKey);
}

bool KesDeveloperSettings::jsInspectionEnabled()
{
    return XVDefaults::defaults().boolForKey(KesEnableJSInspectionKey);
}

QStringList KesDeveloperSettings::legacyKeys()
{
    return {QStringLiteral("LoadUnsignedExtensions"), QStringLiteral("AllowUnsignedReservedPrefixes"),
            QStringLiteral("AllowReplaceSignedWithUnsigned")};
}

void KesDeveloperSettings::migrateLegacyKeys()
{
    platform::UserDefaults &defaults = XVDefaults::defaults();
    bool anyOn = false;
    for (const QString &key : legacyKeys()) {
        if (!defaults.objectForKey(key).isValid())
            continue;
        anyOn = defaults.boolForKey(key) || anyOn;
        defaults.removeObjectForKey(key);
    }
    if (anyOn)
        defaults.setBool(true, KesDeveloperModeKey);
}
