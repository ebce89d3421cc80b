#pragma once

// What a sign-in is run for: the resolved action item of the action being signed in, which forwards to
// its provider's executor. The sign-in coordinator holds the one target in progress.

#include "Kes/extensions/KesAuthExecutor.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class KesAuthFlowTarget {
public:
    virtual ~KesAuthFlowTarget();

    virtual void doAuthWithCallbackUrl(const QUrl &callbackUrl,
                                       KesAuthExecutor::Completion completion) const = 0;
    virtual void completeAuthWithCallbackDict(const QVariantMap &callback) const = 0;
    virtual void cancelAuth() const = 0;
    /// Ends the sign-in with the message as its error (its callback failed the checks).
    virtual void failAuthWithMessage(const QString &message) const = 0;
    /// The provider's (extension's) identifier.
    virtual QString identifier() const = 0;
    /// The action's display name.
    virtual QString localizedName() const = 0;
    /// The program build the extension requires.
    virtual qint64 requiredSoftwareVersion() const = 0;
    virtual QStringList authExpectedValues() const = 0;
    /// The query items the script sent out; see KesAuthExecutor.
    virtual QVariantMap authSentParameters() const = 0;
    virtual bool isAwaitingCallback() const = 0;
};

using KesAuthFlowTargetPtr = std::shared_ptr<const KesAuthFlowTarget>;
