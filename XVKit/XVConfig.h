#pragma once

// The program's built-in configuration: property-list resources of the main bundle merged into one
// process-wide dictionary, and readers that combine one of its top-level entries with the setting of the
// same name in the defaults store (a setting extends a built-in list and overrides entries of a built-in
// table).
//
// The stored configuration is an immutable copy; a load swaps it whole, so readers on any thread see
// either the old or the new one. Readers build a new collection on every call; nothing is cached.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

/// Adjusts the freshly merged configuration in place before it is stored.
using XVConfigOverrideBlock = std::function<void(QVariantMap &config)>;

/// The top-level entries of the main bundle's resources "<name>.plist", in the order given, a later file's
/// entry replacing an earlier one whole (also when both are dictionaries). A resource that is missing,
/// unreadable or not a dictionary at its top level is skipped without a message.
QVariantMap XVMergeConfigResources(const QStringList &names);

/// Merges the resources, lets the block (when given) adjust the result, and stores it as the process-wide
/// configuration, replacing the previous one.
void XVLoadConfig(const QStringList &names, const XVConfigOverrideBlock &overrideBlock = {});

/// The stored configuration; when none has been stored yet, loads "Config" alone, without overrides.
QVariantMap XVCurrentConfig();

/// Forgets the stored configuration, so that the next reader loads "Config" again.
void XVClearConfigForTesting();

namespace XVConfigUtils {

/// The configuration's array under the name (when it is one), followed by the defaults store's array under
/// the same key (when it is one). Duplicates are kept.
QVariantList arrayWithConfigName(const QString &name);
/// The string elements of arrayWithConfigName(), equal ones merged. Other elements are left out: sets hold
/// hashable values, and the configuration's sets are lists of names.
QSet<QString> setFromArrayWithConfigName(const QString &name);
/// The configuration's dictionary under the name (when it is one), with the defaults store's dictionary
/// under the same key laid over it one level deep: the user's value wins for a key present in both.
QVariantMap dictionaryWithConfigName(const QString &name);

} // namespace XVConfigUtils
