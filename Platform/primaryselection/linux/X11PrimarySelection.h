#pragma once

// The PRIMARY selection on X11. Two connections of its own, so that a slow owner holds up neither side:
// the watcher hears XFixes owner changes and keeps the latest one's server time, which a round trip for
// the current server time turns into wall-clock time when asked; the reader converts the selection
// (TARGETS, then the text targets) into a window of its own and reads the answer in one piece or
// incrementally. An owner's process comes from _NET_WM_PID on the window, its client leader or its
// ancestors, else from X-Resource (the process that connected the client owning the window).

#include "Platform/primaryselection/PrimarySelection.h"

#include <memory>

namespace platform {

class X11PrimarySelection final : public PrimarySelection {
public:
    /// The process's watcher on $DISPLAY, made on first use and kept until exit.
    static std::shared_ptr<PrimarySelection> sharedWatcher();

    X11PrimarySelection();
    ~X11PrimarySelection() override;

    void startWatching() override;
    std::optional<Owner> owner() override;
    std::optional<Contents> read(const QStringList &types, std::chrono::milliseconds timeout,
                                 qint64 maxBytes) override;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace platform
