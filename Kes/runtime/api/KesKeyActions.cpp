#include "Kes/runtime/api/KesKeyActions.h"

#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/api/KesClipboardActions.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVKeyCombo.h"

#include <optional>

namespace {
QString targetOf(const QVariantMap &options)
{
    const QVariant target = options.value(QStringLiteral("target"));
    return target.typeId() == QMetaType::QString ? target.toString() : QStringLiteral("session");
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
} // namespace

platform::JSValue KesKeyActions::pressKey(const std::shared_ptr<KesEvent> &event, const QVariant &key,
                                          quint32 modifiers, const QVariantMap &options)
{
    std::optional<QString> keyChar;
    std::optional<qint64> keyCode;
    quint64 flags = modifiers;
    if (key.typeId() == QMetaType::QString) {
        const QVariant parsed = KesKeyPresser::parseString(key.toString());
        if (parsed.typeId() != QMetaType::QVariantMap) {
            KesThrowJSException(QStringLiteral("Bad key specifier string '%@'"), key.toString());
            return platform::JSValue();
        }
        const QVariantMap combo = parsed.toMap();
        if (combo.value(QStringLiteral("keyChar")).typeId() == QMetaType::QString)
            keyChar = combo.value(QStringLiteral("keyChar")).toString();
        if (isNumber(combo.value(QStringLiteral("keyCode"))))
            keyCode = combo.value(QStringLiteral("keyCode")).toLongLong();
        flags |= combo.value(QStringLiteral("modifiers")).toULongLong();
    } else if (isNumber(key)) {
        keyCode = key.toLongLong();
    }
    if (!keyChar && !keyCode) {
        KesThrowJSException(QStringLiteral("No code or key character specified"));
        return platform::JSValue();
    }
    const XVKeyComboPtr combo = std::make_shared<XVKeyCombo>(keyChar, keyCode, flags);
    return pressKeySequence(event, {combo}, targetOf(options), QStringLiteral("pressKey"));
}

platform::JSValue KesKeyActions::pressKeys(const std::shared_ptr<KesEvent> &event, const QVariant &sequence,
                                           const QVariantMap &options)
{
    if (sequence.typeId() != QMetaType::QVariantList) {
        KesThrowJSException(QStringLiteral("pressKeys: sequence must be an array"));
        return platform::JSValue();
    }
    QList<KesKeySequenceEntry> entries;
    for (const QVariant &element : sequence.toList()) {
        QString reason;
        KesKeySequenceEntry entry = KesKeyPresser::sequenceEntryForObject(element, &reason);
        if (std::holds_alternative<std::monostate>(entry)) {
            KesThrowJSException(reason.isEmpty() ? QStringLiteral("Bad key sequence entry.") : reason);
            return platform::JSValue();
        }
        // The dictionary form may name no key at all ({} or only modifiers): refused as pressKey refuses it,
        // rather than pressed as an empty key.
        if (const XVKeyComboPtr *combo = std::get_if<XVKeyComboPtr>(&entry);
            combo &&
            (!*combo || (!(*combo)->keyCode() && (*combo)->keyChar().value_or(QString()).isEmpty()))) {
            KesThrowJSException(QStringLiteral("No code or key character specified"));
            return platform::JSValue();
        }
        entries.append(std::move(entry));
    }
    return pressKeySequence(event, entries, targetOf(options), QStringLiteral("pressKeys"));
}

platform::JSValue KesKeyActions::pressKeySequence(const std::shared_ptr<KesEvent> &event,
                                                  const QList<KesKeySequenceEntry> &entries,
                                                  const QString &target, const QString &name)
{
    const std::shared_ptr<KesKeyPresser> presser = event ? event->keyPresser() : nullptr;
    if (!presser) {
        if (const KesRuntimeHostPtr host = KesCurrentRuntimeHost())
            host->logMessage(QStringLiteral("No event to press for"));
        return KesClipboardActions::rejectedPromise(QStringLiteral("No event to press for"));
    }
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    const KesRuntimeInvocationStatePtr state = frame ? frame->state() : nullptr;
    const KesCancellationTokenPtr stopToken = state ? state->stopToken() : nullptr;
    KesClipboardActions::Completion completion;
    platform::JSValue promise = KesClipboardActions::beginExternalWait(
        name, &completion, [](const QString &error) { return QStringLiteral("Key press error: ") + error; });
    XVDispatchMainAsync([presser, entries, target, stopToken, frame, completion] {
        presser->prepare();
        // Inside the frame, so that the presser writes what it presses to the host's debug output.
        KesJSRuntime::sharedInstance().withFrame(frame, [&] {
            presser->pressSequence(entries, target, stopToken, [completion](const QString &error) {
                completion(error.isNull() ? std::nullopt : std::optional<QString>(error));
            });
        });
    });
    return promise;
}
