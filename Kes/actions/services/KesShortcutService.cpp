#include "Kes/actions/services/KesShortcutService.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/shell/core/KesErrors.h"
#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"

std::shared_ptr<KesService> KesShortcutService::make(const QVariantMap &dictionary,
                                                     const std::optional<QVariantMap> &fallback,
                                                     const std::shared_ptr<const KesExtension> &extension,
                                                     KesErrorPtr *error)
{
    auto service = std::make_shared<KesShortcutService>();
    if (!service->initWithPlist(dictionary, fallback, extension, error))
        return nullptr;
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("shortcutName"), QStringLiteral("Shortcut Name"),
         KesConfigLoaderRequired},
    };
    KesConfigDictionaryTarget target;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, fallback ? QVariant(*fallback) : QVariant(),
                                                &target, extension ? extension->packageReader() : nullptr,
                                                error, manifest))
        return nullptr;
    service->m_shortcutName = target.value(QStringLiteral("shortcutName")).toString();
    service->m_jsObject = service->buildJSObjectWithError(error);
    if (!service->m_jsObject)
        return nullptr;
    return service;
}

KesShortcutService::~KesShortcutService()
{
    KesJSCore::cleanUpForExtensionObject(m_jsObject);
}

std::shared_ptr<KesJSRef> KesShortcutService::buildJSObjectWithError(KesErrorPtr *error) const
{
    const QVariantMap spec{
        {QStringLiteral("name"), m_shortcutName},
        {QStringLiteral("unavailable"), QString::fromUtf8(kKesScriptEngineUnavailableMessage)}};
    std::shared_ptr<KesJSRef> module = loadServiceModule(moduleSourceWithSpec(
        spec,
        QStringLiteral("exports.main = async function (text) {\n"
                       "    let result;\n"
                       "    try {\n"
                       "        result = await kestrix.runShortcut(spec.name, { input: text });\n"
                       "    } catch (error) {\n"
                       "        if (error && error.message === spec.unavailable)\n"
                       "            throw new Error(\"Shortcuts are not available on this system\");\n"
                       "        throw error;\n"
                       "    }\n"
                       "    if (result === undefined || result === null || typeof result === \"object\")\n"
                       "        return \"\";\n"
                       "    return String(result);\n"
                       "};\n")));
    if (!module)
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Could not load the shortcut action.")));
    return module;
}

void KesShortcutService::performWithInput(const QVariantMap &, const QVariantMap &,
                                          const std::shared_ptr<KesEvent> &event,
                                          const KesCancellationTokenPtr &, Completion completion)
{
    const QString text = event ? event->selectedText() : QString();
    performScriptModule(m_jsObject, {text.isNull() ? QStringLiteral("") : text}, event,
                        QStringLiteral("shortcut"), QStringLiteral("Missing runtime host"),
                        std::move(completion));
}
