#include "Platform/hotkey/fake/FakeGlobalHotKey.h"

namespace platform {

GlobalHotKey::Result FakeGlobalHotKey::registerHotKey(quint16 keyCode, quint64 modifierFlags, Handler handler)
{
    ++m_registrations;
    unregisterHotKey();
    if (m_refusal)
        return *m_refusal;
    m_registered = std::pair{keyCode, modifierFlags};
    m_handler = std::move(handler);
    return Result::Registered;
}

void FakeGlobalHotKey::unregisterHotKey()
{
    m_registered.reset();
    m_handler = nullptr;
}

bool FakeGlobalHotKey::press()
{
    if (!m_registered || !m_handler)
        return false;
    const Handler handler = m_handler;
    handler();
    return true;
}

} // namespace platform
