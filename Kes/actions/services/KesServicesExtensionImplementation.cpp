#include "Kes/actions/services/KesServicesExtensionImplementation.h"

#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/core/KesMenuSeparator.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/actions/perform/KesAsyncRuntimeActionPerformer.h"
#include "Kes/actions/services/KesServiceKind.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesOptionsSnapshot.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/runtime/api/KesPlaceholders.h"
#include "Kes/runtime/api/KesSelectionWrapper.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVStringUtils.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/pasteboard/Pasteboard.h"

#include <QLocale>
#include <QUrl>

namespace {

constexpr uint kMaxTitleLength = 64;

QString standardized(const char *key)
{
    return KesTransform::std(QString::fromLatin1(key));
}

bool isDictionary(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

/// Strings as they are, booleans "1" or "0", numbers in decimal.
QString textForm(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return value.toString();
    }
}

QString capturedString(const QVariantMap &captured, const QString &type)
{
    const QVariant value = captured.value(type);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString joinedUrls(const QList<QUrl> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls)
        texts.append(url.toString());
    return texts.join(u'\n');
}

} // namespace

std::shared_ptr<KesServicesExtensionImplementation>
KesServicesExtensionImplementation::implementationWithConfig(
    const QVariantMap &config, const std::shared_ptr<const KesExtension> &owningExtension, KesErrorPtr *error)
{
    std::shared_ptr<KesServicesExtensionImplementation> implementation(
        new KesServicesExtensionImplementation());
    implementation->m_owningExtension = owningExtension;
    implementation->m_loadingExtension = owningExtension;

    static const KesConfigManifest rootManifest = {
        {KesConfigValueClass::Array, QStringLiteral("actions"), QStringLiteral("Actions")},
        {KesConfigValueClass::Dictionary, QStringLiteral("action"), QStringLiteral("Action")},
    };
    KesConfigDictionaryTarget root;
    const KesPackageReadingPtr reader = owningExtension ? owningExtension->packageReader() : nullptr;
    if (!KesExtensionConfigLoader::loadFromDict(config, QVariant(), &root, reader, error, rootManifest))
        return nullptr;
    const bool implicitAction =
        !root.contains(QStringLiteral("actions")) && !root.contains(QStringLiteral("action"));
    if (!implicitAction &&
        (config.contains(standardized("submenu")) || KesServiceClassForDictionary(config))) {
        KesSetErrorOut(error,
                       KesMakeError(nullptr, QStringLiteral("Root-level action fields must not be combined "
                                                            "with action/actions.")));
        return nullptr;
    }
    QList<KesServicesMenuItemPtr> items;
    const bool made = implementation->menuItemsWithConfig(config, &items, error);
    implementation->m_loadingExtension.reset();
    if (!made)
        return nullptr;
    if (items.isEmpty()) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("No actions defined.")));
        return nullptr;
    }
    implementation->m_menuItems = std::move(items);
    return implementation;
}

bool KesServicesExtensionImplementation::menuItemsWithConfig(const QVariantMap &config,
                                                             QList<KesServicesMenuItemPtr> *items,
                                                             KesErrorPtr *error) const
{
    const QVariant actions = config.value(standardized("Actions"));
    if (actions.isValid())
        return menuItemsWithActionValue(actions, config, items, error);
    const QVariant action = config.value(standardized("Action"));
    if (isDictionary(action))
        return menuItemsWithActionValue(action, config, items, error);
    KesErrorPtr itemError;
    KesServicesMenuItemPtr item = menuItemWithActionDictionary(config, config, true, &itemError);
    if (itemError) {
        KesSetErrorOut(error, itemError);
        return false;
    }
    if (item)
        items->append(std::move(item));
    return true;
}

bool KesServicesExtensionImplementation::menuItemsWithActionValue(const QVariant &value,
                                                                  const std::optional<QVariantMap> &fallback,
                                                                  QList<KesServicesMenuItemPtr> *items,
                                                                  KesErrorPtr *error) const
{
    const QVariantList elements = isDictionary(value) ? QVariantList{value} : value.toList();
    for (const QVariant &element : elements) {
        if (!isDictionary(element))
            continue; // not an action: skipped without an error
        KesErrorPtr itemError;
        KesServicesMenuItemPtr item =
            menuItemWithActionDictionary(element.toMap(), fallback, false, &itemError);
        if (!item) {
            KesSetErrorOut(error,
                           itemError ? itemError : KesMakeError(nullptr, QStringLiteral("Bad action.")));
            return false;
        }
        items->append(std::move(item));
    }
    return true;
}

KesServicesMenuItemPtr
KesServicesExtensionImplementation::menuItemWithActionDictionary(const QVariantMap &dictionary,
                                                                 const std::optional<QVariantMap> &fallback,
                                                                 bool implicitRoot, KesErrorPtr *error) const
{
    if (dictionary.value(standardized("separator")).toBool())
        return KesServicesMenuItem::separatorItem();
    const QVariant submenuValue = dictionary.value(standardized("submenu"));
    const bool hasSubmenu = submenuValue.isValid();
    QList<KesServicesMenuItemPtr> children;
    if (hasSubmenu && !menuItemsWithActionValue(submenuValue, std::nullopt, &children, error))
        return nullptr;
    const KesServiceKind *kind = KesServiceClassForDictionary(dictionary);
    if (!hasSubmenu && !kind && implicitRoot)
        return nullptr;
    KesServicePtr service;
    if (kind) {
        const KesServiceKind::Maker maker = KesServiceKind::maker(kind->className);
        if (!maker) {
            KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@ actions are not available."),
                                               kind->displayName));
            return nullptr;
        }
        service = maker(dictionary, fallback, m_loadingExtension, error);
    } else {
        service = KesService::serviceWithPlist(dictionary, fallback, m_loadingExtension, error);
    }
    if (!service) {
        // An extension may declare many actions: name the one the author has to mend.
        const QString title = dictionary.value(standardized("title")).toString();
        if (error && *error && !title.isEmpty())
            *error = KesMakeErrorWithCode((*error)->underlyingError(), (*error)->code(),
                                          QStringLiteral("Action \"%@\": %@"), title,
                                          (*error)->localizedDescription());
        return nullptr;
    }
    return KesServicesMenuItem::itemWithService(std::move(service), children, !kind && hasSubmenu);
}

void KesServicesExtensionImplementation::menuNodesForResolvedActionItem(
    const std::shared_ptr<KesResolvedActionItem> &item, const std::shared_ptr<KesEvent> &event,
    KesActionProvider::MenuNodesCompletion completion) const
{
    QList<std::shared_ptr<KesMenuNode>> nodes;
    for (const KesServicesMenuItemPtr &menuItem : m_menuItems) {
        if (std::shared_ptr<KesMenuNode> node = menuNodeForMenuItem(menuItem, event, item))
            nodes.append(std::move(node));
    }
    if (completion)
        completion(nodes);
}

std::shared_ptr<KesMenuNode> KesServicesExtensionImplementation::menuNodeForMenuItem(
    const KesServicesMenuItemPtr &menuItem, const std::shared_ptr<KesEvent> &event,
    const std::shared_ptr<KesResolvedActionItem> &actionItem) const
{
    if (!menuItem)
        return nullptr;
    if (menuItem->separator())
        return KesMenuSeparator::separator();
    const KesServicePtr &service = menuItem->service();
    if (!service || !service->flags())
        return nullptr;
    const QVariantMap options =
        actionItem ? KesOptionsDictionaryForHost(actionItem, KesOptionsExposure::Public, true)
                   : QVariantMap();
    const KesActionProviderFlagsPtr matched =
        service->flags()->flagsMatchingEvent(event, actionItem, options);
    if (!matched)
        return nullptr;
    KesMenuNodeList children;
    for (const KesServicesMenuItemPtr &child : menuItem->submenu()) {
        if (std::shared_ptr<KesMenuNode> node = menuNodeForMenuItem(child, event, actionItem))
            children.append(std::move(node));
    }
    const QString title = actualDisplayNameForService(*service, event, actionItem);
    if (menuItem->submenuOnly())
        return KesMenuSubmenu::submenuWithTitle(title, service->icon(), children,
                                                service->flags()->wantsInitialDisplay());
    std::shared_ptr<KesMenuAction> action;
    if (service->isPlainService()) {
        action =
            std::make_shared<KesMenuAction>(title, service->icon(), nullptr, KesActionPerformer::Block());
    } else {
        auto performBlock = [service, actionItem](const std::shared_ptr<KesEvent> &performedEvent,
                                                  KesAsyncRuntimeActionPerformer::Completion completion) {
            const QVariantMap values =
                actionItem ? KesOptionsDictionaryForHost(actionItem, KesOptionsExposure::All, false)
                           : QVariantMap();
            const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
            const KesRuntimeInvocationStatePtr state = frame ? frame->state() : nullptr;
            const KesCancellationTokenPtr stopToken = state ? state->stopToken() : nullptr;
            auto work = [service, actionItem, performedEvent, values, frame, stopToken,
                         completion = std::move(completion)]() mutable {
                const auto run = [&] {
                    const QVariantMap input = callDictForEvent(performedEvent, *service, actionItem);
                    service->performWithInput(input, values, performedEvent, stopToken,
                                              std::move(completion));
                };
                if (frame)
                    KesJSRuntime::sharedInstance().withFrame(frame, run);
                else
                    run();
            };
            if (service->background())
                XVDispatchBackground(std::move(work));
            else
                XVDispatchMainAsync(std::move(work));
        };
        auto performer = std::make_shared<KesAsyncRuntimeActionPerformer>(actionItem, event, matched,
                                                                          std::move(performBlock));
        action = std::make_shared<KesMenuAction>(title, service->icon(), children, matched, performer);
    }
    action->setWantsPrimaryDisplay(service->flags()->wantsPrimaryDisplay());
    return action;
}

QString KesServicesExtensionImplementation::actualDisplayNameForService(
    const KesService &service, const std::shared_ptr<KesEvent> &event,
    const std::shared_ptr<KesResolvedActionItem> &actionItem)
{
    QString title = service.localizedTitle();
    static const QString words = QStringLiteral("{kestrix wordcount}");
    static const QString characters = QStringLiteral("{kestrix charcount}");
    if (event && (title.contains(words) || title.contains(characters))) {
        std::shared_ptr<KesIntel> intel = event->intel();
        if (!intel)
            intel = std::make_shared<KesIntel>(event);
        title.replace(words, QString::number(intel->wordCount()));
        title.replace(characters, QString::number(intel->characterCount()));
    }
    if (actionItem && title.contains(QStringLiteral("{kestrix option "))) {
        title = replaceOptionPlaceholders(
            KesOptionsDictionaryForHost(actionItem, KesOptionsExposure::Public, true), title);
    }
    return XVTruncateString(title, kMaxTitleLength);
}

QHash<QString, QString>
KesServicesExtensionImplementation::optionPlaceholderReplacements(const QVariantMap &options,
                                                                  const Transform &transform)
{
    QHash<QString, QString> replacements;
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const QString text = textForm(it.value());
        replacements.insert(QStringLiteral("{kestrix option %1}").arg(it.key()),
                            transform ? transform(text) : text);
    }
    return replacements;
}

QString KesServicesExtensionImplementation::replaceOptionPlaceholders(const QVariantMap &options,
                                                                      const QString &text,
                                                                      const Transform &transform)
{
    return KesPlaceholders::replacePlaceholders(text, optionPlaceholderReplacements(options, transform));
}

QVariantMap
KesServicesExtensionImplementation::callDictForEvent(const std::shared_ptr<KesEvent> &event,
                                                     const KesService &service,
                                                     const std::shared_ptr<KesResolvedActionItem> &actionItem)
{
    QVariantMap input;
    const auto put = [&input](const char *key, const QString &value) {
        input.insert(QString::fromLatin1(key), value.isNull() ? QStringLiteral("") : value);
    };
    put("extension identifier", actionItem ? actionItem->providerIdentifier() : QString());
    put("action identifier", service.identifier());
    put("modifier flags", QString::number(KesCurrentModifierKeys()));
    const QLocale locale = QLocale::system();
    put("decimal separator", locale.decimalPoint());
    put("grouping separator", locale.groupSeparator());
    if (!event) {
        for (const char *key :
             {"text", "full text", "urlencoded text", "html", "raw html", "markdown", "rtf",
              "bundle identifier", "app name", "browser title", "browser url", "urls", "emails", "paths"})
            put(key, QString());
        return input;
    }
    KesSelectionWrapper selection(event);
    const QString matched = selection.matchedText().isEmpty() ? selection.text() : selection.matchedText();
    put("text", matched);
    put("full text", selection.text());
    put("urlencoded text", XVPercentEscapeQueryValue(matched));
    put("html", selection.html());
    put("markdown", selection.markdown());
    const QVariantMap captured = event->capturedData();
    put("raw html", capturedString(captured, platform::kPasteboardHtmlType));
    put("rtf", capturedString(captured, platform::kPasteboardRtfType));
    put("bundle identifier", event->app());
    put("app name", event->appName());
    if (!XVDefaults::defaults().boolForKey(QStringLiteral("DisableBrowserInfoCapture")))
        event->captureBrowserInfo();
    put("browser title", event->browserTitle().value_or(QString()));
    put("browser url", event->browserUrl().value_or(QString()));
    std::shared_ptr<KesIntel> intel = event->intel();
    if (!intel)
        intel = std::make_shared<KesIntel>(event);
    put("urls", joinedUrls(intel->urls()));
    put("emails", intel->emails().join(u'\n'));
    put("paths", intel->paths().join(u'\n'));
    return input;
}

std::shared_ptr<const KesIcon> KesServicesExtensionImplementation::suggestIcon() const
{
    std::function<std::shared_ptr<const KesIcon>(const QList<KesServicesMenuItemPtr> &)> walk =
        [&walk](const QList<KesServicesMenuItemPtr> &items) -> std::shared_ptr<const KesIcon> {
        for (const KesServicesMenuItemPtr &item : items) {
            if (item->service() && item->service()->icon())
                return item->service()->icon();
            if (std::shared_ptr<const KesIcon> icon = walk(item->submenu()))
                return icon;
        }
        return nullptr;
    };
    return walk(m_menuItems);
}
