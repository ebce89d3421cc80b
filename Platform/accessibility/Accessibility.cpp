#include "Platform/accessibility/Accessibility.h"

#include "Platform/accessibility/linux/AtspiAccessibility.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_accessibilityMutex;
std::shared_ptr<Accessibility> &installedAccessibility()
{
    static auto *accessibility = new std::shared_ptr<Accessibility>(); // leaked: used from any thread until exit
    return *accessibility;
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
    std::lock_guard lock(g_accessibilityMutex);
    auto &accessibility = installedAccessibility();
    if (!accessibility)
        accessibility = makeAtspiAccessibility();
    return accessibility;
}

void Accessibility::setShared(std::shared_ptr<Accessibility> accessibility)
{
    std::lock_guard lock(g_accessibilityMutex);
    installedAccessibility() = std::move(accessibility);
}

} // namespace platform
