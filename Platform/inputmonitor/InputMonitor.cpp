#include "Platform/inputmonitor/InputMonitor.h"

#include "Platform/foundation/InstalledInstance.h"
#include "Platform/inputmonitor/linux/XInputMonitor.h"

#include <mutex>

namespace platform {

namespace {
InstalledInstance<InputMonitor> &installed()
{
    static auto *slot = new InstalledInstance<InputMonitor>(
        []() -> std::shared_ptr<InputMonitor> { return std::make_shared<XInputMonitor>(); });
    return *slot;
}

std::mutex &classifierMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

InputMonitor::SelfKeyClassifier &classifierSlot()
{
    static auto *slot = new InputMonitor::SelfKeyClassifier;
    return *slot;
}
} // namespace

InputMonitor::~InputMonitor() = default;

void InputMonitor::setSelfKeyClassifier(SelfKeyClassifier classifier)
{
    std::lock_guard lock(classifierMutex());
    classifierSlot() = std::move(classifier);
}

void InputMonitor::classifySelfKey(InputEvent &event)
{
    using namespace InputEventType;
    if (event.type != KeyDown && event.type != KeyUp)
        return;
    SelfKeyClassifier classifier;
    {
        std::lock_guard lock(classifierMutex());
        classifier = classifierSlot();
    }
    event.fromSelf = classifier && event.keyCode >= 0 && classifier(event.keyCode, event.type == KeyDown);
}

std::shared_ptr<InputMonitor> InputMonitor::shared()
{
    return installed().get();
}

void InputMonitor::setShared(std::shared_ptr<InputMonitor> monitor)
{
    installed().set(std::move(monitor));
}

} // namespace platform
