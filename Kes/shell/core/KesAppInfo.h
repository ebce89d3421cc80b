#pragma once

// The program's identity: the constants that make the library's identity, folder and support services
// Kestrix's own. The information property list names this class under "HVAppInfoProviderClass".

#include "XVKit/HVAppInfoProvider.h"

#include <memory>

class KesAppInfo : public HVAppInfoProvider {
public:
    /// The name the information property list uses for this class.
    static QString className();
    static std::shared_ptr<const KesAppInfo> sharedInstance();
    /// Registers the shared instance under className(); done at start-up before HVAppInfo is first used.
    static void registerProviderClass();

    /// "com.harrowind.kestrix", a constant: not read from the bundle.
    QString bundleIdentifier() const override;
    QString displayName() const override;
    QString slugName() const override;
    QString twoLetterCode() const override;
    /// "AppBuildDate" of the resource "Meta.plist", read at every call; none when the resource or the key
    /// is missing or the value is not a date.
    std::optional<QDateTime> buildDate() const override;
    QString appSupportDirName() const override;
    QSet<QString> urlSchemes() const override;
};
