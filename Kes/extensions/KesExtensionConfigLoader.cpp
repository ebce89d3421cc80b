#include "Kes/extensions/KesExtensionConfigLoader.h"

#include "Kes/extensions/KesConfigTarget.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSWatchdog.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSValue.h"
#include "XVKit/XVDefaults.h"

#include <QLocale>

#include <mutex>

namespace {

QString fmt(const char *format, const QString &a)
{
    return platform::format(QString::fromLatin1(format), a);
}

std::mutex &languagesMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

std::optional<QStringList> &languageKeys()
{
    static auto *keys = new std::optional<QStringList>;
    return *keys;
}

QStringList &testLanguages()
{
    static auto *languages = new QStringList;
    return *languages;
}

bool isString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

bool isDictionary(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

QVariant loadRow(const KesConfigManifestRow &row, const QVariant &value, const QString &key,
                 const KesPackageReadingPtr &reader, QStringList *messages)
{
    switch (row.valueClass) {
    case KesConfigValueClass::String:
        return KesExtensionConfigLoader::loadStringFromObject(value, row.flags, key, reader, messages);
    case KesConfigValueClass::Array:
        return KesExtensionConfigLoader::loadArrayFromObject(value, row.flags, key, reader, messages);
    case KesConfigValueClass::Set: {
        const QVariant loaded =
            KesExtensionConfigLoader::loadArrayFromObject(value, row.flags, key, reader, messages);
        if (!loaded.isValid())
            return {};
        // A set keeps each element once, in the order first met.
        QVariantList unique;
        for (const QVariant &element : loaded.toList()) {
            if (!unique.contains(element))
                unique.append(element);
        }
        return unique;
    }
    case KesConfigValueClass::Number:
        return KesExtensionConfigLoader::loadNumberFromObject(value, row.flags, key, messages);
    case KesConfigValueClass::Object:
        return KesExtensionConfigLoader::loadObjectFromObject(value, row.flags, key, messages);
    case KesConfigValueClass::Dictionary:
        if (isDictionary(value))
            return value;
        break;
    case KesConfigValueClass::Boolean:
        if (value.typeId() == QMetaType::Bool)
            return value;
        break;
    }
    messages->append(fmt("%@ has the wrong type", key));
    return {};
}

} // namespace

bool KesExtensionConfigLoader::isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool KesExtensionConfigLoader::loadFromDict(const QVariant &dict, const QVariant &fallback,
                                            KesConfigTarget *target,
                                            const KesPackageReadingPtr &packageReader, KesErrorPtr *error,
                                            const KesConfigManifest &manifest)
{
    if (!isDictionary(dict)) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Expected a dictionary, got %@ instead."),
                                           QString::fromLatin1(dict.isValid() ? dict.typeName() : "nil")));
        return false;
    }
    const QVariant second = isDictionary(fallback) ? fallback : QVariant(QVariantMap());
    return loadFrom({dict, second}, target, packageReader, error, manifest);
}

bool KesExtensionConfigLoader::loadFrom(const QVariantList &sources, KesConfigTarget *target,
                                        const KesPackageReadingPtr &packageReader, KesErrorPtr *error,
                                        const KesConfigManifest &manifest)
{
    QStringList messages;
    for (const KesConfigManifestRow &row : manifest) {
        QString key = KesTransform::std(row.configKey);
        if (key.isNull())
            key = row.configKey;
        bool found = false;
        for (const QVariant &source : sources) {
            const QVariantMap map = source.toMap();
            const auto it = map.constFind(key);
            if (it == map.cend())
                continue;
            found = true;
            const QVariant loaded = loadRow(row, *it, key, packageReader, &messages);
            if (loaded.isValid() && target)
                target->setConfigValue(row.property, loaded);
            break;
        }
        if (!found && (row.flags & KesConfigLoaderRequired))
            messages.append(fmt("%@ is missing", key));
    }
    if (!messages.isEmpty()) {
        KesSetErrorOut(error,
                       KesMakeError(nullptr, QStringLiteral("%@"), messages.join(QStringLiteral("; "))));
        return false;
    }
    return true;
}

QVariant KesExtensionConfigLoader::loadStringFromObject(const QVariant &value, quint32 flags,
                                                        const QString &plistKey, QStringList *errorMessages)
{
    return loadStringFromObject(value, flags, plistKey, nullptr, errorMessages);
}

QVariant KesExtensionConfigLoader::loadStringFromObject(const QVariant &value, quint32 flags,
                                                        const QString &plistKey,
                                                        const KesPackageReadingPtr &packageReader,
                                                        QStringList *errorMessages)
{
    QVariant candidate = value;
    if ((flags & KesConfigLoaderLocalizable) && isDictionary(value)) {
        const QVariantMap localized = value.toMap();
        const QVariant english = localized.value(KesTransform::std(QStringLiteral("en")));
        const bool englishOnly = (flags & KesConfigLoaderEnglishOnly) ||
                                 XVDefaults::defaults().boolForKey(QStringLiteral("UseEnglishText"));
        candidate = english;
        if (!englishOnly) {
            for (const QString &language : preferredLanguageKeys()) {
                const auto it = localized.constFind(language);
                if (it != localized.cend()) {
                    candidate = *it;
                    break;
                }
            }
        }
    }
    if (!isString(candidate)) {
        errorMessages->append(fmt("%@ must be a string", plistKey));
        return {};
    }
    QString text = candidate.toString();
    if (text.isEmpty() && !(flags & KesConfigLoaderAllowEmptyString)) {
        errorMessages->append(fmt("%@ must not be an empty string", plistKey));
        return {};
    }
    if (flags & KesConfigLoaderPackageFile) {
        if (!packageReader) {
            errorMessages->append(fmt("No package files available to validate %@", plistKey));
            return {};
        }
        if (!packageReader->containsFileWithPath(text)) {
            errorMessages->append(
                platform::format(QStringLiteral("No such package file \"%@\" for %@"), text, plistKey));
            return {};
        }
    }
    if (flags & KesConfigLoaderEnglishOnly)
        text = text.normalized(QString::NormalizationForm_C);
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

QVariant KesExtensionConfigLoader::loadArrayFromObject(const QVariant &value, quint32 flags,
                                                       const QString &plistKey,
                                                       const KesPackageReadingPtr &packageReader,
                                                       QStringList *errorMessages)
{
    if (!isList(value)) {
        errorMessages->append(fmt("%@ must be an array", plistKey));
        return {};
    }
    const QVariantList list = value.toList();
    if (list.isEmpty() && !(flags & KesConfigLoaderAllowEmptyArray)) {
        errorMessages->append(fmt("%@ array is empty", plistKey));
        return {};
    }
    if (!(flags & KesConfigLoaderStringArray))
        return list;
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant &element : list) {
        QVariant loaded = loadStringFromObject(element, flags, plistKey, packageReader, errorMessages);
        if (!loaded.isValid())
            return {};
        if (flags & KesConfigLoaderStandardizeElements) {
            const QString standardized = KesTransform::std(loaded.toString());
            if (!standardized.isNull())
                loaded = standardized;
        }
        out.append(loaded);
    }
    return out;
}

QVariant KesExtensionConfigLoader::loadObjectFromObject(const QVariant &value, quint32 flags,
                                                        const QString &plistKey, QStringList *errorMessages)
{
    if (!(flags & KesConfigLoaderScriptRegExp))
        return value;
    // A configuration kept beyond one script call holds its RegExp as a KesJSRef, which is read here (on
    // the runtime queue) like the bare value.
    const bool held = value.typeId() == qMetaTypeId<std::shared_ptr<KesJSRef>>();
    if (held || value.typeId() == qMetaTypeId<platform::JSValue>()) {
        std::shared_ptr<KesJSRef> ref = held ? value.value<std::shared_ptr<KesJSRef>>() : nullptr;
        const platform::JSValue script =
            held ? (ref ? ref->value() : platform::JSValue()) : value.value<platform::JSValue>();
        if (script.isUndefined())
            return {};
        const platform::JSContextPtr context = script.context();
        if (context) {
            const platform::JSValue regExp = context->globalObject().property(QStringLiteral("RegExp"));
            if (script.isObject() && script.isInstanceOf(regExp)) {
                // source and flags may be the extension's own getters: reading them runs its script.
                platform::JSValue copy;
                QString stopped;
                {
                    KesJSWatchdog::Scope watch(KesJSWatchdog::limitsForPhase(KesRuntimePhase::ConfigLoading));
                    const QString source = script.property(QStringLiteral("source")).toString();
                    const QString regExpFlags = script.property(QStringLiteral("flags")).toString();
                    if (watch.reason() == KesJSWatchdog::Reason::None)
                        copy =
                            regExp.construct({context->makeString(source), context->makeString(regExpFlags)});
                    stopped = watch.message();
                    if (!stopped.isNull()) {
                        context->discardTermination();
                        context->clearException();
                    }
                }
                if (!stopped.isNull()) {
                    errorMessages->append(platform::format(QStringLiteral("%@: %@"), plistKey, stopped));
                    return {};
                }
                return held ? QVariant::fromValue(KesJSRef::refWithValue(copy)) : QVariant::fromValue(copy);
            }
        }
        errorMessages->append(fmt("%@: expected a JavaScript RegExp object", plistKey));
        return {};
    }
    if (isString(value))
        return loadStringFromObject(value, flags, plistKey, nullptr, errorMessages);
    return {};
}

QVariant KesExtensionConfigLoader::loadNumberFromObject(const QVariant &value, quint32 flags, const QString &,
                                                        QStringList *)
{
    if (!isNumber(value))
        return {};
    if (flags & KesConfigLoaderInvertBool)
        return QVariant(value.toBool() ? 0 : 1);
    return value;
}

QStringList KesExtensionConfigLoader::preferredLanguageKeys()
{
    {
        std::lock_guard lock(languagesMutex());
        if (languageKeys())
            return *languageKeys();
    }
    QStringList languages;
    {
        std::lock_guard lock(languagesMutex());
        languages = testLanguages();
    }
    if (languages.isEmpty())
        languages = QLocale::system().uiLanguages();
    QStringList keys;
    for (const QString &language : languages) {
        const QStringList parts =
            QString(language).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
        for (qsizetype n = parts.size(); n >= 1; --n) {
            const QString key = KesTransform::std(parts.mid(0, n).join(QLatin1Char('-')));
            if (!key.isNull())
                keys.append(key);
        }
    }
    std::lock_guard lock(languagesMutex());
    if (!languageKeys())
        languageKeys() = keys;
    return *languageKeys();
}

void KesExtensionConfigLoader::setPreferredLanguagesForTesting(const QStringList &languages)
{
    std::lock_guard lock(languagesMutex());
    testLanguages() = languages;
    languageKeys().reset();
}
