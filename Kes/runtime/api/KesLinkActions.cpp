#include "Kes/runtime/api/KesLinkActions.h"

#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesFileUrlCheck.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/runtime/api/KesClipboardActions.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "Kes/runtime/api/KesPlaceholders.h"
#include "Platform/javascript/JSContext.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {
const QString kCopyOnSearchKey = QStringLiteral("CopyOnSearch");

void logToHost(const KesRuntimeHostPtr &host, const QString &line)
{
    if (host)
        host->logMessage(line);
}

QString textForm(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default:
        return value.toString();
    }
}
} // namespace

std::optional<QUrl> KesLinkActions::urlFromValue(const QVariant &value)
{
    QString text;
    switch (value.typeId()) {
    case QMetaType::QUrl:
        return value.toUrl().isValid() ? std::optional<QUrl>(value.toUrl()) : std::nullopt;
    case QMetaType::QString:
        text = value.toString();
        break;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        const QVariant url = map.value(QStringLiteral("url")), href = map.value(QStringLiteral("href"));
        if (url.typeId() == QMetaType::QString && !url.toString().isEmpty())
            text = url.toString();
        else if (href.typeId() == QMetaType::QString)
            text = href.toString().replace(QLatin1Char('+'), QStringLiteral("%20"));
        break;
    }
    default:
        return std::nullopt;
    }
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

bool KesLinkActions::isOpenableUrl(const std::optional<QUrl> &url)
{
    if (!url || url->scheme().isEmpty())
        return false;
    return !(XVExtensions::isWebURL(*url) && url->host().isEmpty());
}

platform::JSValue KesLinkActions::openUrl(const std::shared_ptr<KesEvent> &event, const QVariant &argument,
                                          const QVariantMap &options)
{
    const KesRuntimeHostPtr host = KesCurrentRuntimeHost();
    const std::optional<QUrl> url = urlFromValue(argument);
    if (!isOpenableUrl(url)) {
        logToHost(host, QStringLiteral("openUrl: ignoring invalid URL: %1")
                            .arg(KesMethodsWrapper::describe(argument, true)));
        KesThrowJSException(QStringLiteral("openUrl: not a valid url"));
        return platform::JSValue();
    }
    // Opening a program or a desktop entry runs it: only what may run programs may do that.
    if (url->isLocalFile() && !KesFileUrlCheck::opensAsDocument(*url) &&
        !(host && host->hasScriptEntitlement())) {
        XVLogError(
            QStringLiteral("openUrl refused a file that would run, from an extension without the 'script' "
                           "entitlement"));
        logToHost(host, QStringLiteral("openUrl: refusing to open a file that would run (%1) without the "
                                       "'script' entitlement")
                            .arg(KesFileUrlCheck::mimeTypeOfTarget(*url)));
        KesThrowJSException(QStringLiteral("openUrl: opening a program needs the 'script' entitlement"));
        return platform::JSValue();
    }
    const QVariant appOption = options.value(QStringLiteral("app"));
    const QString app = appOption.typeId() == QMetaType::QString ? appOption.toString() : QString();
    const bool backgroundTab =
        KesMethodsWrapper::boolOption(options, QStringLiteral("backgroundTab"), false) ||
        KesMethodsWrapper::alternateActionShift();
    const bool activate = KesMethodsWrapper::boolOption(options, QStringLiteral("activate"), true);
    if (!platform::JSContext::current()) {
        logToHost(host, QStringLiteral("openUrl requires a JS context; opening nothing"));
        return platform::JSValue();
    }

    KesClipboardActions::Completion completion;
    platform::JSValue promise = KesClipboardActions::beginExternalWait(
        QStringLiteral("openUrl"), &completion,
        [](const QString &error) { return QStringLiteral("openUrl error: ") + error; });
    const QString fromApp = event ? event->app() : QString();
    const qint32 fromPid = event ? event->pid() : 0;
    const QUrl target = *url;
    XVWarpToMain([host, target, app, fromApp, fromPid, backgroundTab, activate, completion] {
        logToHost(host, QStringLiteral(
                            "Opening URL '%1' with app '%2' from app '%3', backgroundTab=%4, activate=%5")
                            .arg(KesMethodsWrapper::describe(target, true), app, fromApp)
                            .arg(backgroundTab ? 1 : 0)
                            .arg(activate ? 1 : 0));
        const KesBrowserHelper::Completion done = [completion](const QString &error) {
            completion(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        };
        if (!app.isEmpty())
            KesBrowserHelper::openUrlWithApp(target, app, fromApp, fromPid, backgroundTab, activate, done);
        else if (XVExtensions::isWebURL(target))
            KesBrowserHelper::openUrl(target, fromApp, fromPid, backgroundTab, activate, done);
        else
            KesBrowserHelper::openUrl(target, activate, done);
    });
    return promise;
}

QString KesLinkActions::encodeQuery(const QString &text, bool plus)
{
    QString encoded = XVPercentEscapeQueryValue(text);
    if (encoded.isNull())
        encoded = QString("");
    if (plus)
        encoded.replace(QStringLiteral("%20"), QStringLiteral("+"));
    return encoded;
}

QHash<QString, QString>
KesLinkActions::optionPlaceholderReplacements(const QVariantMap &optionValues,
                                              const std::function<QString(const QString &)> &transform)
{
    QHash<QString, QString> replacements;
    for (auto it = optionValues.cbegin(); it != optionValues.cend(); ++it)
        replacements.insert(QStringLiteral("{kestrix option %1}").arg(it.key()),
                            transform(textForm(it.value())));
    return replacements;
}

platform::JSValue KesLinkActions::openTemplateUrl(const KesMethodsWrapper &methods,
                                                  const QVariant &urlTemplate, const QVariant &query,
                                                  const QVariantMap &options)
{
    if (urlTemplate.typeId() != QMetaType::QString) {
        if (const KesRuntimeHostPtr host = KesCurrentRuntimeHost())
            host->logMessage(QStringLiteral("openTemplateUrl: template is not a string: %1")
                                 .arg(KesMethodsWrapper::describe(urlTemplate, false)));
        KesThrowJSException(QStringLiteral("openTemplateUrl: template is not a string"));
        return platform::JSValue();
    }
    static const QRegularExpression words(QStringLiteral("[^\\s]+"));
    QString text = query.typeId() == QMetaType::QString ? query.toString().trimmed() : QString("");
    if (KesMethodsWrapper::boolOption(options, QStringLiteral("clean"), false)) {
        QStringList runs;
        for (QRegularExpressionMatchIterator it = words.globalMatch(text); it.hasNext();)
            runs.append(it.next().captured());
        text = runs.join(QLatin1Char(' '));
    }
    const bool verbatim = KesMethodsWrapper::boolOption(options, QStringLiteral("verbatim"),
                                                        KesMethodsWrapper::alternateActionOption());
    const bool plus = KesMethodsWrapper::boolOption(options, QStringLiteral("plus"), false);
    const QString encoded = encodeQuery(verbatim ? QStringLiteral("\"%1\"").arg(text) : text, plus);

    QHash<QString, QString> replacements =
        optionPlaceholderReplacements(options.value(QStringLiteral("options")).toMap(),
                                      [plus](const QString &value) { return encodeQuery(value, plus); });
    replacements.insert(QStringLiteral("***"), encoded);
    replacements.insert(QStringLiteral("{kestrix text}"), encoded);
    const QString urlText = KesPlaceholders::replacePlaceholders(urlTemplate.toString(), replacements);

    if (KesMethodsWrapper::boolOption(options, QStringLiteral("copy"),
                                      XVDefaults::defaults().boolForKey(kCopyOnSearchKey)))
        methods.copyText(text, QVariantMap());
    return methods.openUrl(urlText, options);
}
