#pragma once

// The extension's side of a sign-in: runs the function `auth` that its script module exports with an
// `info` object and the native function `flow`, keeps the promise `flow` returned open until the sign-in
// coordinator reports the callback or a cancel, and stores the secret `auth` returns as the item's value
// of the internal option "authsecret" (a secret option, so in the keychain).
//
// One sign-in at a time per extension. A second `flow` call rejects the first promise ("Cancelled")
// before it takes its place, so every promise settles and the run never waits for a callback that now
// belongs to the later call.
//
// Threads: the run is started, completed, cancelled and stored on the main thread; `flow` and the
// settling of its promise run on the runtime queue. The state below is shared by both, under one lock.

#include "Kes/extensions/KesAuthExecutor.h"
#include "Kes/runtime/KesRuntimeFrame.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>

class KesJSRef;
class KesResolvedActionItem;

namespace platform {
class JSCall;
class JSValue;
} // namespace platform

class KesExtensionSignIn : public std::enable_shared_from_this<KesExtensionSignIn> {
public:
    /// The name of the outside wait a run holds while its `flow` promise is open.
    static inline const QString kCallbackWaitName = QStringLiteral("auth callback");

    /// moduleRef: the extension's module object (null: it exports no `auth`).
    static std::shared_ptr<KesExtensionSignIn> create(std::shared_ptr<KesJSRef> moduleRef,
                                                      bool hasAuthMethod);

    void doAuthForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                     const QUrl &callbackUrl, KesAuthExecutor::Completion completion);
    /// Resolves the waiting promise with the callback's query values.
    void completeAuthWithCallbackDict(const QVariantMap &callback);
    /// Rejects the waiting promise with "Cancelled".
    void cancelAuth();
    /// Rejects the waiting promise with the message.
    void failAuthWithMessage(const QString &message);
    /// Settles the waiting promise through the function (resolve or reject) with the message as an Error,
    /// or else with the arguments, as a continuation of the frame `flow` ran in; then ends the wait.
    /// Nothing waiting: nothing happens.
    void finishAuthWaitByScheduling(const std::shared_ptr<KesJSRef> &function, const QString &errorMessage,
                                    const QVariantList &arguments, const QString &debugName);

    QStringList authExpectedValues() const;
    QVariantMap authSentParameters() const;
    bool isAwaitingCallback() const;

    /// The body of `flow(url, params, expect)`; runtime queue.
    platform::JSValue flow(const platform::JSCall &call);

private:
    KesExtensionSignIn(std::shared_ptr<KesJSRef> moduleRef, bool hasAuthMethod);

    struct Waiting {
        std::shared_ptr<KesJSRef> resolve;
        std::shared_ptr<KesJSRef> reject;
        KesRuntimeFramePtr frame;
    };
    /// Takes what is waiting and clears it.
    Waiting takeWaiting();
    /// Schedules the function with the message as an Error (else the arguments) as a continuation of the
    /// frame, then ends the frame's wait; runtime queue, later. No frame: nothing.
    static void settle(std::shared_ptr<KesJSRef> function, const KesRuntimeFramePtr &frame,
                       const QString &errorMessage, const QVariantList &arguments, const QString &debugName);
    /// Stores the run's secret on the item and reports; main thread.
    static void storeResult(const std::shared_ptr<KesResolvedActionItem> &item,
                            const KesExecutionResultPtr &result,
                            const KesAuthExecutor::Completion &completion);
    /// Forgets a promise whose run has ended (an error after `flow`, a stop).
    void forgetEndedRun();

    std::shared_ptr<KesJSRef> m_moduleRef;
    bool m_hasAuthMethod = false;

    mutable std::mutex m_mutex;
    Waiting m_waiting;
    QStringList m_expectedValues;
    QVariantMap m_sentParameters;
};
