#include "Kes/extensions/KesTamberStaticConfigLoader.h"

#include "Kes/extensions/KesConfigText.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Platform/foundation/StringFormat.h"

namespace {

void setMessage(QString *out, const QString &message)
{
    if (out)
        *out = message;
}

QString helperError()
{
    const QString error = KesJSHelper::lastError();
    return error.isNull() ? QStringLiteral("unknown error (KesJSHelper)") : error;
}

} // namespace

QString KesTamberStaticConfigLoader::decodeConfigText(const QByteArray &bytes)
{
    return KesDecodeConfigText(bytes);
}

std::optional<QVariantMap>
KesTamberStaticConfigLoader::loadStaticConfigFromCandidates(const QList<KesPackageFilePtr> &candidates,
                                                            QString *errorMessage)
{
    QVariantList files;
    for (const KesPackageFilePtr &file : candidates) {
        if (!file || !isConfigCandidatePath(file->path()))
            continue;
        const QString text = decodeConfigText(file->data());
        if (text.isNull()) {
            setMessage(errorMessage, platform::format(QStringLiteral("Could not load %@"), file->path()));
            return std::nullopt;
        }
        files.append(QVariantMap{{QStringLiteral("name"), file->path()}, {QStringLiteral("contents"), text}});
    }
    std::optional<QVariantMap> config =
        KesJSHelper::callDictionaryFunction(QStringLiteral("loadStaticConfig"), kModule, {QVariant(files)});
    if (!config)
        setMessage(errorMessage, helperError());
    return config;
}

std::optional<QVariantMap>
KesTamberStaticConfigLoader::getConfigFromText(const QString &text, const QString &sourceSuffix,
                                               QString *embedType, QString *fileName, bool *isExecutable,
                                               QString *errorMessage)
{
    if (text.isNull())
        return std::nullopt;
    const std::optional<QVariantMap> result = KesJSHelper::callDictionaryFunction(
        QStringLiteral("configFromText"), kModule,
        {text, sourceSuffix.isNull() ? QString(QLatin1String("")) : sourceSuffix});
    const auto kindIs = [&](const char *key, QMetaType::Type type) {
        return result && result->value(QString::fromLatin1(key)).typeId() == type;
    };
    const QVariant executable = result ? result->value(QStringLiteral("isExecutable")) : QVariant();
    const bool executableIsNumber =
        executable.typeId() == QMetaType::Bool || executable.typeId() == QMetaType::Double ||
        executable.typeId() == QMetaType::Int || executable.typeId() == QMetaType::LongLong;
    if (!kindIs("config", QMetaType::QVariantMap) || !kindIs("embedType", QMetaType::QString) ||
        !kindIs("fileName", QMetaType::QString) || !executableIsNumber) {
        setMessage(errorMessage, helperError());
        return std::nullopt;
    }
    if (embedType)
        *embedType = result->value(QStringLiteral("embedType")).toString();
    if (fileName)
        *fileName = result->value(QStringLiteral("fileName")).toString();
    if (isExecutable)
        *isExecutable = executable.toBool();
    return result->value(QStringLiteral("config")).toMap();
}

std::optional<QVariantMap> KesTamberStaticConfigLoader::validatedStaticConfig(const QVariantMap &config,
                                                                              QString *errorMessage)
{
    std::optional<QVariantMap> validated = KesJSHelper::callDictionaryFunction(
        QStringLiteral("validateStaticConfig"), kModule, {QVariant(config)});
    if (!validated)
        setMessage(errorMessage, helperError());
    return validated;
}
