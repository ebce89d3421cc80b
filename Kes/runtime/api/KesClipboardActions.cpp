#include "Kes/runtime/api/KesClipboardActions.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesKeyPresser.h"
#include "Kes/capture/KesPolicy.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocation.h"
#include "Kes/runtime/api/KesContextWrapper.h"
#include "Kes/runtime/api/KesExtensionPasteboard.h"
#include "Kes/runtime/api/KesMethodsDelegate.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "Platform/javascript/JSContext.h"
#include "XVKit/XVCommander.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVMenuCommander.h"

namespace {
const QString kWriteFailed = QStringLiteral("Could not write to the pasteboard");
const QString kKeepPastedTextKey = QStringLiteral("KeepPastedTextOnClipboard");
const QString kGrabBlindPolicy = QStringLiteral("grab-blind");

/// The helper's completion (a null text for success) as ours.
std::function<void(const QString &)> fromHelper(const KesClipboardActions::Completion &completion)
{
    return [completion](const QString &error) {
        completion(error.isNull() ? std::nullopt : std::optional<QString>(error));
    };
}

/// The setting, registered off by default: a paste puts the user's own clipboard back.
bool keepPastedText()
{
    return XVDefaults::defaults().boolForKey(kKeepPastedTextKey);
}
} // namespace

// Shared pieces

platform::JSValue KesClipboardActions::beginExternalWait(const QString &name, Completion *completion,
                                                         ErrorLine errorLine)
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    const KesRuntimeHostPtr host = frame ? frame->host() : nullptr;
    const platform::JSContextPtr context = platform::JSContext::current();
    const KesRuntimeInvocationPtr invocation = frame ? frame->invocation() : nullptr;
    if (!errorLine)
        errorLine = [name](const QString &error) {
            return name + QStringLiteral(": ") + error;
        };
    if (!context || !frame || !invocation) {
        *completion = [host, errorLine](const std::optional<QString> &error) {
            if (error && host)
                host->logMessage(errorLine(*error));
        };
        return platform::JSValue();
    }
    const platform::JSDeferredPromise deferred = context->makeDeferredPromise();
    const std::shared_ptr<KesJSRef> resolve = KesJSRef::refWithValue(deferred.resolve);
    const std::shared_ptr<KesJSRef> reject = KesJSRef::refWithValue(deferred.reject);
    invocation->beginExternalWait(name);
    *completion = [host, name, frame, invocation, resolve, reject,
                   errorLine](const std::optional<QString> &error) {
        if (error && host)
            host->logMessage(errorLine(*error));
        // Script values are made on the runtime queue; the callback is scheduled before the wait ends, so
        // the invocation never looks idle in between.
        KesJSQueues::jsQueue()->async([name, frame, invocation, resolve, reject, error] {
            KesJSRuntime &runtime = KesJSRuntime::sharedInstance();
            if (error) {
                const platform::JSContextPtr context = reject->value().context();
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

platform::JSValue KesClipboardActions::resolvedPromise()
{
    const platform::JSContextPtr context = platform::JSContext::current();
    if (!context)
        return platform::JSValue();
    const platform::JSDeferredPromise deferred = context->makeDeferredPromise();
    deferred.resolve.call({context->undefinedValue()});
    return deferred.promise;
}

platform::JSValue KesClipboardActions::rejectedPromise(const QString &message)
{
    const platform::JSContextPtr context = platform::JSContext::current();
    if (!context)
        return platform::JSValue();
    const platform::JSDeferredPromise deferred = context->makeDeferredPromise();
    deferred.reject.call({context->makeError(message)});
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
    if (const std::shared_ptr<KesMethodsDelegate> delegate = KesMethodsWrapper::delegate()) {
        delegate->methodsDidCopy();
        if (notify)
            delegate->methodsShowMessage(QStringLiteral("Copied"));
    }
    return true;
}

std::shared_ptr<XVCommander> KesClipboardActions::commanderOf(const std::shared_ptr<KesEvent> &event)
{
    if (!event)
        return nullptr;
    if (std::shared_ptr<XVCommander> commander = event->commanderInUse())
        return commander;
    return event->keyPresser();
}

void KesClipboardActions::prepareCommander(const std::shared_ptr<XVCommander> &commander,
                                           const QString &command)
{
    if (commander)
        commander->prepareCommand(command);
}

// Paste and copy

platform::JSValue KesClipboardActions::pasteContent(const KesMethodsWrapper &methods, const QVariant &content,
                                                    const QVariantMap &options)
{
    if (!hasUsableStringContent(content)) {
        KesThrowJSException(QStringLiteral("paste: no usable string content"));
        return platform::JSValue();
    }
    if (KesMethodsWrapper::alternateActionPreview()) {
        methods.showItems(content, QVariantMap{{QStringLiteral("preview"), true}});
        return resolvedPromise();
    }
    const QVariantMap items = content.toMap();
    const KesEventPtr event = methods.event();
    Completion completion;
    if (KesContextWrapper::abilitiesOf(event).paste && !KesMethodsWrapper::alternateActionCopy()) {
        const bool restore =
            KesMethodsWrapper::boolOption(options, QStringLiteral("restore"), !keepPastedText());
        platform::JSValue promise = beginExternalWait(QStringLiteral("paste"), &completion);
        XVWarpToMain([event, items, restore, completion] {
            const std::shared_ptr<XVCommander> commander = commanderOf(event);
            if (!commander) {
                completion(QStringLiteral("The event is gone"));
                return;
            }
            KesExtensionPasteboard::helper()->pasteItems(items, commander, restore, fromHelper(completion));
        });
        return promise;
    }
    platform::JSValue promise = beginExternalWait(QStringLiteral("paste (copy fallback)"), &completion);
    XVWarpToMain([items, completion] {
        completion(copyToClipboard(items, true) ? std::nullopt : std::optional<QString>(kWriteFailed));
    });
    return promise;
}

platform::JSValue KesClipboardActions::copyContent(const KesMethodsWrapper &methods, const QVariant &content,
                                                   const QVariantMap &options)
{
    if (!hasUsableStringContent(content)) {
        KesThrowJSException(QStringLiteral("copy: no usable string content"));
        return platform::JSValue();
    }
    if (KesMethodsWrapper::alternateActionPreview()) {
        methods.showItems(content, QVariantMap{{QStringLiteral("preview"), true}});
        return resolvedPromise();
    }
    if (KesMethodsWrapper::alternateActionPaste())
        return pasteContent(methods, content, QVariantMap());
    const bool notify = KesMethodsWrapper::boolOption(options, QStringLiteral("notify"), true);
    Completion completion;
    platform::JSValue promise = beginExternalWait(QStringLiteral("copy"), &completion);
    const QVariantMap items = content.toMap();
    XVWarpToMain([items, notify, completion] {
        completion(copyToClipboard(items, notify) ? std::nullopt : std::optional<QString>(kWriteFailed));
    });
    return promise;
}

// Commands

platform::JSValue KesClipboardActions::performCommand(const std::shared_ptr<KesEvent> &event,
                                                      const QString &command, const QVariantMap &options)
{
    if (command != XVCommandCut && command != XVCommandCopy && command != XVCommandPaste) {
        KesThrowJSException(QStringLiteral("performCommand: unknown command '%@'"), command);
        return platform::JSValue();
    }
    const QVariant transformOption = options.value(QStringLiteral("transform"));
    const QString transform =
        transformOption.typeId() == QMetaType::QString ? transformOption.toString() : QStringLiteral("none");
    const bool plain = transform == QLatin1String("plain");
    if (!plain && transform != QLatin1String("none")) {
        KesThrowJSException(QStringLiteral("performCommand: unknown transform '%@'"), transform);
        return platform::JSValue();
    }
    Completion completion;
    platform::JSValue promise = beginExternalWait(QStringLiteral("performCommand"), &completion);
    XVWarpToMain([event, command, plain, completion] {
        const std::shared_ptr<XVCommander> commander = commanderOf(event);
        if (!commander) {
            completion(QStringLiteral("The event is gone"));
            return;
        }
        const KesPasteboardHelperPtr helper = KesExtensionPasteboard::helper();
        if (command == XVCommandPaste) {
            if (plain) {
                helper->pastePlain(commander, fromHelper(completion));
                return;
            }
            prepareCommander(commander, command);
            commander->performCommand(command);
            completion(std::nullopt);
            return;
        }
        if (plain) {
            helper->copyPlain(commander, command == XVCommandCut, fromHelper(completion));
            return;
        }
        const std::shared_ptr<XVMenuCommander> menus = event->menuCommander();
        if (command == XVCommandCopy && !(menus && menus->menuActionForCommand(XVCommandCopy)) &&
            (!event->checkPolicy(kGrabBlindPolicy, false) || KesIsTerminalProcess(event->pid()))) {
            // Nothing to make the target copy with: the captured selection is what it would have copied.
            const bool copied = copyToClipboard({{KesEvent::plainTextType(), event->selectedText()}}, false);
            completion(copied ? std::nullopt : std::optional<QString>(kWriteFailed));
            return;
        }
        const qint64 count = helper->currentChangeCount();
        prepareCommander(commander, command);
        commander->performCommand(command);
        helper->confirmPasteboardChangeFromCount(count, [completion](bool changed) {
            completion(changed ? std::nullopt
                               : std::optional<QString>(
                                     QStringLiteral("The app did not put anything on the pasteboard")));
        });
    });
    return promise;
}
