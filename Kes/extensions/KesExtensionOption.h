#pragma once

// One option an extension declares under "Options" (an API key, a choice, a checkbox): an immutable
// description read through the configuration loader and checked with a message for every mistake. Values
// live elsewhere: rows of the options store, secrets in the keychain.

#include "Kes/extensions/model/KesPackageReading.h"
#include "Platform/foundation/KesError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

enum class KesExtensionOptionType : quint32 {
    Unknown = 0,
    Multiple = 1,
    String = 2,
    Boolean = 3,
    Password = 4,
    Secret = 5,
    Heading = 6,
};

class KesExtensionOption;
using KesExtensionOptionPtr = std::shared_ptr<const KesExtensionOption>;

class KesExtensionOption {
public:
    /// "multiple", "string", "boolean", "password", "secret", "heading" (exact spelling) to their types.
    static const QMap<QString, KesExtensionOptionType> &optionTypes();

    /// The checked options of an "Options" value in declaration order; an absent value gives none. Each
    /// option's keys are standardized first; `package` is the extension's package (icons, package files).
    static std::optional<QList<KesExtensionOptionPtr>>
    optionsWithConfig(const QVariant &options, const KesPackageReadingPtr &package, KesErrorPtr *error);
    /// One checked option from a dictionary with standardized keys, or null and an error.
    static KesExtensionOptionPtr optionWithDictionary(const QVariantMap &dictionary,
                                                      const KesPackageReadingPtr &package,
                                                      KesErrorPtr *error);
    /// An option made by the program (the sign-in secret "authsecret"), labelled "<internal: id>".
    static KesExtensionOptionPtr internalOption(const QString &identifier, KesExtensionOptionType type,
                                                bool usesLocalKeychain);

    bool inset() const { return m_inset; }
    bool multiline() const { return m_multiline; }
    bool customizable() const { return m_customizable; }
    bool noneable() const { return m_noneable; }
    bool usesLocalKeychain() const { return m_usesLocalKeychain; }
    bool isInternalOption() const { return m_internalOption; }
    const QString &identifier() const { return m_identifier; }
    const QString &rawType() const { return m_rawType; }
    KesExtensionOptionType type() const { return m_type; }
    const QString &localizedLabel() const { return m_localizedLabel; }
    const QString &localizedDescription() const { return m_localizedDescription; }
    const QStringList &values() const { return m_values; }
    /// Empty when the option declares none.
    const QStringList &localizedValueLabels() const { return m_localizedValueLabels; }
    /// Invalid when none is declared.
    const QVariant &defaultValue() const { return m_defaultValue; }
    /// The "Icon" value as written (a specifier string, null or false for none); invalid when absent.
    const QVariant &icon() const { return m_icon; }
    const QString &migrateFromIdentifier() const { return m_migrateFromIdentifier; }
    const QString &rawKeychain() const { return m_rawKeychain; }

    bool isUsernameOrPassword() const;
    /// Never part of an action's runtime option values ("heading" and "password").
    bool exclude() const;
    bool shownInPreferences() const { return !m_internalOption; }
    bool userConfigurable() const;
    /// The settings row type: 0 text field, 1 checkbox, 2 pop-up choice, 3 secret text field, 4 heading.
    int convertedType() const;

private:
    KesExtensionOption() = default;

    bool m_inset = false;
    bool m_multiline = false;
    bool m_customizable = false;
    bool m_noneable = false;
    bool m_usesLocalKeychain = false;
    bool m_internalOption = false;
    QString m_identifier;
    QString m_rawType;
    KesExtensionOptionType m_type = KesExtensionOptionType::Unknown;
    QString m_localizedLabel;
    QString m_localizedDescription;
    QStringList m_values;
    QStringList m_localizedValueLabels;
    QVariant m_defaultValue;
    QVariant m_icon;
    QString m_migrateFromIdentifier;
    QString m_rawKeychain;
};

/// The option's effective default: the declared one; else "" for a "multiple" option that allows none,
/// its first value, or ""; true for "boolean"; "" for every other type.
QVariant KesDefaultValueForOption(const KesExtensionOption &option);
