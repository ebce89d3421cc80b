/*
 * Hands the sheet's sign-in calls on to the shared KesAuthCoordinator, through one stateless
 * object that callers of sharedService() have in common.
 */
#include "Kes/actionspane/KesPrefsSheetSignInService.h"

#include "Kes/extensions/KesAuthCoordinator.h"

namespace {

class CoordinatorSignInService final : public KesPrefsSheetSignInService {
public:
    void beginAuthForTarget(const KesAuthFlowTargetPtr &target,
                            KesAuthExecutor::Completion completion) override
    {
        KesAuthCoordinator::sharedInstance()->beginAuthForTarget(target, std::move(completion));
    }
    void cancelAuth() override { KesAuthCoordinator::sharedInstance()->cancelAuth(); }
    void cancelAuthForLayoutItemIdentifiers(const QStringList &layoutItemIdentifiers) override
    {
        KesAuthCoordinator::sharedInstance()->cancelAuthForLayoutItemIdentifiers(layoutItemIdentifiers);
    }
};

} // namespace

std::shared_ptr<KesPrefsSheetSignInService> KesPrefsSheetSignInService::sharedService()
{
    // Made on the first call, once even if threads race for it; the static reference keeps it
    // alive when callers drop theirs.
    static const auto service = std::make_shared<CoordinatorSignInService>();
    return service;
}
