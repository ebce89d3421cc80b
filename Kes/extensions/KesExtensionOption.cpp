#include "Kes/extensions/KesExtensionOption.h"

#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/shell/core/KesErrors.h"

#include <QMap>
#include <QSet>

namespace {

const KesConfigManifest &optionManifest()
{
    using C = KesConfigValueClass;
    static const auto *manifest = new KesConfigManifest{
        {C::String, QStringLiteral("identifier"), QStringLiteral("Identifier"), KesConfigLoaderRequired},
        {C::String, QStringLiteral("rawType"), QStringLiteral("Type"), KesConfigLoaderRequired},
        {C::String, QStringLiteral("localizedLabel"), QStringLiteral("Label"), KesConfigLoaderLocalizable},
        {C::String, QStringLiteral("localizedDescription"), QStringLiteral("Description"),
         KesConfigLoaderLocalizable},
        {C::Array, QStringLiteral("values"), QStringLiteral("Values"),
         KesConfigLoaderStringArray | KesConfigLoaderAllowEmptyString},
        {C::Array, QStringLiteral("localizedValueLabels"), QStringLiteral("Value Labels"),
         KesConfigLoaderStringArray | KesConfigLoaderLocalizable},
        {C::Object, QStringLiteral("defaultValue"), QStringLiteral("Default Value"),
         KesConfigLoaderAllowEmptyString},
        {C::Number, QStringLiteral("inset"), QStringLiteral("Inset")},
        {C::Number, QStringLiteral("multiline"), QStringLiteral("Multiline")},
        {C::Number, QStringLiteral("customizable"), QStringLiteral("Allow Other")},
        {C::Number, QStringLiteral("noneable"), QStringLiteral("Allow None")},
        {C::String, QStringLiteral("migrateFromIdentifier"), QStringLiteral("Migrate From")},
        {C::String, QStringLiteral("rawKeychain"), QStringLiteral("Keychain")},
    };
    return *manifest;
}

KesExtensionOptionPtr failed(KesErrorPtr *error, const QString &text)
{
    KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), text));
    return nullptr;
}

QString quoted(const char *format, const QString &a)
{
    return QString::fromUtf8(format).arg(a);
}

} // namespace

const QMap<QString, KesExtensionOptionType> &KesExtensionOption::optionTypes()
{
    static const auto *types = new QMap<QString, KesExtensionOptionType>{
        {QStringLiteral("multiple"), KesExtensionOptionType::Multiple},
        {QStringLiteral("string"), KesExtensionOptionType::String},
        {QStringLiteral("boolean"), KesExtensionOptionType::Boolean},
        {QStringLiteral("password"), KesExtensionOptionType::Password},
        {QStringLiteral("secret"), KesExtensionOptionType::Secret},
        {QStringLiteral("heading"), KesExtensionOptionType::Heading},
    };
    return *types;
}

KesExtensionOptionPtr KesExtensionOption::optionWithDictionary(const QVariantMap &dictionary,
                                                               const KesPackageReadingPtr &package,
                                                               KesErrorPtr *error)
{
    KesConfigDictionaryTarget loaded;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, QVariant(), &loaded, package, error,
                                                optionManifest()))
        return nullptr;
    std::shared_ptr<KesExtensionOption> option(new KesExtensionOption);
    KesExtensionOption &o = *option;
    o.m_identifier = loaded.value(QStringLiteral("identifier")).toString();
    o.m_rawType = loaded.value(QStringLiteral("rawType")).toString();
    o.m_localizedLabel = loaded.value(QStringLiteral("localizedLabel")).toString();
    o.m_localizedDescription = loaded.value(QStringLiteral("localizedDescription")).toString();
    o.m_values = loaded.value(QStringLiteral("values")).toStringList();
    o.m_localizedValueLabels = loaded.value(QStringLiteral("localizedValueLabels")).toStringList();
    o.m_defaultValue = loaded.value(QStringLiteral("defaultValue"));
    o.m_inset = loaded.value(QStringLiteral("inset")).toBool();
    o.m_multiline = loaded.value(QStringLiteral("multiline")).toBool();
    o.m_customizable = loaded.value(QStringLiteral("customizable")).toBool();
    o.m_noneable = loaded.value(QStringLiteral("noneable")).toBool();
    o.m_migrateFromIdentifier = loaded.value(QStringLiteral("migrateFromIdentifier")).toString();
    o.m_rawKeychain = loaded.value(QStringLiteral("rawKeychain")).toString();
    // The icon is made by the icon layer from the value as written, against the extension's package.
    const QString iconKey = KesTransform::std(QStringLiteral("Icon"));
    if (dictionary.contains(iconKey))
        o.m_icon = dictionary.value(iconKey);

    const auto type = optionTypes().constFind(o.m_rawType);
    if (type == optionTypes().cend())
        return failed(error, quoted("Unknown option type \"%1\".", o.m_rawType));
    o.m_type = *type;
    if (!loaded.contains(QStringLiteral("localizedLabel")))
        o.m_localizedLabel = o.m_identifier;

    using T = KesExtensionOptionType;
    if (loaded.contains(QStringLiteral("defaultValue"))) {
        const QVariant &value = o.m_defaultValue;
        if (o.m_type == T::Password || o.m_type == T::Secret)
            return failed(error, QStringLiteral("password or secret option may not have default value."));
        const bool isString = value.typeId() == QMetaType::QString;
        if ((o.m_type == T::Boolean && !KesExtensionConfigLoader::isNumber(value)) ||
            ((o.m_type == T::Multiple || o.m_type == T::String) && !isString))
            return failed(error, quoted("\"%1\" option has wrong default value type.", o.m_identifier));
    }
    if ((o.m_identifier == QLatin1String("username") && o.m_type != T::String) ||
        (o.m_identifier == QLatin1String("password") && o.m_type != T::Password))
        return failed(error, quoted("\"%1\" option has wrong type.", o.m_identifier));
    if (o.m_multiline && o.m_type != T::String)
        return failed(
            error, quoted("\"%1\" option: multiline is only supported for string options.", o.m_identifier));
    if (o.m_customizable && o.m_type != T::Multiple)
        return failed(error, quoted("\"%1\" option: allow other is only supported for multiple options.",
                                    o.m_identifier));
    if (o.m_noneable && o.m_type != T::Multiple)
        return failed(error, quoted("\"%1\" option: allow none is only supported for multiple options.",
                                    o.m_identifier));
    if (loaded.contains(QStringLiteral("rawKeychain"))) {
        if (o.m_type != T::Secret)
            return failed(error, quoted("\"%1\" option: keychain is only supported for secret options.",
                                        o.m_identifier));
        if (o.m_rawKeychain != QLatin1String("sync") && o.m_rawKeychain != QLatin1String("local")) {
            return failed(error,
                          QStringLiteral("\"%1\" option: unknown keychain \"%2\" (expected \"sync\" or "
                                         "\"local\").")
                              .arg(o.m_identifier, o.m_rawKeychain));
        }
        o.m_usesLocalKeychain = o.m_rawKeychain == QLatin1String("local");
    }
    if (loaded.contains(QStringLiteral("migrateFromIdentifier"))) {
        if (o.m_type != T::Multiple && o.m_type != T::String)
            return failed(
                error,
                quoted("\"%1\" option: migrate from is only supported for multiple and string options.",
                       o.m_identifier));
        if (o.m_migrateFromIdentifier == o.m_identifier)
            return failed(
                error, quoted("\"%1\" option: migrate from may not name the option itself.", o.m_identifier));
    }
    if (o.m_type == T::Multiple) {
        if (!loaded.contains(QStringLiteral("values")))
            return failed(error, quoted("\"%1\" option has no values array.", o.m_identifier));
        if (loaded.contains(QStringLiteral("localizedValueLabels")) &&
            o.m_localizedValueLabels.size() != o.m_values.size())
            return failed(error, quoted("\"%1\" option: number of value labels must equal number of values.",
                                        o.m_identifier));
    }
    return option;
}

std::optional<QList<KesExtensionOptionPtr>>
KesExtensionOption::optionsWithConfig(const QVariant &options, const KesPackageReadingPtr &package,
                                      KesErrorPtr *error)
{
    QList<KesExtensionOptionPtr> out;
    if (!options.isValid() || options.isNull())
        return out;
    if (options.typeId() != QMetaType::QVariantList) {
        KesSetErrorOut(
            error, KesMakeError(nullptr, QStringLiteral("Options must be an array of option dictionaries.")));
        return std::nullopt;
    }
    QSet<QString> seen;
    const QVariantList list = options.toList();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].typeId() != QMetaType::QVariantMap) {
            KesSetErrorOut(
                error, KesMakeError(nullptr, QStringLiteral("Option %1 is not a dictionary.").arg(i + 1)));
            return std::nullopt;
        }
        const KesExtensionOptionPtr option = optionWithDictionary(
            KesTransform::dictionaryWithStandardizedKeys(list[i].toMap()), package, error);
        if (!option)
            return std::nullopt;
        if (option->identifier() == QLatin1String("authsecret")) {
            KesSetErrorOut(
                error,
                KesMakeError(nullptr, QStringLiteral("\"authsecret\" is a reserved option identifier.")));
            return std::nullopt;
        }
        if (!option->identifier().isEmpty() && seen.contains(option->identifier())) {
            KesSetErrorOut(
                error,
                KesMakeError(nullptr, QStringLiteral("Duplicate option identifier \"%1\"; each option must "
                                                     "have a unique identifier.")
                                          .arg(option->identifier())));
            return std::nullopt;
        }
        seen.insert(option->identifier());
        out.append(option);
    }
    for (const KesExtensionOptionPtr &option : out) {
        if (!option->migrateFromIdentifier().isEmpty() && seen.contains(option->migrateFromIdentifier())) {
            KesSetErrorOut(
                error,
                KesMakeError(nullptr, QStringLiteral("\"%1\" option: migrate from names option \"%2\", which "
                                                     "still exists.")
                                          .arg(option->identifier(), option->migrateFromIdentifier())));
            return std::nullopt;
        }
    }
    return out;
}

KesExtensionOptionPtr KesExtensionOption::internalOption(const QString &identifier,
                                                         KesExtensionOptionType type, bool usesLocalKeychain)
{
    std::shared_ptr<KesExtensionOption> option(new KesExtensionOption);
    option->m_identifier = identifier;
    option->m_type = type;
    option->m_internalOption = true;
    option->m_usesLocalKeychain = usesLocalKeychain;
    option->m_localizedLabel = QStringLiteral("<internal: %1>").arg(identifier);
    return option;
}

bool KesExtensionOption::isUsernameOrPassword() const
{
    return m_identifier == QLatin1String("username") || m_identifier == QLatin1String("password");
}

bool KesExtensionOption::exclude() const
{
    return m_type == KesExtensionOptionType::Heading || m_type == KesExtensionOptionType::Password;
}

bool KesExtensionOption::userConfigurable() const
{
    return shownInPreferences() && m_type != KesExtensionOptionType::Heading;
}

int KesExtensionOption::convertedType() const
{
    switch (m_type) {
    case KesExtensionOptionType::Multiple:
        return 2;
    case KesExtensionOptionType::String:
        return 0;
    case KesExtensionOptionType::Boolean:
        return 1;
    case KesExtensionOptionType::Password:
    case KesExtensionOptionType::Secret:
        return 3;
    case KesExtensionOptionType::Heading:
        return 4;
    case KesExtensionOptionType::Unknown:
        break;
    }
    return 0;
}

QVariant KesDefaultValueForOption(const KesExtensionOption &option)
{
    if (option.defaultValue().isValid())
        return option.defaultValue();
    switch (option.type()) {
    case KesExtensionOptionType::Multiple:
        if (option.noneable() || option.values().isEmpty())
            return QString(QLatin1String(""));
        return option.values().first();
    case KesExtensionOptionType::Boolean:
        return true;
    default:
        return QString(QLatin1String(""));
    }
}
