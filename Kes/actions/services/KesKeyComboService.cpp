#include "Kes/actions/services/KesKeyComboService.h"

#include "Kes/capture/KesKeyPresser.h"
#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/shell/core/KesErrors.h"

#include <QJsonDocument>
#include <QJsonObject>

std::shared_ptr<KesService> KesKeyComboService::make(const QVariantMap &dictionary,
                                                     const std::optional<QVariantMap> &fallback,
                                                     const std::shared_ptr<const KesExtension> &extension,
                                                     KesErrorPtr *error)
{
    auto service = std::make_shared<KesKeyComboService>();
    if (!service->initWithPlist(dictionary, fallback, extension, error))
        return nullptr;
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::Object, QStringLiteral("keyCombo"), QStringLiteral("Key Combo")},
        {KesConfigValueClass::Array, QStringLiteral("keyCombos"), QStringLiteral("Key Combos")},
        {KesConfigValueClass::String, QStringLiteral("target"), QStringLiteral("Key Combo Target")},
    };
    KesConfigDictionaryTarget target;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, fallback ? QVariant(*fallback) : QVariant(),
                                                &target, extension ? extension->packageReader() : nullptr,
                                                error, manifest))
        return nullptr;
    service->m_target = target.contains(QStringLiteral("target"))
                            ? target.value(QStringLiteral("target")).toString()
                            : QStringLiteral("session");
    if (target.contains(QStringLiteral("keyCombos")))
        service->m_entries = target.value(QStringLiteral("keyCombos")).toList();
    else if (target.contains(QStringLiteral("keyCombo")))
        service->m_entries = {target.value(QStringLiteral("keyCombo"))};
    for (const QVariant &entry : std::as_const(service->m_entries)) {
        QString reason;
        if (std::holds_alternative<std::monostate>(KesKeyPresser::sequenceEntryForObject(entry, &reason))) {
            KesSetErrorOut(
                error,
                KesMakeError(nullptr, QStringLiteral("%@"),
                             reason.isEmpty() ? QStringLiteral("Key combo could not be read.") : reason));
            return nullptr;
        }
    }
    service->m_jsObject = buildJSObjectForEntries(service->m_entries, service->m_target, error);
    if (!service->m_jsObject)
        return nullptr;
    return service;
}

KesKeyComboService::~KesKeyComboService()
{
    KesJSCore::cleanUpForExtensionObject(m_jsObject);
}

std::shared_ptr<KesJSRef> KesKeyComboService::buildJSObjectForEntries(const QVariantList &entries,
                                                                      const QString &target,
                                                                      KesErrorPtr *error)
{
    const QVariantMap spec{{QStringLiteral("keys"), entries}, {QStringLiteral("target"), target}};
    if (QJsonObject::fromVariantMap(spec).value(QStringLiteral("keys")).toArray().size() != entries.size()) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Key combo could not be read.")));
        return nullptr;
    }
    std::shared_ptr<KesJSRef> module = loadServiceModule(moduleSourceWithSpec(
        spec, QStringLiteral("exports.main = async function () {\n"
                             "    await kestrix.pressKeys(spec.keys, { target: spec.target });\n"
                             "};\n")));
    if (!module)
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Could not load the key combo action.")));
    return module;
}

void KesKeyComboService::performWithInput(const QVariantMap &, const QVariantMap &,
                                          const std::shared_ptr<KesEvent> &event,
                                          const KesCancellationTokenPtr &, Completion completion)
{
    performScriptModule(m_jsObject, {}, event, QStringLiteral("key combo"),
                        QStringLiteral("Missing runtime host"), std::move(completion));
}
