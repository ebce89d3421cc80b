#include "Kes/actions/perform/KesActionFlags.h"

#include "Kes/actions/perform/KesPerformingDelegate.h"
#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSWatchdog.h"
#include "Kes/runtime/KesOptionsSnapshot.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVRegexUtils.h"

#include "Platform/javascript/JSContext.h"

#include <mutex>

namespace {

const QString kResultSuffix = QStringLiteral("-result");

QString key(const char *displayKey)
{
    return QString::fromLatin1(displayKey);
}

QSet<QString> stringSet(const QVariant &value)
{
    QSet<QString> set;
    for (const QVariant &element : value.toList())
        set.insert(element.toString());
    return set;
}

std::mutex &badRegexesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<QSet<QString>> &badRegexesCache()
{
    static auto *cache = new std::optional<QSet<QString>>;
    return *cache;
}

/// The event's text analysis; a mock event without one gets a fresh one for the check.
std::shared_ptr<KesIntel> intelOf(const std::shared_ptr<KesEvent> &event)
{
    if (std::shared_ptr<KesIntel> intel = event->intel())
        return intel;
    return std::make_shared<KesIntel>(event);
}

void logToCurrentHost(const QString &message)
{
    if (const KesRuntimeHostPtr host = KesCurrentRuntimeHost())
        host->logMessage(message);
}

} // namespace

std::shared_ptr<const KesActionFlags>
KesActionFlags::flagsWithDictionary(const QVariantMap &dictionary, const KesActionProviderFlagsPtr &baseFlags,
                                    const KesExtension *loadingExtension, KesErrorPtr *error)
{
    auto flags = std::make_shared<KesActionFlags>();
    if (const auto *base = dynamic_cast<const KesActionFlags *>(baseFlags.get())) {
        // Not the raw expression (already sorted) and never a match.
        *flags = *base;
        flags->m_match.reset();
    } else {
        flags->m_requirements = {QStringLiteral("text")};
    }
    bool requirementsGiven = static_cast<bool>(dynamic_cast<const KesActionFlags *>(baseFlags.get()));
    const KesPackageReadingPtr reader = loadingExtension ? loadingExtension->packageReader() : nullptr;

    static const KesConfigManifest appsManifest = {
        {KesConfigValueClass::Array, QStringLiteral("apps"), key("Apps")},
        {KesConfigValueClass::Dictionary, QStringLiteral("app"), key("App")},
    };
    KesConfigDictionaryTarget apps;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, QVariant(), &apps, reader, error, appsManifest))
        return nullptr;
    if (apps.contains(QStringLiteral("apps")) || apps.contains(QStringLiteral("app"))) {
        const QVariantList entries = apps.contains(QStringLiteral("apps"))
                                         ? apps.value(QStringLiteral("apps")).toList()
                                         : QVariantList{apps.value(QStringLiteral("app"))};
        QList<KesExtensionAssociatedAppPtr> made;
        for (const QVariant &entry : entries) {
            KesErrorPtr appError;
            KesExtensionAssociatedAppPtr app = KesExtensionAssociatedApp::appWithDictionary(
                KesTransform::dictionaryWithStandardizedKeys(entry.toMap()), reader, &appError);
            if (!app) {
                KesSetErrorOut(error, appError
                                          ? appError
                                          : KesMakeError(nullptr, QStringLiteral("Bad associated app.")));
                return nullptr;
            }
            made.append(std::move(app));
        }
        flags->m_associatedApps = std::move(made);
    }

    static const KesConfigManifest manifest = {
        {KesConfigValueClass::Number, QStringLiteral("captureHtml"), key("Capture HTML")},
        {KesConfigValueClass::Number, QStringLiteral("captureRtf"), key("Capture RTF")},
        {KesConfigValueClass::Number, QStringLiteral("stayVisible"), key("Stay Visible")},
        {KesConfigValueClass::Number, QStringLiteral("wantsPrimaryDisplay"), key("Wants Primary Display")},
        {KesConfigValueClass::Number, QStringLiteral("wantsInitialDisplay"), key("Wants Initial Display")},
        {KesConfigValueClass::Number, QStringLiteral("restorePasteboard"), key("Restore Pasteboard")},
        {KesConfigValueClass::Set, QStringLiteral("requirements"), key("Requirements"),
         KesConfigLoaderStringArray | KesConfigLoaderAllowEmptyArray},
        {KesConfigValueClass::Set, QStringLiteral("requiredApps"), key("Required Apps"),
         KesConfigLoaderStringArray},
        {KesConfigValueClass::Set, QStringLiteral("excludedApps"), key("Excluded Apps"),
         KesConfigLoaderStringArray},
        {KesConfigValueClass::Object, QStringLiteral("regex"), key("Regex"), KesConfigLoaderScriptRegExp},
        {KesConfigValueClass::String, QStringLiteral("before"), key("Before")},
        {KesConfigValueClass::String, QStringLiteral("after"), key("After")},
    };
    KesConfigDictionaryTarget values;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, QVariant(), &values, reader, error, manifest))
        return nullptr;
    const auto number = [&values](const char *property, bool &field) {
        const QVariant value = values.value(QString::fromLatin1(property));
        if (value.isValid())
            field = value.toBool();
    };
    number("captureHtml", flags->m_captureHtml);
    number("captureRtf", flags->m_captureRtf);
    number("stayVisible", flags->m_stayVisible);
    number("wantsPrimaryDisplay", flags->m_wantsPrimaryDisplay);
    number("wantsInitialDisplay", flags->m_wantsInitialDisplay);
    if (const QVariant restore = values.value(QStringLiteral("restorePasteboard")); restore.isValid())
        flags->m_restorePasteboard = restore.toBool();
    if (values.contains(QStringLiteral("requirements"))) {
        flags->m_requirements = stringSet(values.value(QStringLiteral("requirements")));
        requirementsGiven = true;
    }
    if (!requirementsGiven)
        flags->m_requirements = {QStringLiteral("text")};
    if (values.contains(QStringLiteral("requiredApps")))
        flags->m_requiredApps = stringSet(values.value(QStringLiteral("requiredApps")));
    if (values.contains(QStringLiteral("excludedApps")))
        flags->m_excludedApps = stringSet(values.value(QStringLiteral("excludedApps")));
    if (values.contains(QStringLiteral("before")))
        flags->m_before = values.value(QStringLiteral("before")).toString();
    if (values.contains(QStringLiteral("after")))
        flags->m_after = values.value(QStringLiteral("after")).toString();

    // The action's own expression replaces an inherited one of either kind.
    const QVariant regex = values.value(QStringLiteral("regex"));
    if (regex.typeId() == qMetaTypeId<std::shared_ptr<KesJSRef>>()) {
        flags->m_jsRegexRef = regex.value<std::shared_ptr<KesJSRef>>();
        flags->m_nativeRegex.clear();
    } else if (regex.typeId() == QMetaType::QString) {
        flags->m_nativeRegex = regex.toString();
        flags->m_jsRegexRef.reset();
    }
    if (!flags->m_nativeRegex.isEmpty() &&
        (!xv_isRegexValid(flags->m_nativeRegex) || badRegexes().contains(flags->m_nativeRegex))) {
        KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Bad regex")));
        return nullptr;
    }
    return flags;
}

QSet<QString> KesActionFlags::requestedContentTypes() const
{
    QSet<QString> types;
    if (m_captureHtml)
        types.insert(QStringLiteral("public.html"));
    if (m_captureRtf)
        types.insert(QStringLiteral("public.rtf"));
    return types;
}

QSet<QString> KesActionFlags::badRegexes()
{
    std::lock_guard lock(badRegexesMutex());
    if (!badRegexesCache())
        badRegexesCache() = XVConfigUtils::setFromArrayWithConfigName(QStringLiteral("BadRegexes"));
    return *badRegexesCache();
}

void KesActionFlags::resetBadRegexesForTesting()
{
    std::lock_guard lock(badRegexesMutex());
    badRegexesCache().reset();
}

// Conditions

std::optional<KesActionFlags::Match> KesActionFlags::checkConditions(const std::shared_ptr<KesEvent> &event,
                                                                     const QVariantMap &options) const
{
    if (!event)
        return std::nullopt;
    if (!checkRequirements(m_requirements, event, options))
        return std::nullopt;
    if (!checkRequiredApps(m_requiredApps, m_excludedApps, event))
        return std::nullopt;
    return checkTextConditions(event);
}

std::optional<KesActionFlags::Match>
KesActionFlags::checkConditions(const std::shared_ptr<KesEvent> &event,
                                const std::shared_ptr<KesResolvedActionItem> &item) const
{
    const QVariantMap options =
        item ? KesOptionsDictionaryForHost(item, KesOptionsExposure::Public, true) : QVariantMap();
    return checkConditions(event, options);
}

KesActionProviderFlagsPtr KesActionFlags::flagsMatchingEvent(const std::shared_ptr<KesEvent> &event,
                                                             const std::shared_ptr<KesResolvedActionItem> &,
                                                             const QVariantMap &options) const
{
    std::optional<Match> match = checkConditions(event, options);
    if (!match)
        return nullptr;
    auto matched = std::make_shared<KesActionFlags>(*this);
    matched->m_match = std::move(match);
    return matched;
}

bool KesActionFlags::checkRequirements(const QSet<QString> &requirements,
                                       const std::shared_ptr<KesEvent> &event, const QVariantMap &options)
{
    if (!event)
        return false;
    for (const QString &requirement : requirements) {
        const bool negated = requirement.startsWith(u'!');
        const QString keyword = negated ? requirement.mid(1) : requirement;
        if (passes(keyword, event, options) == negated)
            return false;
    }
    return true;
}

bool KesActionFlags::passes(const QString &keyword, const std::shared_ptr<KesEvent> &event,
                            const QVariantMap &options)
{
    static const QString optionPrefix = QStringLiteral("option-");
    if (keyword.startsWith(optionPrefix)) {
        const QStringList parts = keyword.mid(optionPrefix.size()).split(u'=');
        if (parts.size() != 2)
            return false;
        const QVariant value = options.value(parts.at(0));
        return value.isValid() && value.toString() == parts.at(1);
    }
    static const QSet<QString> known = {
        QStringLiteral("text"),     QStringLiteral("copy"),    QStringLiteral("html"),
        QStringLiteral("cut"),      QStringLiteral("paste"),   QStringLiteral("formatting"),
        QStringLiteral("url"),      QStringLiteral("httpurl"), QStringLiteral("urls"),
        QStringLiteral("httpurls"), QStringLiteral("isurl"),   QStringLiteral("email"),
        QStringLiteral("emails"),   QStringLiteral("path"),
    };
    if (!known.contains(keyword))
        return true;
    const std::shared_ptr<KesIntel> intel = intelOf(event);
    if (keyword == u"text" || keyword == u"copy" || keyword == u"html")
        return intel->copyAvailable();
    if (keyword == u"cut")
        return intel->cutAvailable();
    if (keyword == u"paste")
        return intel->pasteAvailable();
    if (keyword == u"formatting")
        return intel->hasFormattingControls();
    if (keyword == u"url" || keyword == u"httpurl")
        return intel->urls().size() == 1;
    if (keyword == u"urls" || keyword == u"httpurls")
        return !intel->urls().isEmpty();
    if (keyword == u"isurl")
        return intel->isUrl();
    if (keyword == u"email")
        return intel->emails().size() == 1;
    if (keyword == u"emails")
        return !intel->emails().isEmpty();
    return intel->paths().size() == 1; // "path"
}

bool KesActionFlags::checkRequiredApps(const QSet<QString> &requiredApps, const QSet<QString> &excludedApps,
                                       const std::shared_ptr<KesEvent> &event)
{
    const QString app = event ? event->app() : QString();
    if (!requiredApps.isEmpty())
        return requiredApps.contains(app);
    return excludedApps.isEmpty() || !excludedApps.contains(app);
}

std::optional<QString> KesActionFlags::subjectForEvent(const std::shared_ptr<KesEvent> &event) const
{
    const auto has = [this](const char *keyword) {
        return m_requirements.contains(QLatin1String(keyword));
    };
    if (has("httpurl") || has("url") || has("isurl")) {
        const QList<QUrl> urls = intelOf(event)->urls();
        if (urls.isEmpty())
            return std::nullopt;
        return urls.first().toString(QUrl::FullyEncoded);
    }
    if (has("email")) {
        const QStringList emails = intelOf(event)->emails();
        if (emails.isEmpty())
            return std::nullopt;
        return emails.first();
    }
    if (has("path")) {
        const QStringList paths = intelOf(event)->paths();
        if (paths.isEmpty())
            return std::nullopt;
        return paths.first();
    }
    const QString text = event->selectedText();
    return text.isNull() ? QStringLiteral("") : text;
}

std::optional<KesActionFlags::Match>
KesActionFlags::checkTextConditions(const std::shared_ptr<KesEvent> &event) const
{
    if (!event)
        return std::nullopt;
    const std::optional<QString> subject = subjectForEvent(event);
    if (!subject)
        return std::nullopt;
    Match match;
    if (m_jsRegexRef) {
        // The RegExp is shared by every event of the action: only the runtime queue touches it, and its
        // lastIndex is reset around each use.
        const std::optional<Match> found = KesJSQueues::runSyncOnJSQueue([&]() -> std::optional<Match> {
            const platform::JSValue regex = m_jsRegexRef->value();
            const platform::JSContextPtr context = regex.context();
            if (regex.isEmpty() || !context)
                return std::nullopt;
            const QString lastIndex = QStringLiteral("lastIndex");
            // exec may be the extension's own (or a pattern that backtracks without end): it is held
            // to the watchdog like every entry into script, and one it ended matches nothing.
            KesJSWatchdog::Scope watch(KesJSWatchdog::limitsForPhase(KesRuntimePhase::Action));
            regex.setProperty(lastIndex, context->makeNumber(0));
            const platform::JSValue result =
                regex.invokeMethod(QStringLiteral("exec"), {context->makeString(*subject)});
            if (watch.reason() != KesJSWatchdog::Reason::None) {
                context->discardTermination();
                context->clearException();
                const KesRuntimeHostPtr host = KesCurrentRuntimeHost();
                XVLogError(QStringLiteral("[%@] regex refused: %@"), host ? host->localizedName() : QString(),
                           watch.message());
                return std::nullopt;
            }
            regex.setProperty(lastIndex, context->makeNumber(0));
            context->clearException();
            if (!result.isArray())
                return std::nullopt;
            Match m;
            m.regexResult = KesJSRef::refWithValue(result);
            m.matchedText = result.propertyAtIndex(0).toString();
            return m;
        });
        if (!found)
            return std::nullopt;
        match = *found;
    } else if (!m_nativeRegex.isEmpty()) {
        match.captures = xv_captureComponentsMatchedByRegex(*subject, m_nativeRegex);
        if (match.captures.isEmpty())
            return std::nullopt;
        match.matchedText = match.captures.first();
    } else {
        match.matchedText = *subject;
    }
    if (match.matchedText.isNull())
        match.matchedText = QStringLiteral("");
    return match;
}

// Missing applications

bool KesActionFlags::missingAssociatedApp() const
{
    for (const KesExtensionAssociatedAppPtr &app : m_associatedApps) {
        if (app->checkInstalled() && !app->isInstalled()) {
            doMissingAppMessage(*app);
            return true;
        }
    }
    return false;
}

void KesActionFlags::doMissingAppMessage(const KesExtensionAssociatedApp &app)
{
    const std::shared_ptr<KesPerformingDelegate> delegate = KesPerformingDelegate::shared();
    if (!delegate)
        return;
    const bool visit = delegate->confirmAlert(
        platform::format(QStringLiteral("Missing App: %@"), app.name()),
        platform::format(
            QStringLiteral("Kestrix can't find %@ on this computer. You probably need to install it."),
            app.name()),
        platform::format(QStringLiteral("Visit %@ Website"), app.name()), QStringLiteral("Cancel"));
    if (!visit)
        return;
    // The link comes from the extension: only a web page reaches the system's handler.
    const QUrl link = app.link();
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || (scheme != u"http" && scheme != u"https")) {
        XVLogError(QStringLiteral("Not opening the link of '%@': not an http or https address"), app.name());
        return;
    }
    KesBrowserHelper::openUrl(link);
}

// Steps

void KesActionFlags::performBeforeAction(const std::shared_ptr<KesEvent> &event) const
{
    if (m_before.isEmpty())
        return;
    logToCurrentHost(platform::format(QStringLiteral("Performing 'before' action: %@"), m_before));
    performPrepostAction(m_before, event, nullptr);
}

void KesActionFlags::performAfterAction(const std::shared_ptr<KesEvent> &event,
                                        const KesExecutionResultPtr &result, bool *failed) const
{
    if (m_after.isEmpty())
        return;
    if (m_after.endsWith(kResultSuffix) && (!result || result->text().isEmpty())) {
        const KesRuntimeHostPtr host = KesCurrentRuntimeHost();
        XVLogError(QStringLiteral("[%@] error: '%@' was specified, but there was no output text"),
                   host ? host->localizedName() : QString(), m_after);
        logToCurrentHost(
            platform::format(QStringLiteral("'%@' was specified but there is no result text"), m_after));
        if (failed)
            *failed = true;
        return;
    }
    logToCurrentHost(platform::format(QStringLiteral("Performing 'after' action: %@"), m_after));
    performPrepostAction(m_after, event, result);
}

void KesActionFlags::performPrepostAction(const QString &step, const std::shared_ptr<KesEvent> &event,
                                          const KesExecutionResultPtr &result) const
{
    if (!event)
        return;
    const KesMethodsWrapper methods(event);
    if (result) {
        const QString text = result->text();
        if (step == u"copy-result") {
            methods.copyText(text, {});
            return;
        }
        if (step == u"paste-result") {
            QVariantMap options;
            if (m_restorePasteboard)
                options.insert(QStringLiteral("restore"), *m_restorePasteboard);
            methods.pasteText(text, options);
            return;
        }
        if (step == u"show-result") {
            methods.showText(text, {});
            return;
        }
        if (step == u"preview-result") {
            methods.showText(text, {{QStringLiteral("preview"), true}});
            return;
        }
    }
    if (step == u"cut" || step == u"copy" || step == u"paste") {
        methods.performCommand(step, {});
    } else if (step == u"paste-plain") {
        methods.performCommand(QStringLiteral("paste"),
                               {{QStringLiteral("transform"), QStringLiteral("plain")}});
    } else if (step == u"copy-selection") {
        methods.copyText(event->selectedText(), {});
    } else if (step == u"kestrix-appear") {
        methods.appear();
    } else if (step == u"show-status") {
        if (!result || result->status() == KesExecutionStatusSuccess)
            methods.showSuccess();
    }
}
