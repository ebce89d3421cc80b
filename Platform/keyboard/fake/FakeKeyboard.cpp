/*
 * Posted events and pauses go into one list in call order, and transcript() turns that list into
 * text a test can compare. The answers to queries are plain values the test sets beforehand
 * through the setters. One mutex guards all of this state, since the code under test may press
 * keys on another thread than the one that checks them. It is not recursive, so a method that
 * builds on another locked method must not hold it.
 */
#include "Platform/keyboard/fake/FakeKeyboard.h"

namespace platform {

void FakeKeyboard::post(const KeyEvent &event, qint32 pid, quint32 tap)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back({Entry::Kind::Event, event, pid, tap, {}});
}

void FakeKeyboard::pause(std::chrono::microseconds duration)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back({Entry::Kind::Pause, {}, 0, 0, duration});
}

quint64 FakeKeyboard::currentModifierFlags()
{
    std::lock_guard lock(m_mutex);
    return m_flags;
}

QList<KeyboardLayoutPtr> FakeKeyboard::currentLayouts()
{
    std::lock_guard lock(m_mutex);
    ++m_layoutQueries;
    return m_current;
}

KeyboardLayoutPtr FakeKeyboard::qwertyLayout()
{
    std::lock_guard lock(m_mutex);
    return m_qwerty;
}

int FakeKeyboard::keyCodeForNativeKeycode(quint32 nativeKeycode)
{
    std::lock_guard lock(m_mutex);
    // A stored code 0 is a real key, so presence is tested first instead of relying on the map's
    // default value, which is also 0.
    return m_native.contains(nativeKeycode) ? m_native.value(nativeKeycode) : -1;
}

void FakeKeyboard::setNativeKeycode(quint32 nativeKeycode, quint16 keyCode)
{
    std::lock_guard lock(m_mutex);
    m_native.insert(nativeKeycode, keyCode);
}

void FakeKeyboard::setModifierFlags(quint64 flags)
{
    std::lock_guard lock(m_mutex);
    m_flags = flags;
}

void FakeKeyboard::setCurrentLayout(KeyboardLayoutPtr layout)
{
    // Takes no lock here: setCurrentLayouts() locks the mutex itself.
    setCurrentLayouts(layout ? QList<KeyboardLayoutPtr>{std::move(layout)} : QList<KeyboardLayoutPtr>{});
}

void FakeKeyboard::setCurrentLayouts(QList<KeyboardLayoutPtr> layouts)
{
    std::lock_guard lock(m_mutex);
    m_current = std::move(layouts);
}

void FakeKeyboard::setLayoutChangeHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_layoutChangeHandler = std::move(handler);
}

void FakeKeyboard::notifyLayoutChange()
{
    // The handler is copied under the lock and called after it is released, so it may call back
    // into this keyboard, for example currentLayouts(), without deadlock.
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_layoutChangeHandler;
    }
    if (handler)
        handler();
}

void FakeKeyboard::setQwertyLayout(KeyboardLayoutPtr layout)
{
    std::lock_guard lock(m_mutex);
    m_qwerty = std::move(layout);
}

int FakeKeyboard::layoutQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_layoutQueries;
}

std::vector<FakeKeyboard::Entry> FakeKeyboard::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QStringList FakeKeyboard::transcript(bool withTarget) const
{
    QStringList lines;
    // Iterates over a copy, so the lock is not held while formatting.
    for (const Entry &entry : entries()) {
        if (entry.kind == Entry::Kind::Pause) {
            // Dividing by 1000.0 keeps fractions: 1500 microseconds gives "pause 1.5ms".
            lines.append(QStringLiteral("pause %1ms").arg(entry.pause.count() / 1000.0));
            continue;
        }
        QString line = QStringLiteral("%1 %2")
                           .arg(entry.event.keyCode)
                           .arg(entry.event.keyDown ? QStringLiteral("down") : QStringLiteral("up"));
        if (entry.event.flags)
            line += QStringLiteral(" 0x%1").arg(entry.event.flags, 0, 16);
        if (withTarget)
            line += entry.pid > 0 ? QStringLiteral(" pid %1").arg(entry.pid)
                                  : QStringLiteral(" tap %1").arg(entry.tap);
        lines.append(line);
    }
    return lines;
}

void FakeKeyboard::clear()
{
    // Only the recorded entries go; flags, layouts, handler and the query count stay.
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace platform
