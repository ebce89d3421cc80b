/*
 * Checks the arguments of a service call, reduces the input to typed strings and runs the service
 * on the main thread, settling the returned promise with the outcome. Wrong use throws at once,
 * while a service that fails is reported through the promise.
 */
#include "Kes/runtime/api/KesServiceActions.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/api/KesClipboardActions.h"
#include "Platform/services/SystemServices.h"
#include "XVKit/XVDispatch.h"

platform::JSValue KesServiceActions::performService(const QVariant &name, const QVariant &input)
{
    if (!KesJSRuntime::sharedInstance().allowsAsyncGlobals()) {
        KesThrowJSException(QStringLiteral("performService may not be used at this time"));
        return platform::JSValue();
    }
    // A name that is not a string becomes empty and is refused by the same test as "".
    const QString service = name.typeId() == QMetaType::QString ? name.toString() : QString();
    if (service.isEmpty()) {
        KesThrowJSException(QStringLiteral("A service name is required"));
        return platform::JSValue();
    }
    QVariantMap content;
    if (input.typeId() == QMetaType::QString) {
        content.insert(KesEvent::plainTextType(), input.toString());
    } else if (input.typeId() == QMetaType::QVariantMap) {
        if (!KesClipboardActions::hasUsableStringContent(input)) {
            KesThrowJSException(QStringLiteral("performService: no usable string content"));
            return platform::JSValue();
        }
        // Entries other than non-empty strings are dropped: {"a": "x", "b": "", "c": 5} hands over
        // "a" alone.
        const QVariantMap items = input.toMap();
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            if (it.value().typeId() == QMetaType::QString && !it.value().toString().isEmpty())
                content.insert(it.key(), it.value());
    } else {
        KesThrowJSException(QStringLiteral("performService requires input text or a content dictionary"));
        return platform::JSValue();
    }
    KesClipboardActions::Completion completion;
    // Opened only after every check has passed, so a call that throws leaves no wait pending. It
    // also fills in completion, which the block below must copy after this.
    platform::JSValue promise =
        KesClipboardActions::beginExternalWait(QStringLiteral("performService"), &completion);
    XVWarpToMain([service, content, completion] {
        // No value means success; a string is the error message.
        if (platform::SystemServices::shared()->performService(service, content))
            completion(std::nullopt);
        else
            completion(QStringLiteral("The service '%1' could not be performed").arg(service));
    });
    return promise;
}
