#pragma once

// The program's configuration: the bundle resources "Config", "Config-UI", "Config-Policy" and
// "Config-Cursors" merged in that order (a later file's top-level entry replacing an earlier one), with
// the override installed for the running version laid over them. Overrides come from configuration files
// ("kestrixconfig") and are kept per version key in "_ConfigData" in the program's data folder, so an
// override installed for one build does not apply to another.
//
// An override is a dictionary with "Date" (its time stamp, required to install), "Base" (top-level entries
// that replace or add sections whole), "Add" (per section: an array to append, or a dictionary to lay over
// the section one level deep; never creates a section) and "Remove" (per section: an array of values to
// remove from an array, or of keys to remove from a dictionary), applied in the order Base, Add, Remove.
//
// Used on the main thread: first use at start-up, installs from file opening, and the change blocks, which
// run synchronously on the thread that installs.

#include "Platform/notification/NotificationCenter.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

/// Posted with KesConfig::notificationSender() after an override was installed.
inline const QString KesConfigDidChangeNotification = QStringLiteral("KesConfigDidChangeNotification");

class KesConfig {
public:
    KesConfig() = delete;

    /// "kestrixconfig".
    static QString configFileExtension();
    /// The merged bundle resources, in merge order.
    static QStringList resourceNames();
    /// The sender of KesConfigDidChangeNotification.
    static const void *notificationSender();

    /// The first-use work, done once: fixes the version key, reads the backing file and loads the
    /// configuration with the override stored for the running version.
    static void initialize();

    /// Runs the block now and again, on the posting thread, after every configuration change. Shared
    /// objects built from the configuration use it as their creation path. The token removes the
    /// observation from the default notification center.
    static platform::NotificationCenter::Token loadWithBlock(std::function<void()> block);

    /// Installs the override that a configuration file (read as a property list) holds under the running
    /// version key, reloads the configuration and posts KesConfigDidChangeNotification. On failure returns
    /// false, leaves the stored override and the loaded configuration as they were, and puts a message for
    /// the user in *errorMessage (when given): "Bad plist", "No configuration dictionary found for version
    /// key <key>", "The supplied configuration timetamp is missing or outdated", a section of the wrong
    /// kind, a refused change, or a failed save.
    /// A file that would remove or change a Policy rule, take items from a list a rule uses, or change a
    /// service address is refused too (KesConfigChanges::refusals).
    static bool installConfigDictionary(const QVariant &object, QString *errorMessage = nullptr);
    /// The configuration that installing the file's object would give, checked as the install checks it,
    /// without storing or loading anything; none with the install's message when it would be refused.
    static std::optional<QVariantMap> proposedConfiguration(const QVariant &object,
                                                            QString *errorMessage = nullptr);

    /// The override to store in place of the stored one (none, or any value), or none when the new one's
    /// "Date" is missing, not a date, or earlier than the stored override's "Date" (the distant past when
    /// that is missing). An equal date is accepted, so the same file can be installed again.
    static std::optional<QVariantMap> dictionaryUpdatingConfig(const QVariant &stored,
                                                               const QVariant &newOverride);

    /// The "Date" of the override stored for the running version in ISO 8601 form in UTC
    /// ("2024-03-01T12:00:00Z"), or "*" when there is none.
    static QString configIdentifier();

    /// Merges the resources, applies the override (none, or a value that is not a dictionary, changes
    /// nothing) and stores the result as the process-wide configuration.
    static void loadConfigWithOverrides(const QVariant &overrides);
    /// Applies an override to a merged configuration, in place.
    static void applyOverride(QVariantMap &config, const QVariant &override);
    /// Messages for the sections whose kind the program relies on ("Constants" is a dictionary,
    /// "AllArchiveApps" an array, ...) and that the configuration holds with another kind; empty when all are
    /// right.
    static QStringList sectionKindErrors(const QVariantMap &config);

    /// The decimal text of the adjusted version number, fixed at first use.
    static QString versionKey();
    /// <data folder>/Kestrix/_ConfigData.
    static QUrl backingFileURL();
    /// The backing file's dictionary; none when it is missing or unreadable.
    static std::optional<QVariantMap> backingFileContents();

    /// Starts over as at first use (version key, backing file, load) and posts
    /// KesConfigDidChangeNotification, so that every change block sees the configuration of the test.
    static void resetForTesting();
};
