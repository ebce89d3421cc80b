#include "Kes/actions/services/KesServiceService.h"

#include "Kes/actions/services/KesServicesExtensionImplementation.h"
#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/services/SystemServices.h"

#include <mutex>

namespace {

// What the unavailable platform answers is the generic "could not be performed"; here the user learns
// why.
const char *const kModuleSource = R"(exports.main = async function (name, available) {
    if (!available)
        throw new Error("System Services are not available on this system");
    const input = kestrix.input;
    const matched = input.matchedText;
    const content = matched && matched !== input.text ? matched : input.content;
    await kestrix.performService(name, content);
};
)";

} // namespace

std::shared_ptr<KesService> KesServiceService::make(const QVariantMap &dictionary,
                                                    const std::optional<QVariantMap> &fallback,
                                                    const std::shared_ptr<const KesExtension> &extension,
                                                    KesErrorPtr *error)
{
    auto service = std::make_shared<KesServiceService>();
    if (!service->initWithPlist(dictionary, fallback, extension, error))
        return nullptr;
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("serviceName"), QStringLiteral("Service Name"),
         KesConfigLoaderRequired},
    };
    KesConfigDictionaryTarget target;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, fallback ? QVariant(*fallback) : QVariant(),
                                                &target, extension ? extension->packageReader() : nullptr,
                                                error, manifest))
        return nullptr;
    service->m_serviceName = target.value(QStringLiteral("serviceName")).toString();
    return service;
}

std::shared_ptr<KesJSRef> KesServiceService::actionModule()
{
    static std::once_flag once;
    static std::shared_ptr<KesJSRef> module;
    std::call_once(once, [] { module = loadServiceModule(QString::fromUtf8(kModuleSource)); });
    return module;
}

void KesServiceService::performWithInput(const QVariantMap &, const QVariantMap &options,
                                         const std::shared_ptr<KesEvent> &event,
                                         const KesCancellationTokenPtr &, Completion completion)
{
    const std::shared_ptr<KesJSRef> module = actionModule();
    if (!module) {
        if (completion)
            completion(
                KesExecutionResult::generalFailureWithReason(QStringLiteral("Couldn't perform the service")));
        return;
    }
    const QString name =
        KesServicesExtensionImplementation::replaceOptionPlaceholders(options, m_serviceName);
    performScriptModule(module, {name, platform::SystemServices::shared()->isAvailable()}, event,
                        QStringLiteral("service"), QStringLiteral("Couldn't perform the service"),
                        std::move(completion));
}
