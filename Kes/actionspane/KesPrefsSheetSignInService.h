#pragma once

// What the action settings sheet needs of the sign-in coordinator: start a sign-in for an action and
// cancel it. The program's service is the shared KesAuthCoordinator; tests hand the sheet a fake.

#include "Kes/extensions/KesAuthExecutor.h"
#include "Kes/extensions/KesAuthFlowTarget.h"

#include <QStringList>

#include <memory>

class KesPrefsSheetSignInService {
public:
    virtual ~KesPrefsSheetSignInService() = default;

    /// The completion gets status 4 first, later the final result, on the main queue.
    virtual void beginAuthForTarget(const KesAuthFlowTargetPtr &target,
                                    KesAuthExecutor::Completion completion) = 0;
    virtual void cancelAuth() = 0;
    /// Cancels only a sign-in of one of these layout items.
    virtual void cancelAuthForLayoutItemIdentifiers(const QStringList &layoutItemIdentifiers) = 0;

    /// Over KesAuthCoordinator::sharedInstance().
    static std::shared_ptr<KesPrefsSheetSignInService> sharedService();
};
