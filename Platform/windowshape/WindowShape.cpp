/*
 * Holds the process's one window shape setter in a slot that makes the X11 implementation through
 * its factory; shared() and setShared() are thin calls into it.
 */
#include "Platform/windowshape/WindowShape.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/windowshape/linux/X11WindowShape.h"

namespace platform {

namespace {
InstalledInstance<WindowShape> &installed()
{
    // Deliberately outlives static destruction, so windows closed late can still use it.
    static auto *slot = new InstalledInstance<WindowShape>(
        []() -> std::shared_ptr<WindowShape> { return std::make_shared<X11WindowShape>(); });
    return *slot;
}
} // namespace

WindowShape::~WindowShape() = default;

std::shared_ptr<WindowShape> WindowShape::shared()
{
    return installed().get();
}

void WindowShape::setShared(std::shared_ptr<WindowShape> shape)
{
    installed().set(std::move(shape));
}

} // namespace platform
