#pragma once

// The table-driven loader through which every reader takes its values out of a configuration dictionary
// (standardized keys). A reader declares a manifest of rows (value class, property, key in its display
// spelling, flags); the loader standardizes each key, takes the value of the first source that has it,
// checks and converts it (localized strings, package files, string arrays, numbers, script RegExps),
// stores it on the target and reports every problem of one load in one error ("; "-joined).
//
//   static const KesConfigManifest kManifest = {
//       {KesConfigValueClass::String, "localizedName", "Name", KesConfigLoaderRequired |
//       KesConfigLoaderLocalizable}, {KesConfigValueClass::Number, "inset", "Inset"},
//   };
//   KesConfigDictionaryTarget target;
//   if (!KesExtensionConfigLoader::loadFromDict(config, {}, &target, packageReader, &error, kManifest)) ...

#include "Kes/extensions/model/KesPackageReading.h"
#include "Platform/foundation/KesError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class KesConfigTarget;

enum KesConfigLoaderFlags : quint32 {
    KesConfigLoaderRequired = 0x1,
    KesConfigLoaderLocalizable = 0x2,
    KesConfigLoaderAllowEmptyString = 0x4,
    KesConfigLoaderAllowEmptyArray = 0x8,
    KesConfigLoaderStringArray = 0x10,
    KesConfigLoaderPackageFile = 0x20,
    KesConfigLoaderScriptRegExp = 0x40,
    KesConfigLoaderStandardizeElements = 0x80,
    KesConfigLoaderInvertBool = 0x100,
    KesConfigLoaderEnglishOnly = 0x200,
};

/// The class a row's value must have. String, Array, Set, Number and Object (any value) have loading
/// steps of their own; Dictionary and Boolean are checked by kind only.
enum class KesConfigValueClass { String, Array, Set, Number, Object, Dictionary, Boolean };

struct KesConfigManifestRow {
    KesConfigValueClass valueClass;
    QString property;
    /// In display spelling ("Show As"); standardized before use.
    QString configKey;
    quint32 flags = 0;
};

using KesConfigManifest = QList<KesConfigManifestRow>;

class KesExtensionConfigLoader {
public:
    KesExtensionConfigLoader() = delete;

    /// Loads the manifest from the dictionary, with the fallback for keys the dictionary lacks. Fails
    /// without loading anything when `dict` is not a dictionary.
    static bool loadFromDict(const QVariant &dict, const QVariant &fallback, KesConfigTarget *target,
                             const KesPackageReadingPtr &packageReader, KesErrorPtr *error,
                             const KesConfigManifest &manifest);
    /// The same over sources in order: the first source that has a key decides its row.
    static bool loadFrom(const QVariantList &sources, KesConfigTarget *target,
                         const KesPackageReadingPtr &packageReader, KesErrorPtr *error,
                         const KesConfigManifest &manifest);

    static QVariant loadStringFromObject(const QVariant &value, quint32 flags, const QString &plistKey,
                                         const KesPackageReadingPtr &packageReader,
                                         QStringList *errorMessages);
    static QVariant loadStringFromObject(const QVariant &value, quint32 flags, const QString &plistKey,
                                         QStringList *errorMessages);
    static QVariant loadArrayFromObject(const QVariant &value, quint32 flags, const QString &plistKey,
                                        const KesPackageReadingPtr &packageReader,
                                        QStringList *errorMessages);
    /// On the queue of a script value's context when the value is one (a platform::JSValue, or a KesJSRef,
    /// whose copy comes back held the same way).
    static QVariant loadObjectFromObject(const QVariant &value, quint32 flags, const QString &plistKey,
                                         QStringList *errorMessages);
    static QVariant loadNumberFromObject(const QVariant &value, quint32 flags, const QString &plistKey,
                                         QStringList *errorMessages);

    /// Whether a value is a number (booleans are numbers in configurations).
    static bool isNumber(const QVariant &value);

    /// The standardized keys of the user's preferred languages ("zh-Hant-TW" gives zh-Hant-TW, zh-Hant,
    /// zh), computed once per process.
    static QStringList preferredLanguageKeys();
    /// Replaces the preferred languages (tests); an empty list goes back to the system's.
    static void setPreferredLanguagesForTesting(const QStringList &languages);
};
