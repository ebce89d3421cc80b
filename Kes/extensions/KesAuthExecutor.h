#pragma once

// What runs a sign-in for an action: the extension whose script exports "auth". The resolved action item
// drives it as the sign-in target; the executor keeps the state of the sign-in it runs (one at a time)
// in fields of its own that both the main thread and the script queue may touch.

#include "Kes/actions/core/KesExecutionResult.h"

#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class KesResolvedActionItem;

class KesAuthExecutor {
public:
    /// May be called twice: first with "callback follows", later with the final result.
    using Completion = std::function<void(const KesExecutionResultPtr &result)>;

    virtual ~KesAuthExecutor();

    virtual void doAuthForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                             const QUrl &callbackUrl, Completion completion) const = 0;
    virtual void completeAuthWithCallbackDict(const QVariantMap &callback) const = 0;
    virtual void cancelAuth() const = 0;
    /// Ends the sign-in with the message as its error, as when its callback failed the checks.
    virtual void failAuthWithMessage(const QString &message) const = 0;
    /// The query names the callback must carry.
    virtual QStringList authExpectedValues() const = 0;
    /// The query items the script sent out with the service's page; an expected name among them must come
    /// back with the same value (the usual "state").
    virtual QVariantMap authSentParameters() const = 0;
    virtual bool isAwaitingCallback() const = 0;
};
