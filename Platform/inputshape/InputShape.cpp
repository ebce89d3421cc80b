#include "Platform/inputshape/InputShape.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/inputshape/linux/X11InputShape.h"

namespace platform {

namespace {
InstalledInstance<InputShape> &installed()
{
    static auto *slot = new InstalledInstance<InputShape>(
        []() -> std::shared_ptr<InputShape> { return std::make_shared<X11InputShape>(); });
    return *slot;
}
} // namespace

InputShape::~InputShape() = default;

std::shared_ptr<InputShape> InputShape::shared()
{
    return installed().get();
}

void InputShape::setShared(std::shared_ptr<InputShape> inputShape)
{
    installed().set(std::move(inputShape));
}

} // namespace platform
