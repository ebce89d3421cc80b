#include "Kes/actions/services/KesAppleScriptService.h"

#include "Kes/actions/perform/KesAutomationPermission.h"
#include "Kes/actions/services/KesServicesExtensionImplementation.h"
#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesPackageSnapshot.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/api/KesPlaceholders.h"
#include "Kes/runtime/api/KesRunAppleScript.h"
#include "Kes/shell/core/KesErrors.h"
#include "ScriptRunner/KesScriptEngine.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const char *const kModuleBody = R"(exports.main = async function (script, parameters) {
    const options = { parameters: parameters };
    if (typeof spec.handler === "string")
        options.handler = spec.handler;
    if (Array.isArray(spec.permissions))
        options.permissions = spec.permissions;
    let result;
    try {
        if (typeof spec.file === "string")
            result = await kestrix.runAppleScriptFile(spec.file, options);
        else
            result = await kestrix.runAppleScript(script, options);
    } catch (error) {
        if (error && error.errorNumber === 502)
            throw kestrix.settingsRequiredError(error.message);
        throw error;
    }
    if (result === undefined || result === null || typeof result === "object")
        return "";
    return String(result);
};
)";

bool fail(KesErrorPtr *error, const QString &message)
{
    KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
    return false;
}

} // namespace

std::shared_ptr<KesService> KesAppleScriptService::make(const QVariantMap &dictionary,
                                                        const std::optional<QVariantMap> &fallback,
                                                        const std::shared_ptr<const KesExtension> &extension,
                                                        KesErrorPtr *error)
{
    auto service = std::make_shared<KesAppleScriptService>();
    if (!service->initWithPlist(dictionary, fallback, extension, error) ||
        !service->initKind(dictionary, fallback, extension, error))
        return nullptr;
    return service;
}

KesAppleScriptService::~KesAppleScriptService()
{
    KesJSCore::cleanUpForExtensionObject(m_jsObject);
}

bool KesAppleScriptService::initKind(const QVariantMap &dictionary,
                                     const std::optional<QVariantMap> &fallback,
                                     const std::shared_ptr<const KesExtension> &extension, KesErrorPtr *error)
{
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("file"), QStringLiteral("AppleScript File"),
         KesConfigLoaderPackageFile},
        {KesConfigValueClass::String, QStringLiteral("source"), QStringLiteral("AppleScript"),
         KesConfigLoaderAllowEmptyString},
        {KesConfigValueClass::Dictionary, QStringLiteral("call"), QStringLiteral("AppleScript Call")},
        {KesConfigValueClass::Array, QStringLiteral("permissions"), QStringLiteral("Permissions"),
         KesConfigLoaderStringArray | KesConfigLoaderAllowEmptyArray},
    };
    static const KesConfigManifest callManifest = {
        {KesConfigValueClass::String, QStringLiteral("file"), QStringLiteral("File"),
         KesConfigLoaderPackageFile},
        {KesConfigValueClass::String, QStringLiteral("handler"), QStringLiteral("Handler"),
         KesConfigLoaderRequired},
        {KesConfigValueClass::Array, QStringLiteral("parameters"), QStringLiteral("Parameters"),
         KesConfigLoaderStringArray | KesConfigLoaderAllowEmptyArray},
    };
    const KesPackageReadingPtr reader = extension ? extension->packageReader() : nullptr;
    KesConfigDictionaryTarget target;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, fallback ? QVariant(*fallback) : QVariant(),
                                                &target, reader, error, manifest))
        return false;
    m_appleScript = target.value(QStringLiteral("source")).toString();
    m_appleScriptFilePath = target.value(QStringLiteral("file")).toString();
    const bool hasSource = target.contains(QStringLiteral("source"));
    if (hasSource && !m_appleScriptFilePath.isEmpty())
        return fail(
            error,
            QStringLiteral("Only one of 'applescript' or 'applescript file' can be specified, not both."));
    QStringList permissions;
    for (const QVariant &permission : target.value(QStringLiteral("permissions")).toList())
        permissions << permission.toString();
    if (target.contains(QStringLiteral("call"))) {
        KesConfigDictionaryTarget call;
        if (!KesExtensionConfigLoader::loadFromDict(target.value(QStringLiteral("call")), QVariant(), &call,
                                                    reader, error, callManifest))
            return false;
        if (call.contains(QStringLiteral("file")))
            m_appleScriptFilePath = call.value(QStringLiteral("file")).toString();
        m_appleScriptHandler = call.value(QStringLiteral("handler")).toString();
        for (const QVariant &parameter : call.value(QStringLiteral("parameters")).toList())
            m_appleScriptParameters << parameter.toString();
    }
    if (!m_appleScriptFilePath.isEmpty()) {
        const QString suffix = QFileInfo(m_appleScriptFilePath).suffix().toLower();
        if (suffix == QLatin1String("applescript")) {
            const std::optional<QByteArray> contents =
                reader ? reader->contentsOfFileWithPath(m_appleScriptFilePath) : std::nullopt;
            if (!contents)
                return fail(error, QStringLiteral("Error loading script contents"));
            m_appleScript = QString::fromUtf8(*contents);
        } else if (suffix == QLatin1String("scpt")) {
            const KesPackageSnapshotPtr package = extension ? extension->package() : nullptr;
            const std::optional<QUrl> location =
                package ? package->materializedPackageFileNamed(m_appleScriptFilePath) : std::nullopt;
            const std::shared_ptr<KesScriptEngine> engine = KesScriptEngine::platformEngine();
            const KesScriptEngine::LoadResult loaded =
                engine ? engine->loadCompiledScript(location ? location->toLocalFile() : QString())
                       : KesScriptEngine::LoadResult{KesScriptEngine::LoadStatus::Unavailable, nullptr, {}};
            // Without an engine the file cannot be checked; the run says why when the action is pressed.
            if (loaded.status == KesScriptEngine::LoadStatus::Failed) {
                KesSetErrorOut(
                    error, KesMakeError(nullptr, QStringLiteral("Error loading scpt file: (%@, %@) %@ (%@)"),
                                        0, 0, loaded.error.message,
                                        loaded.error.number ? QString::number(*loaded.error.number)
                                                            : QStringLiteral("?")));
                return false;
            }
            m_usesCompiledScriptFile = true;
            m_hasFixedScript = true;
        } else {
            return fail(error,
                        QStringLiteral("AppleScript file must have 'applescript' or 'scpt' extension."));
        }
    }
    static const QRegularExpression placeholder(QStringLiteral("\\{kestrix .+\\}"));
    if (!m_appleScript.isEmpty() && !placeholder.match(m_appleScript).hasMatch())
        m_hasFixedScript = true;
    if (!m_appleScriptParameters.isEmpty() && m_appleScriptHandler.isEmpty())
        return fail(error, QStringLiteral("An AppleScript handler name is required when giving parameters"));
    if (!m_hasFixedScript && m_appleScript.isEmpty())
        return fail(error, QStringLiteral("Empty script"));
    m_permissions = KesFilterScriptPermissions(QVariantList(permissions.cbegin(), permissions.cend()));
    m_jsObject = buildJSObjectWithError(error);
    return m_jsObject != nullptr;
}

std::shared_ptr<KesJSRef> KesAppleScriptService::buildJSObjectWithError(KesErrorPtr *error) const
{
    QVariantMap spec;
    if (m_usesCompiledScriptFile)
        spec.insert(QStringLiteral("file"), m_appleScriptFilePath);
    if (!m_appleScriptHandler.isEmpty())
        spec.insert(QStringLiteral("handler"), m_appleScriptHandler);
    if (!m_permissions.isEmpty())
        spec.insert(QStringLiteral("permissions"), m_permissions);
    std::shared_ptr<KesJSRef> module =
        loadServiceModule(moduleSourceWithSpec(spec, QString::fromUtf8(kModuleBody)));
    if (!module)
        KesSetErrorOut(error,
                       KesMakeError(nullptr, QStringLiteral("Could not load the AppleScript action.")));
    return module;
}

QString KesAppleScriptService::scriptForInput(const QVariantMap &input, const QVariantMap &options) const
{
    if (m_usesCompiledScriptFile)
        return QString();
    if (m_hasFixedScript)
        return m_appleScript;
    QHash<QString, QString> replacements;
    for (auto it = input.cbegin(); it != input.cend(); ++it)
        replacements.insert(QStringLiteral("{kestrix %1}").arg(it.key().toLower()),
                            KesEscapeForAppleScriptString(it.value().toString()));
    const QString filled = KesPlaceholders::replacePlaceholders(m_appleScript, replacements);
    return KesServicesExtensionImplementation::replaceOptionPlaceholders(
        options, filled, [](const QString &text) { return KesEscapeForAppleScriptString(text); });
}

QVariantList KesAppleScriptService::parametersForInput(const QVariantMap &input,
                                                       const QVariantMap &options) const
{
    QVariantList parameters;
    for (const QString &name : m_appleScriptParameters) {
        const QVariant value =
            name.startsWith(QLatin1String("option ")) ? options.value(name.mid(7)) : input.value(name);
        if (value.typeId() == QMetaType::Bool)
            parameters << value;
        else
            parameters << (value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral(""));
    }
    return parameters;
}

void KesAppleScriptService::performWithInput(const QVariantMap &input, const QVariantMap &options,
                                             const std::shared_ptr<KesEvent> &event,
                                             const KesCancellationTokenPtr &, Completion completion)
{
    const QVariant script = m_usesCompiledScriptFile ? QVariant() : QVariant(scriptForInput(input, options));
    performScriptModule(m_jsObject, {script, parametersForInput(input, options)}, event,
                        QStringLiteral("applescript"), QStringLiteral("Missing runtime host"),
                        std::move(completion));
}
