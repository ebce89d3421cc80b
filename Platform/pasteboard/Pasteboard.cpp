#include "Platform/pasteboard/Pasteboard.h"

#include "Platform/pasteboard/linux/X11Pasteboard.h"

#include <mutex>
#include <thread>

namespace platform {

namespace {
std::mutex g_pasteboardMutex;
std::shared_ptr<Pasteboard> &installedPasteboard()
{
    static auto *pasteboard = new std::shared_ptr<Pasteboard>(); // leaked: used from any thread until exit
    return *pasteboard;
}
} // namespace

Pasteboard::~Pasteboard() = default;

void Pasteboard::pause(std::chrono::nanoseconds duration)
{
    std::this_thread::sleep_for(duration);
}

std::shared_ptr<Pasteboard> Pasteboard::shared()
{
    std::lock_guard lock(g_pasteboardMutex);
    auto &pasteboard = installedPasteboard();
    if (!pasteboard)
        pasteboard = X11Pasteboard::sharedAgent();
    return pasteboard;
}

void Pasteboard::setShared(std::shared_ptr<Pasteboard> pasteboard)
{
    std::lock_guard lock(g_pasteboardMutex);
    installedPasteboard() = std::move(pasteboard);
}

} // namespace platform
