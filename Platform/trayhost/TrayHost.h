#pragma once

// The panel that holds the tray icons, as far as it tells its icons anything: the colour it wants icons
// drawn in, which says whether the panel is light or dark. The X11 implementation reads the freedesktop
// tray's _NET_SYSTEM_TRAY_COLORS from the tray manager; tests install the fake.

#include <QColor>

#include <memory>
#include <optional>

namespace platform {

class TrayHost {
public:
    virtual ~TrayHost();
    /// The foreground colour the tray host asks for; none without a tray host or when it names none.
    virtual std::optional<QColor> iconForegroundColor() = 0;

    /// The installed host; the X11 implementation until another is installed. Thread-safe.
    static std::shared_ptr<TrayHost> shared();
    /// Installs a host (nullptr restores the X11 implementation). Thread-safe.
    static void setShared(std::shared_ptr<TrayHost> host);
};

} // namespace platform
