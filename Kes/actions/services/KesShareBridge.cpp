/*
 * Checks a script's share request on the runtime queue, turns its items into strings and QUrls,
 * and passes them to a sharing service on the main thread. Each check throws and returns the empty
 * value before any promise exists, so a promise is made only for a share that will be handed over.
 * From then on the result travels through one completion, which settles that promise.
 */
#include "Kes/actions/services/KesShareBridge.h"

#include "Kes/actions/services/KesSharingServices.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/runtime/api/KesClipboardActions.h"
#include "Kes/runtime/api/KesLinkActions.h"
#include "XVKit/XVDispatch.h"

#include <QUrl>

namespace {

const QString kMessagesServiceName = QStringLiteral("com.apple.messages.ShareExtension");

// Names a refused item's type for the error text. Arrays are tested before the fallback because a
// JavaScript array is also an object; a function ends up as "Object".
QString typeName(const platform::JSValue &value)
{
    if (value.isNumber())
        return QStringLiteral("Number");
    if (value.isBoolean())
        return QStringLiteral("Boolean");
    if (value.isArray())
        return QStringLiteral("Array");
    if (value.isNull())
        return QStringLiteral("Null");
    if (value.isUndefined())
        return QStringLiteral("Undefined");
    return QStringLiteral("Object");
}

} // namespace

platform::JSValue KesShareItemsWithService(const platform::JSValue &serviceName,
                                           const platform::JSValue &items)
{
    if (!KesJSRuntime::sharedInstance().allowsAsyncGlobals()) {
        KesThrowJSException(QStringLiteral("share may not be used at this time"));
        return {};
    }
    if (!serviceName.isString()) {
        KesThrowJSException(QStringLiteral("shareText: sharing service name must be provided"));
        return {};
    }
    // Anything that is not an array counts as 0 items, so it gets the same error as an empty
    // array.
    const unsigned count =
        items.isArray() ? unsigned(items.property(QStringLiteral("length")).toDouble()) : 0;
    if (count == 0) {
        KesThrowJSException(QStringLiteral("shareText: items array must be provided"));
        return {};
    }
    const std::shared_ptr<KesSharingServices> services = KesSharingServices::shared();
    if (!services->isAvailable()) {
        KesThrowJSException(QStringLiteral("shareText: sharing is not available on this system"));
        return {};
    }
    const QString name = serviceName.toString();
    KesSharingServices::ServicePtr service = services->serviceNamed(name);
    // The fallback is tried only when the look-up by name found nothing, so a service registered
    // under this name wins.
    if (!service && name == kMessagesServiceName)
        service = services->composeMessageService();
    if (!service) {
        KesThrowJSException(QStringLiteral("shareText: sharing service '%@' not found"), name);
        return {};
    }
    // May end up shorter than the script's array: a text, a link and a link without an address
    // give two entries. The service then judges this list, not the original one.
    QVariantList converted;
    for (unsigned i = 0; i < count; ++i) {
        const platform::JSValue item = items.propertyAtIndex(i);
        if (item.isString()) {
            converted << item.toString();
        } else if (item.isObject() && !item.isArray() && !item.isFunction()) {
            // A link object; one without a usable address is left out.
            if (const std::optional<QUrl> url = KesLinkActions::urlFromValue(item.toVariantMap()))
                converted << *url;
        } else {
            KesThrowJSException(QStringLiteral("shareText: unsupported content type %@"), typeName(item));
            return {};
        }
    }
    if (!service->canPerformWithItems(converted)) {
        KesThrowJSException(QStringLiteral("shareText: service '%@' cannot perform with supplied items"),
                            name);
        return {};
    }
    KesClipboardActions::Completion completion;
    platform::JSValue promise = KesClipboardActions::beginExternalWait(QStringLiteral("share"), &completion);
    // Taken now, in the caller's frame, because the share ends later and outside it. The lambda
    // below captures no JSValue, only converted items and shared objects.
    const KesRuntimeHostPtr host = KesCurrentRuntimeHost();
    XVWarpToMain([service, converted, completion, host] {
        service->performWithItems(converted, [completion, host](std::optional<QString> error,
                                                                bool cancelled) {
            if (error && host)
                host->logMessage(QStringLiteral("share: %1")
                                     .arg(error->isEmpty() ? QStringLiteral("The share failed") : *error));
            // A cancellation that carries an error is still logged above, yet resolves the
            // promise. An empty error without cancellation rejects with "The share failed".
            if (!error || cancelled)
                completion(std::nullopt);
            else
                completion(error->isEmpty() ? QStringLiteral("The share failed") : *error);
        });
    });
    return promise;
}
