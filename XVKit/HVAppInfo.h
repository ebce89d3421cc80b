#pragma once

// Who and what the running program is: names and codes (from the provider that the information property
// list names under "HVAppInfoProviderClass"), versions, release channel and edition, first runs, and a
// random identifier of this installation.
//
// The provider, the last-run version, the channel and the edition are read once, on first use, and fixed
// for the life of the process; the first use also stores this run's adjusted version number under
// "LastRunVersion", so that the next run can tell whether it is the first of its version. Callable from
// any thread.

#include "XVKit/HVAppInfoProvider.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

/// The settings keys this class keeps.
inline const QString HVLastRunVersionKey = QStringLiteral("LastRunVersion");
inline const QString HVAppInstallIdKey = QStringLiteral("AppInstallId");

class HVAppInfo {
public:
    HVAppInfo() = delete;

    /// "production", "beta" or "development" (from "HarrowindReleaseChannel" "Production", "Beta",
    /// "Development"); null for any other value.
    static QString releaseChannel();
    /// "standalone" (from "HarrowindReleaseEdition" "Standalone") or "appstore" (from "MAS"); null otherwise.
    static QString releaseEdition();
    /// "Standalone Edition", "App Store Edition" or "Unknown", followed by " — Beta" in the beta and
    /// development channels.
    static QString buildDescription();
    /// "sa" for the standalone edition, "as" for the store edition, else "uk".
    static QString editionTwoLetterCode();
    /// twoLetterCode() followed by editionTwoLetterCode(); null without a provider.
    static QString fourLetterCode();

    /// The provider's answers; null (or empty) when there is no provider.
    static QString bundleIdentifier();
    static QString displayName();
    static QString slugName();
    static QString twoLetterCode();
    static std::optional<QDateTime> buildDate();
    static QString appSupportDirName();
    static std::optional<QSet<QString>> urlSchemes();
    /// The registered provider the information property list names, or null.
    static std::shared_ptr<const HVAppInfoProvider> providerClass();

    /// "%@" of "CFBundleShortVersionString" (so a missing value reads "(null)").
    static QString versionString();
    /// "<short version> (<build number>)".
    static QString longVersionString();
    /// The leading integer of "CFBundleVersion"; 0 when it does not begin with one.
    static qint64 versionNumber();
    /// The build number less "HVVersionOffset", except in the development channel and when the build
    /// number is below the offset, where it is the build number itself.
    static qint64 adjustedVersionNumber();
    /// "LastRunVersion" as it was found at first use; 0 when absent.
    static qint64 lastRunVersion();
    static bool firstRun();
    static bool firstRunOfThisVersion();

    /// The random identifier of this installation (a lower-case UUID), made on first request when the
    /// settings hold none (or an empty one) and kept there.
    static QString appInstallId();

    /// Five indented lines: name, bundle identifier, versions, build description, slug and four-letter code.
    static QString debugDescription();

    /// Forgets the fixed values and the install identifier, so that the next call reads the main bundle and
    /// the defaults store again as at first use.
    static void resetForTesting();
};
