#include "Kes/runtime/api/KesClipboardActions.h"

#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocation.h"
#include "Kes/runtime/api/KesExtensionPasteboard.h"
#include "Platform/javascript/JSContext.h"
#include "XVKit/XVDispatch.h"

#include <mutex>

namespace {
std::mutex g_observerLock;
KesClipboardActions::CopyObserver &copyObserver()
{
    static auto *observer = new KesClipboardActions::CopyObserver;
    return *observer;
}

const QString kWriteFailed = QStringLiteral("Could not write to the pasteboard");
} // namespace

void KesClipboardActions::setCopyObserver(CopyObserver observer)
{
    std::lock_guard lock(g_observerLock);
    copyObserver() = std::move(observer);
}

platform::JSValue KesClipboardActions::beginExternalWait(const QString &name, Completion *completion)
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    const KesRuntimeHostPtr host = frame ? frame->host() : nullptr;
    const platform::JSContextPtr context = platform::JSContext::current();
    const KesRuntimeInvocationPtr invocation = frame ? frame->invocation() : nullptr;
    if (!context || !frame || !invocation) {
        *completion = [host, name](const std::optional<QString> &error) {
            if (error && host)
                host->logFormat(QStringLiteral("%@: %@"), name, *error);
        };
        return platform::JSValue();
    }
    const platform::JSDeferredPromise deferred = context->makeDeferredPromise();
    const std::shared_ptr<KesJSRef> resolve = KesJSRef::refWithValue(deferred.resolve);
    const std::shared_ptr<KesJSRef> reject = KesJSRef::refWithValue(deferred.reject);
    invocation->beginExternalWait(name);
    *completion = [host, name, frame, invocation, resolve, reject](const std::optional<QString> &error) {
        if (error && host)
            host->logFormat(QStringLiteral("%@: %@"), name, *error);
        // Script values are made on the runtime queue; the callback is scheduled before the wait ends, so
        // the invocation never looks idle in between.
        KesJSQueues::jsQueue()->async([name, frame, invocation, resolve, reject, error] {
            KesJSRuntime &runtime = KesJSRuntime::sharedInstance();
            if (error) {
                const platform::JSValue function = reject->value();
                const platform::JSContextPtr context = function.context();
                const platform::JSValue arguments = context->makeArray({context->makeError(*error)});
                runtime.scheduleCallback(reject, KesJSRef::refWithValue(arguments),
                                         name + QStringLiteral(" reject"), frame);
            } else {
                const platform::JSContextPtr context = resolve->value().context();
                runtime.scheduleCallback(resolve, KesJSRef::refWithValue(context->makeArray()),
                                         name + QStringLiteral(" resolve"), frame);
            }
            invocation->endExternalWait(name);
        });
    };
    return deferred.promise;
}

bool KesClipboardActions::hasUsableStringContent(const QVariant &content)
{
    if (content.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = content.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            return true;
    }
    return false;
}

bool KesClipboardActions::copyToClipboard(const QVariantMap &content, bool notify)
{
    if (!KesExtensionPasteboard::helper()->copyItems(content))
        return false;
    CopyObserver observer;
    {
        std::lock_guard lock(g_observerLock);
        observer = copyObserver();
    }
    if (observer)
        observer(notify);
    return true;
}

platform::JSValue KesClipboardActions::copyContent(const QVariant &content, const QVariantMap &options)
{
    if (!hasUsableStringContent(content)) {
        KesThrowJSException(QStringLiteral("copy: no usable string content"));
        return platform::JSValue();
    }
    const bool notify = options.value(QStringLiteral("notify"), true).toBool();
    Completion completion;
    platform::JSValue promise = beginExternalWait(QStringLiteral("copy"), &completion);
    const QVariantMap items = content.toMap();
    XVWarpToMain([items, notify, completion] {
        completion(copyToClipboard(items, notify) ? std::nullopt : std::optional<QString>(kWriteFailed));
    });
    return promise;
}
