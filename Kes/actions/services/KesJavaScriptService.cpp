#include "Kes/actions/services/KesJavaScriptService.h"

#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesScriptEntitlementCheck.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/shell/core/KesErrors.h"

#include <QFileInfo>

namespace {

const QString kInlineName = QStringLiteral("JavaScript");

bool fail(KesErrorPtr *error, const QString &message)
{
    KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
    return false;
}

} // namespace

std::optional<KesJavaScriptService::Source>
KesJavaScriptService::sourceFromConfig(const QVariantMap &dictionary,
                                       const std::optional<QVariantMap> &fallback,
                                       const KesPackageReadingPtr &reader, KesErrorPtr *error)
{
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("file"), QStringLiteral("JavaScript File"),
         KesConfigLoaderPackageFile},
        {KesConfigValueClass::String, QStringLiteral("source"), QStringLiteral("JavaScript"),
         KesConfigLoaderAllowEmptyString},
    };
    KesConfigDictionaryTarget target;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, fallback ? QVariant(*fallback) : QVariant(),
                                                &target, reader, error, manifest))
        return std::nullopt;
    const bool hasFile = target.contains(QStringLiteral("file"));
    const bool hasSource = target.contains(QStringLiteral("source"));
    if (hasFile && hasSource) {
        fail(error,
             QStringLiteral("Only one of 'javascript' or 'javascript file' can be specified, not both."));
        return std::nullopt;
    }
    Source source;
    if (hasFile) {
        source.name = target.value(QStringLiteral("file")).toString();
        const std::optional<QByteArray> contents =
            reader ? reader->contentsOfFileWithPath(source.name) : std::nullopt;
        if (!contents) {
            fail(error, QStringLiteral("Error loading script contents"));
            return std::nullopt;
        }
        const QString suffix = QFileInfo(source.name).suffix();
        if (suffix != QLatin1String("ts") && suffix != QLatin1String("js")) {
            fail(error, QStringLiteral("Unsupported JavaScript file extension '%1' (expected 'js' or 'ts').")
                            .arg(suffix));
            return std::nullopt;
        }
        source.typescript = suffix == QLatin1String("ts");
        source.text = QString::fromUtf8(*contents);
    } else if (hasSource) {
        source.name = kInlineName;
        source.text = target.value(QStringLiteral("source")).toString();
    } else {
        return Source{};
    }
    if (source.text.trimmed().isEmpty()) {
        fail(error, QStringLiteral("Empty script"));
        return std::nullopt;
    }
    return source;
}

std::optional<QString> KesJavaScriptService::transpiled(const Source &source, KesErrorPtr *error)
{
    const QString output = KesJSHelper::callStringFunction(
        QStringLiteral("transpile"),
        {source.text, QVariantMap{{QStringLiteral("typescript"), source.typescript}}});
    if (output.isNull()) {
        fail(error, diagnosedMessageForScript(source.text, source.typescript, KesJSHelper::lastError()));
        return std::nullopt;
    }
    return output;
}

std::shared_ptr<KesService> KesJavaScriptService::make(const QVariantMap &dictionary,
                                                       const std::optional<QVariantMap> &fallback,
                                                       const std::shared_ptr<const KesExtension> &extension,
                                                       KesErrorPtr *error)
{
    auto service = std::make_shared<KesJavaScriptService>();
    if (!service->initWithPlist(dictionary, fallback, extension, error))
        return nullptr;
    const std::optional<Source> source =
        sourceFromConfig(dictionary, fallback, extension ? extension->packageReader() : nullptr, error);
    if (!source)
        return nullptr;
    if (source->name != kInlineName)
        service->m_javaScriptFilePath = source->name;
    const std::optional<QString> body = transpiled(*source, error);
    if (!body)
        return nullptr;
    if (body->trimmed().isEmpty()) {
        fail(error, QStringLiteral("Empty script"));
        return nullptr;
    }
    service->m_javaScript = *body;
    if (!checkEntitlementNeedsInScript(source->text, extension && extension->hasNetworkEntitlement(),
                                       extension && extension->hasScriptEntitlement(), error))
        return nullptr;
    KesErrorPtr loadError;
    service->m_simpleJSObject = KesJSFunctionExecutor::extensionObjectFromScript(
        wrappedMainFunctionWithScript(*body), extension, source->name, &loadError);
    if (!service->m_simpleJSObject) {
        fail(error, diagnosedMessageForScript(source->text, source->typescript,
                                              loadError ? loadError->localizedDescription()
                                                        : QStringLiteral("Could not load the script")));
        return nullptr;
    }
    return service;
}

KesJavaScriptService::~KesJavaScriptService()
{
    KesJSCore::cleanUpForExtensionObject(m_simpleJSObject);
}

QString KesJavaScriptService::wrappedMainFunctionWithScript(const QString &body)
{
    return QStringLiteral("exports.main = async () => {") + body + QStringLiteral("\n}");
}

QString KesJavaScriptService::diagnosedMessageForScript(const QString &source, bool typescript,
                                                        const QString &fallback)
{
    const QString diagnosis = KesJSHelper::callStringFunction(
        QStringLiteral("diagnoseScript"), {source.isNull() ? QStringLiteral("") : source,
                                           QVariantMap{{QStringLiteral("typescript"), typescript},
                                                       {QStringLiteral("allowAwaitOutsideFunction"), true}}});
    return diagnosis.isEmpty() ? fallback : diagnosis;
}

bool KesJavaScriptService::checkEntitlementNeedsInScript(const QString &source, bool hasNetworkEntitlement,
                                                         bool hasScriptEntitlement, KesErrorPtr *error)
{
    return KesCheckEntitlementNeedsInScript(source, QString(), hasNetworkEntitlement, hasScriptEntitlement,
                                            error);
}

bool KesJavaScriptService::checkRootScriptInDescriptor(const KesExtensionDescriptorPtr &descriptor,
                                                       const KesPackageReadingPtr &packageReader,
                                                       KesErrorPtr *error)
{
    if (!descriptor)
        return fail(error, QStringLiteral("No extension"));
    const std::optional<Source> source =
        sourceFromConfig(descriptor->config(), std::nullopt, packageReader, error);
    if (!source)
        return false;
    if (source->name.isEmpty())
        return true; // no JavaScript at the root
    if (!checkEntitlementNeedsInScript(source->text, descriptor->hasNetworkEntitlement(),
                                       descriptor->hasScriptEntitlement(), error))
        return false;
    const std::optional<QString> body = transpiled(*source, error);
    if (!body)
        return false;
    // A function body is only compiled here, never called.
    const QVariant compiled = KesJSHelper::callCachedScriptFunction(
        QStringLiteral("define([], () => (source) => { new Function(source); return true; })"),
        {wrappedMainFunctionWithScript(*body)});
    if (!compiled.isValid())
        return fail(error,
                    diagnosedMessageForScript(source->text, source->typescript, KesJSHelper::lastError()));
    return true;
}

void KesJavaScriptService::performWithInput(const QVariantMap &, const QVariantMap &,
                                            const std::shared_ptr<KesEvent> &event,
                                            const KesCancellationTokenPtr &, Completion completion)
{
    performScriptModule(m_simpleJSObject, {}, event, QStringLiteral("simple js action"),
                        QStringLiteral("Missing runtime host"), std::move(completion));
}
