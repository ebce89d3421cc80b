#include "Platform/accessibility/linux/AtspiAccessibility.h"

#include "Platform/accessibility/fake/FakeAccessibility.h"

namespace platform {

std::shared_ptr<Accessibility> makeAtspiAccessibility()
{
    auto fake = std::make_shared<FakeAccessibility>();
    fake->setTrusted(false);
    return fake;
}

} // namespace platform
