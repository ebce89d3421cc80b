#pragma once

// What the sign-in coordinator signs in: one action of an extension (its layout item), which hands the
// work on to the extension that runs the sign-in script.

#include "Kes/actions/core/KesExecutionResult.h"

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesAuthFlowTarget {
public:
    using Completion = std::function<void(KesExecutionResultPtr)>;

    virtual ~KesAuthFlowTarget() = default;

    /// Runs the sign-in; the completion may be called twice: first with "callback follows", later with
    /// the final result. Main thread.
    virtual void doAuthWithCallbackUrl(const QUrl &callbackUrl, Completion completion) = 0;
    /// The callback's query values when it passed the checks; none to reject the waiting script.
    virtual void completeAuthWithCallbackDict(const std::optional<QVariantMap> &values) = 0;
    virtual void cancelAuth() = 0;
    /// The extension's identifier.
    virtual QString identifier() const = 0;
    /// The action's display name.
    virtual QString localizedName() const = 0;
    /// The program build the extension requires.
    virtual qint64 requiredSoftwareVersion() const = 0;
    /// The query names the callback must carry (the script's latest list; entries may be of any type).
    virtual QVariantList authExpectedValues() const = 0;
    /// The query items the script sent out with the service's page; an expected name among them must
    /// come back with the same value (the usual "state").
    virtual QVariantMap authSentParameters() const = 0;
    virtual bool isAwaitingCallback() const = 0;
    /// The layout item being signed in, for cancelling when it goes away; empty when there is none.
    virtual QString layoutItemIdentifier() const = 0;
};

using KesAuthFlowTargetPtr = std::shared_ptr<KesAuthFlowTarget>;
