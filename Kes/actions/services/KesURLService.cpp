#include "Kes/actions/services/KesURLService.h"

#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/api/KesLinkActions.h"
#include "Kes/runtime/api/KesPlaceholders.h"
#include "Kes/shell/core/KesErrors.h"

#include <QRegularExpression>
#include <QUrl>

#include <mutex>

namespace {

const char *const kModuleSource = R"(exports.main = async function (template, query, clean, plus, options) {
    await kestrix.openTemplateUrl(template, query, { clean: clean, plus: plus, options: options });
};
)";

std::shared_ptr<KesJSRef> actionModule()
{
    static std::once_flag once;
    static std::shared_ptr<KesJSRef> module;
    std::call_once(once, [] { module = KesService::loadServiceModule(QString::fromUtf8(kModuleSource)); });
    return module;
}

} // namespace

std::shared_ptr<KesService> KesURLService::make(const QVariantMap &dictionary,
                                                const std::optional<QVariantMap> &fallback,
                                                const std::shared_ptr<const KesExtension> &extension,
                                                KesErrorPtr *error)
{
    auto service = std::make_shared<KesURLService>();
    if (!service->initWithPlist(dictionary, fallback, extension, error))
        return nullptr;
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("url"), QStringLiteral("URL"), KesConfigLoaderRequired},
        {KesConfigValueClass::Number, QStringLiteral("clean"), QStringLiteral("Clean Query")},
        {KesConfigValueClass::Number, QStringLiteral("plus"), QStringLiteral("Spaces As Plus")},
    };
    KesConfigDictionaryTarget target;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, fallback ? QVariant(*fallback) : QVariant(),
                                                &target, extension ? extension->packageReader() : nullptr,
                                                error, manifest))
        return nullptr;
    service->m_urlString = target.value(QStringLiteral("url")).toString();
    service->m_cleanWhitespace = target.value(QStringLiteral("clean")).toBool();
    service->m_spacesAsPlus = target.value(QStringLiteral("plus")).toBool();
    return service;
}

const QStringList &KesURLService::allowedSchemes()
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto")};
    return schemes;
}

QString KesURLService::filledTemplate(const QString &urlTemplate, const QString &query, bool clean, bool plus,
                                      const QVariantMap &options)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString text = query.trimmed();
    if (clean)
        text.replace(whitespace, QStringLiteral(" "));
    const QString encoded = KesLinkActions::encodeQuery(text, plus);
    QHash<QString, QString> replacements = KesLinkActions::optionPlaceholderReplacements(
        options, [plus](const QString &value) { return KesLinkActions::encodeQuery(value, plus); });
    replacements.insert(QStringLiteral("***"), encoded);
    replacements.insert(QStringLiteral("{kestrix text}"), encoded);
    return KesPlaceholders::replacePlaceholders(urlTemplate, replacements);
}

void KesURLService::performWithInput(const QVariantMap &input, const QVariantMap &options,
                                     const std::shared_ptr<KesEvent> &event, const KesCancellationTokenPtr &,
                                     Completion completion)
{
    const std::shared_ptr<KesJSRef> module = actionModule();
    if (!module) {
        if (completion)
            completion(KesExecutionResult::generalFailureWithReason(
                QStringLiteral("Couldn't open URL from template")));
        return;
    }
    const QString query = input.value(QStringLiteral("text")).toString();
    // The scheme is decided here, on the address as it will be filled: the query and option values are
    // escaped, so only the template can name a scheme, and one made from the selection has none.
    const QUrl url(filledTemplate(m_urlString, query, m_cleanWhitespace, m_spacesAsPlus, options));
    const QString scheme = url.scheme().toLower();
    if (!allowedSchemes().contains(scheme)) {
        if (completion)
            completion(KesExecutionResult::generalFailureWithReason(
                scheme.isEmpty()
                    ? QStringLiteral("The URL template does not give a web or mail address")
                    : QStringLiteral("URLs with the scheme '%1' are not opened (only http, https and "
                                     "mailto)")
                          .arg(scheme)));
        return;
    }
    performScriptModule(module,
                        {m_urlString, query.isNull() ? QStringLiteral("") : query, m_cleanWhitespace,
                         m_spacesAsPlus, options},
                        event, QStringLiteral("open url"), QStringLiteral("Couldn't open URL from template"),
                        std::move(completion));
}
