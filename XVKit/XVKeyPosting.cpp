#include "XVKit/XVKeyPosting.h"

#include "XVKit/XVPostedKeyRegistry.h"

#include <array>

namespace {

struct ModifierKey {
    quint64 flag;
    quint16 keyCode;
};

constexpr std::array<ModifierKey, 4> kModifierKeys{{
    {platform::KeyFlagCommand, platform::KeyCodeCommand},
    {platform::KeyFlagOption, platform::KeyCodeOption},
    {platform::KeyFlagControl, platform::KeyCodeControl},
    {platform::KeyFlagShift, platform::KeyCodeShift},
}};

void postKeyPress(quint16 keyCode, quint64 flags, qint32 pid, quint32 tap)
{
    const std::shared_ptr<platform::Keyboard> keyboard = platform::Keyboard::shared();
    XVPostedKeyRegistry &registry = XVPostedKeyRegistry::shared();
    auto post = [&](const platform::KeyEvent &event) {
        registry.recordPosted(event);
        keyboard->post(event, pid, tap);
    };

    const quint64 missing = flags & ~keyboard->currentModifierFlags();
    for (const ModifierKey &modifier : kModifierKeys) {
        if (missing & modifier.flag)
            post({modifier.keyCode, true, 0});
    }
    keyboard->pause(XVKeyPressPause);
    post({keyCode, true, flags});
    keyboard->pause(XVKeyPressPause);
    post({keyCode, false, 0});
    keyboard->pause(XVKeyPressPause);
    for (const ModifierKey &modifier : kModifierKeys) {
        if (missing & modifier.flag)
            post({modifier.keyCode, false, 0});
    }
}

} // namespace

void XVPostKeyPressToPid(quint16 keyCode, quint64 modifierFlags, qint32 pid)
{
    postKeyPress(keyCode, modifierFlags, pid, platform::KeyTapSession);
}

void XVPostKeyPressAtTap(quint16 keyCode, quint64 modifierFlags, quint32 tap)
{
    postKeyPress(keyCode, modifierFlags, 0, tap);
}

bool XVEventIsFromSelf(const platform::KeyEvent &event)
{
    return XVPostedKeyRegistry::shared().claim(event);
}
