#pragma once

// A keyboard that records what would be posted, pauses included, in the order it happened, and answers
// the held modifiers and the layouts from a script. Pauses are recorded, not slept, so tests of the
// press sequence take no time.

#include "Platform/keyboard/Keyboard.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <mutex>
#include <vector>

namespace platform {

class FakeKeyboard final : public Keyboard {
public:
    struct Entry {
        enum class Kind { Event, Pause } kind = Kind::Event;
        KeyEvent event;
        qint32 pid = 0;
        quint32 tap = 0;
        std::chrono::microseconds pause{0};
    };

    void post(const KeyEvent &event, qint32 pid, quint32 tap) override;
    void pause(std::chrono::microseconds duration) override;
    quint64 currentModifierFlags() override;
    /// The layouts set by setCurrentLayouts() (or the one of setCurrentLayout()).
    QList<KeyboardLayoutPtr> currentLayouts() override;
    KeyboardLayoutPtr qwertyLayout() override;
    /// The code set by setNativeKeycode(), else -1.
    int keyCodeForNativeKeycode(quint32 nativeKeycode) override;
    void setLayoutChangeHandler(std::function<void()> handler) override;

    void setModifierFlags(quint64 flags);
    /// One layout, or none when null.
    void setCurrentLayout(KeyboardLayoutPtr layout);
    /// The active layout first, then the keymap's others.
    void setCurrentLayouts(QList<KeyboardLayoutPtr> layouts);
    /// Calls the layout-change handler as the system would after a change (on the caller's thread).
    void notifyLayoutChange();
    void setQwertyLayout(KeyboardLayoutPtr layout);
    void setNativeKeycode(quint32 nativeKeycode, quint16 keyCode);
    /// How often currentLayouts() was asked.
    int layoutQueries() const;

    std::vector<Entry> entries() const;
    /// The entries as text: "55 down", "8 down 0x100000" (flags in hex when set), "8 up", "pause 25ms";
    /// with " pid N" or " tap N" appended when withTarget is set.
    QStringList transcript(bool withTarget = false) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    quint64 m_flags = 0;
    QList<KeyboardLayoutPtr> m_current;
    std::function<void()> m_layoutChangeHandler;
    KeyboardLayoutPtr m_qwerty;
    int m_layoutQueries = 0;
    QMap<quint32, quint16> m_native;
};

} // namespace platform
