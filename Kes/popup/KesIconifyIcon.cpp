#include "Kes/popup/KesIconifyIcon.h"

#include "Kes/popup/KesIconDecoding.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesRequester.h"
#include "Kes/shell/core/KesConstants.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"

#include <QRegularExpression>

namespace {

const QString kPrefix = QStringLiteral("iconify");
const QString kBaseKey = QStringLiteral("IconifyBase");
const QString kPublicService = QStringLiteral("https://api.iconify.design");

QImage svgImage(const QString &svg)
{
    return KesIconDecoding::imageWithData(svg.toUtf8(), QStringLiteral("image/svg+xml"));
}

} // namespace

QStringList KesIconifyIcon::prefixes() const
{
    return {kPrefix};
}

QString KesIconifyIcon::serviceBaseUrl()
{
    const QVariant set = XVDefaults::defaults().objectForKey(kBaseKey);
    if (set.typeId() == QMetaType::QString && !set.toString().isEmpty())
        return set.toString();
    const QString constant = KesConstants::stringNamed(kBaseKey);
    return constant.isEmpty() ? kPublicService : constant;
}

static const QRegularExpression &payloadPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z0-9]+(?:-[a-z0-9]+)*):([a-z0-9]+(?:-[a-z0-9]+)*)$"));
    return pattern;
}

bool KesIconifyIcon::isValidPayload(const QString &payload)
{
    return payloadPattern().match(payload).hasMatch();
}

void KesIconifyIcon::updateWithPrefixPayload(const QString &, const QString &payload)
{
    const QRegularExpressionMatch m = payloadPattern().match(payload);
    if (!m.hasMatch()) {
        failWithErrorCode(KesIconErrorInvalidSpecifier);
        return;
    }
    const QString set = m.captured(1);
    const QString name = m.captured(2);
    const QVariant cached = cachedObjectForPrefix(kPrefix, payload);
    if (cached.typeId() == QMetaType::QVariantMap) {
        applyIconSet(cached.toMap(), name, payload);
        return;
    }
    setIsAsync(true);
    // The set and the name are lower-case letters, digits and dashes: nothing in them needs escaping.
    const QUrl url(serviceBaseUrl() + QLatin1Char('/') + set + QStringLiteral(".json?icons=") + name);
    const std::weak_ptr<KesIcon> weak = weak_from_this();
    KesRequester::sharedInstance().get(
        url, KesRequester::Limits{kIdleTimeoutMs, kTotalTimeoutMs, kMaxAnswerBytes},
        [weak, name, payload](const std::optional<QByteArray> &, const QVariant &body, const QString &,
                              int status, const std::optional<QVariantMap> &) {
            // An icon released before its answer is simply not updated.
            if (const auto icon = std::static_pointer_cast<KesIconifyIcon>(weak.lock()))
                icon->handleAnswer(body, status, name, payload);
        });
}

void KesIconifyIcon::handleAnswer(const QVariant &body, int status, const QString &name,
                                  const QString &payload)
{
    if (status != 200) {
        XVLogError(QStringLiteral("Got status %@ when fetching Iconify icon '%@'"), QString::number(status),
                   payload);
        // A 404 says the set is unknown as plainly as the text "404" does.
        failWithErrorCode(status == 404 ? KesIconErrorNotFound : KesIconErrorDownload);
        return;
    }
    if (body.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = body.toMap();
        const QVariant notFound = map.value(QStringLiteral("not_found"));
        if (notFound.typeId() == QMetaType::QVariantList && notFound.toList().contains(name)) {
            failWithErrorCode(KesIconErrorNotFound);
            return;
        }
        applyIconSet(map, name, payload);
        return;
    }
    // The service answers an unknown set with the bare text "404".
    if (body.typeId() == QMetaType::QString && body.toString().trimmed() == QLatin1String("404")) {
        failWithErrorCode(KesIconErrorNotFound);
        return;
    }
    failWithErrorCode(KesIconErrorDownload);
}

void KesIconifyIcon::applyIconSet(const QVariantMap &iconSet, const QString &name, const QString &payload)
{
    // A cached answer goes through the same checks as a fresh one: a planted or stale file is no
    // shortcut past the renderer's rules or the SVG caps.
    const QString svg = KesJSHelper::callStringFunction(QStringLiteral("renderIcon"),
                                                        QStringLiteral("_iconifyRender"), {iconSet, name});
    if (svg.isEmpty()) {
        failWithErrorCode(KesIconErrorDecode);
        return;
    }
    const QImage image = svgImage(svg);
    if (image.isNull()) {
        failWithErrorCode(KesIconErrorRender);
        return;
    }
    cacheObject(iconSet, kPrefix, payload);
    // The colour flag goes first: a reader that sees the icon ready sees how to tint it.
    setIntrinsicColor(!svg.contains(QStringLiteral("\"currentColor\"")));
    setBaseImage(image, [svg] { return svgImage(svg); });
    notifyUpdated();
}
