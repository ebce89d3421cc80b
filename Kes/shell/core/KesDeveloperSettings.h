#pragma once

// The program's four developer switches (all off by default) and the one-time conversion of the switches
// older versions kept into developer mode.

#include "XVKit/XVInitialDefaults.h"

#include <QStringList>

inline const QString KesDeveloperModeKey = QStringLiteral("DeveloperMode");
inline const QString KesEnableExtensionDebugKey = QStringLiteral("EnableExtensionDebug");
inline const QString KesDebugLogHttpBodiesKey = QStringLiteral("DebugLogHttpBodies");
inline const QString KesEnableJSInspectionKey = QStringLiteral("EnableJSInspection");

class KesDeveloperSettings : public XVInitialDefaults {
public:
    static const KesDeveloperSettings &sharedInstance();

    /// The four switches, each false.
    QVariantMap initialDefaults() const override;

    /// The extension installer accepts unsigned extensions where it would otherwise refuse them.
    static bool developerMode();
    /// Extensions' debug output goes to the log.
    static bool extensionDebugEnabled();
    /// The scripts' HTTP request object logs request and response bodies.
    static bool logsHttpBodies();
    /// Script contexts can be inspected by developer tools.
    static bool jsInspectionEnabled();

    /// "LoadUnsignedExtensions", "AllowUnsignedReservedPrefixes", "AllowReplaceSignedWithUnsigned".
    static QStringList legacyKeys();
    /// Removes every legacy key that has a value and, when one of them was on, turns developer mode on.
    /// Runs at each launch after the initial defaults are registered; with no legacy key left it does
    /// nothing.
    static void migrateLegacyKeys();
};
