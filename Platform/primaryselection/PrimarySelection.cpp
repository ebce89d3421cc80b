#include "Platform/primaryselection/PrimarySelection.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/primaryselection/linux/X11PrimarySelection.h"

namespace platform {

namespace {
InstalledInstance<PrimarySelection> &installed()
{
    static auto *slot = new InstalledInstance<PrimarySelection>(
        []() -> std::shared_ptr<PrimarySelection> { return X11PrimarySelection::sharedWatcher(); });
    return *slot;
}
} // namespace

PrimarySelection::~PrimarySelection() = default;

std::shared_ptr<PrimarySelection> PrimarySelection::shared()
{
    return installed().get();
}

void PrimarySelection::setShared(std::shared_ptr<PrimarySelection> selection)
{
    installed().set(std::move(selection));
}

} // namespace platform
