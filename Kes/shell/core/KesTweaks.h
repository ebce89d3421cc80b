#pragma once

// The fixed table of advanced settings ("tweaks"): defaults keys that change details of behaviour. The
// table is built and checked once, answers lookups by key, and registers every default with the program's
// defaults store as the first step of main, before anything reads a setting. The subsystems read the
// settings themselves, by key, from the defaults store; the table is where their defaults come from.

#include "Kes/shell/core/KesTweakSpec.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

using KesTweakSpecPtr = std::shared_ptr<const KesTweakSpec>;
using KesTweakList = QList<KesTweakSpecPtr>;

class KesTweaks {
public:
    KesTweaks() = delete;

    /// Every setting in table order. Built on the first call (once, also from several threads), which also
    /// validates the table and stops the program with "Invalid Tweak list: <messages>" when it is broken.
    static const KesTweakList &allTweaks();
    static const QHash<QString, KesTweakSpecPtr> &tweaksByKey();
    /// The setting, or null for an unknown key.
    static KesTweakSpecPtr tweakWithKey(const QString &key);
    /// The listed settings, in table order.
    static KesTweakList listedTweaks();

    /// key -> default for every setting that has a default.
    static QVariantMap defaultsDictionary();
    /// Registers defaultsDictionary() with the program's defaults store.
    static void registerDefaults();
    /// The default of the setting; invalid for an unknown key or a setting without a default.
    static QVariant defaultValueForKey(const QString &key);

    /// The table's consistency messages; empty for a consistent table.
    static QStringList validationErrors();
    /// The messages for any table, each beginning with the key: "duplicate key", "empty summary", "min is
    /// greater than max", "no choices", "default <value> isn't one of its choices", "default isn't a
    /// string", "default <value> is outside <min>–<max>".
    static QStringList validationErrors(const KesTweakList &tweaks);
    /// key -> setting; of two settings with one key, the later wins.
    static QHash<QString, KesTweakSpecPtr> dictionaryByKey(const KesTweakList &tweaks);
};

/// The default of "PopupSubmenuIndicatorStyle": "triangle".
QString KesTweakDefaultSubmenuIndicatorStyle();
/// The default of "ExtensionUpdateInterval" in seconds: 21600.
double KesTweakDefaultExtensionUpdateInterval();
/// The default of "KesCleanupHorizonSeconds" in seconds: 2592000 (30 days).
double KesTweakDefaultCleanupHorizon();
