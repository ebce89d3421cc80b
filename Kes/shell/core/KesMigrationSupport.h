#pragma once

// What older versions left behind, read for the one-time conversions at start-up: extensions kept as
// folders in "<data folder>/Kestrix/Extensions/" listed in "Extensions.plist", the action order
// ("CombinedItemOrder"), the per-action enable switches ("enable-action-<name>") and the option values
// ("extension#<extension>#<option>"); and the mapping between older and current identifiers. Populator
// names (the older versions' names of action sources) are plain for built-in actions and "ext-<extension
// identifier>" for installed extensions. Reads only: never writes or deletes the old data.

#include "Kes/shell/core/KesBuiltinActionNaming.h"
#include "Kes/shell/core/KesLegacyPackage.h"
#include "XVKit/XVInitialDefaults.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

inline const QString KesCombinedItemOrderKey = QStringLiteral("CombinedItemOrder");

class KesMigrationSupport : public XVInitialDefaults {
public:
    static const KesMigrationSupport &sharedInstance();

    /// {"CombinedItemOrder": the built-in actions' default order}; empty while no naming is set.
    QVariantMap initialDefaults() const override;

    /// The built-in action names and identifiers the mappings use; until one is set, built-in names have no
    /// current identifier.
    static void setBuiltinActionNaming(std::shared_ptr<const KesBuiltinActionNaming> naming);

    /// Replaces the legacy extensions folder (an empty URL clears the replacement).
    static void setLegacyExtensionsDirectoryOverrideForTesting(const QUrl &url);
    /// The replacement when set, else <data folder>/Kestrix/Extensions/ (not created).
    static QUrl legacyExtensionsDirectory();
    static QUrl legacyExtensionsConfigFileURL();
    /// The package's folder in the legacy folder; an empty URL (and a log line) for a name that is empty or
    /// holds "/" or "..", which would reach outside it.
    static QUrl urlForLegacyPackageName(const QString &name);
    /// "Extensions.plist" when its "Version" is the number 1; otherwise (missing, unreadable, another
    /// version)
    /// {"Version": 1, "Installed Extensions": []}.
    static QVariantMap legacyExtensionsConfig();
    /// The folders of the "Installed Extensions" in list order; entries without a usable "Package Name" are
    /// left out.
    static QList<QUrl> legacyExtensionsList();

    /// <resources>/MigrationExtensions/: the signed replacements of older extensions.
    static QUrl bundledMigrationExtensionsDirectory();
    /// The "Identifier" of a legacy package whose signature verifies and whose configuration loads; else
    /// null.
    static QString verifiedIdentifierForPackage(const KesLegacyPackage &package, const QString &packageName);
    /// <MigrationExtensions>/<verified identifier>.kestrixextz when that file exists; empty for a missing
    /// identifier or one that holds "/" or "..".
    static QUrl bundledReplacementURLForPackage(const KesLegacyPackage &package, const QString &packageName);

    /// The strings of "CombinedItemOrder" with "spelling" put in front when missing and every "openmail"
    /// removed.
    static QStringList legacyCombinedItemOrder();

    /// "com.harrowind.kestrix.builtin-".
    static QString legacyBuiltinPrefix();
    /// "ext-".
    static QString extPrefix();
    /// "ext-<id>" gives <id>; a built-in name gives its current identifier (null without a naming).
    static QString extensionIdentifierForPopulatorName(const QString &name);
    /// "ext-<id>" gives <id>; a built-in name gives "com.harrowind.kestrix.builtin-<name>".
    static QString legacyExtensionIdentifierForPopulatorName(const QString &name);
    /// A current or legacy built-in identifier gives its name; any other identifier "ext-<identifier>".
    static QString populatorNameForExtensionIdentifier(const QString &identifier);
    /// "enable-action-<name>".
    static QString enabledKeyForLegacyPopulatorName(const QString &name);
    /// The stored switch; true when none is stored.
    static bool enabledForLegacyPopulatorName(const QString &name);
    /// "extension#<extension identifier>#<option identifier>", a null part written as empty.
    static QString optionKeyForExtensionIdentifier(const QString &extensionIdentifier,
                                                   const QString &optionIdentifier);
};
