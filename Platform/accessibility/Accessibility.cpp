#include "Platform/accessibility/Accessibility.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/accessibility/linux/AtspiAccessibility.h"

namespace platform {

namespace {
InstalledInstance<Accessibility> &installed()
{
    static auto *slot = new InstalledInstance<Accessibility>(
        []() -> std::shared_ptr<Accessibility> { return makeAtspiAccessibility(); });
    return *slot;
}
} // namespace

AXElement::~AXElement() = default;
AXObserver::~AXObserver() = default;
Accessibility::~Accessibility() = default;

AXElementRef axElementFromVariant(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<AXElementRef>())
        return nullptr;
    return value.value<AXElementRef>();
}

QVariant axVariantFromElement(const AXElementRef &element)
{
    return QVariant::fromValue(element);
}

bool axVariantHoldsElement(const QVariant &value)
{
    return axElementFromVariant(value) != nullptr;
}

std::shared_ptr<Accessibility> Accessibility::shared()
{
    return installed().get();
}

void Accessibility::setShared(std::shared_ptr<Accessibility> accessibility)
{
    installed().set(std::move(accessibility));
}

} // namespace platform
