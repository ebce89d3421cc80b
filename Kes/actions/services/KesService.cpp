#include "Kes/actions/services/KesService.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/popup/KesIcon.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVDispatch.h"

#include <QJsonDocument>
#include <QJsonObject>

std::shared_ptr<KesService> KesService::serviceWithPlist(const QVariantMap &dictionary,
                                                         const std::optional<QVariantMap> &fallback,
                                                         const std::shared_ptr<const KesExtension> &extension,
                                                         KesErrorPtr *error)
{
    auto service = std::make_shared<KesService>();
    if (!service->initWithPlist(dictionary, fallback, extension, error))
        return nullptr;
    return service;
}

KesService::KesService() = default;
KesService::~KesService() = default;

bool KesService::initWithPlist(const QVariantMap &dictionary, const std::optional<QVariantMap> &fallback,
                               const std::shared_ptr<const KesExtension> &extension, KesErrorPtr *error)
{
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("localizedTitle"), QStringLiteral("Title"),
         KesConfigLoaderLocalizable},
        {KesConfigValueClass::String, QStringLiteral("identifier"), QStringLiteral("Identifier")},
    };
    KesConfigDictionaryTarget target;
    const KesPackageReadingPtr reader = extension ? extension->packageReader() : nullptr;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, QVariant(), &target, reader, error, manifest))
        return false;
    m_localizedTitle = target.value(QStringLiteral("localizedTitle")).toString();
    m_identifier = target.value(QStringLiteral("identifier")).toString();
    if (m_localizedTitle.isEmpty()) {
        if (!fallback) {
            KesSetErrorOut(error,
                           KesMakeError(nullptr, QStringLiteral("Submenu items must define a title.")));
            return false;
        }
        m_localizedTitle = extension ? extension->localizedName() : QString();
    }
    m_flags = KesActionFlags::flagsWithDictionary(dictionary, extension ? extension->flags() : nullptr,
                                                  extension.get(), error);
    if (!m_flags)
        return false;
    if (KesIcon::Ptr icon = KesIcon::iconFromConfig(dictionary, extension)) {
        icon->setTitle(m_localizedTitle);
        m_icon = std::move(icon);
    } else if (fallback && extension) {
        m_icon = extension->extensionIcon();
    }
    return true;
}

void KesService::performWithInput(const QVariantMap &, const QVariantMap &, const std::shared_ptr<KesEvent> &,
                                  const KesCancellationTokenPtr &, Completion)
{}

QString KesService::moduleSourceWithSpec(const QVariantMap &spec, const QString &body)
{
    QString json =
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(spec)).toJson(QJsonDocument::Compact));
    json.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    json.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return QStringLiteral("const spec = ") + json + QStringLiteral(";\n") + body;
}

std::shared_ptr<KesJSRef> KesService::loadServiceModule(const QString &source)
{
    std::shared_ptr<KesJSRef> module = KesJSCore::requireServiceShim(source);
    if (!KesJSQueues::runSyncOnJSQueue([&] { return module && module->value().isObject(); })) {
        KesJSCore::cleanUpForExtensionObject(module);
        return nullptr;
    }
    return module;
}

void KesService::performScriptModule(const std::shared_ptr<KesJSRef> &exports, const QVariantList &arguments,
                                     const std::shared_ptr<KesEvent> &event, const QString &debugName,
                                     const QString &noHostReason, Completion completion)
{
    const KesRuntimeHostPtr host = KesCurrentRuntimeHost();
    if (!host) {
        if (completion)
            completion(KesExecutionResult::generalFailureWithReason(noHostReason));
        return;
    }
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    KesJSQueues::jsQueue()->async(
        [exports, arguments, event, debugName, host, frame, completion = std::move(completion)]() mutable {
            const platform::JSValue module = exports ? exports->value() : platform::JSValue();
            const platform::JSContextPtr context = module.context();
            if (module.isEmpty() || !context) {
                XVDispatchMainAsync([completion = std::move(completion)] {
                    if (completion)
                        completion(KesExecutionResult::generalFailureWithReason(
                            QStringLiteral("Internal error: no service module")));
                });
                return;
            }
            QList<platform::JSValue> values;
            for (const QVariant &argument : arguments)
                values.append(context->makeValue(argument));
            KesJSFunctionExecutor::Call call;
            call.functionName = QStringLiteral("main");
            call.container = exports;
            call.event = event;
            call.phase = KesRuntimePhase::Action;
            call.arguments = KesJSRef::refWithValue(context->makeArray(values));
            call.debugName = debugName;
            call.host = host;
            call.completion = std::move(completion);
            // Inside the action's frame the call shares its run: stop token, modifier keys and match.
            const auto start = [&] {
                KesJSFunctionExecutor::execute(std::move(call));
            };
            if (frame)
                KesJSRuntime::sharedInstance().withFrame(frame, start);
            else
                start();
        });
}
