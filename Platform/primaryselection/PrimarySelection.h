#pragma once

// The X11 PRIMARY selection: what the user selected last, which nearly every application (terminals,
// browsers, editors) offers as the user selects, without anything being copied. The program reads it as
// the Linux form of grabbing another application's selection: it tells who owns it and since when, and
// converts it to plain text and, where offered, HTML. The general clipboard is never touched.
//
// The Linux implementation watches owner changes through XFixes and reads on connections of its own
// (linux/); the fake is scripted by tests (fake/). Callable from any thread; reads block their caller.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {

class PrimarySelection {
public:
    struct Owner {
        /// Moves with every change of owner the program has seen.
        qint64 changeCount = 0;
        /// The owning window's process; 0 when it cannot be told.
        qint32 pid = 0;
        /// When the owner took the selection (UTC); invalid when that was before the program watched.
        QDateTime changedAt;
    };

    struct Contents {
        /// The pasteboard types the owner offers (plain text as "public.utf8-plain-text", HTML as
        /// "public.html", other targets by name).
        QStringList types;
        /// The types read, each as a string.
        QVariantMap strings;
    };

    virtual ~PrimarySelection();

    /// Starts watching the owner changes; the first owner() does it otherwise. Changes before it have no
    /// time.
    virtual void startWatching() = 0;
    /// The current owner; none when the selection has none or there is no display.
    virtual std::optional<Owner> owner() = 0;
    /// The selection's text in the types asked for that the owner offers ("public.utf8-plain-text",
    /// "public.html"), waiting at most the time-out for each answer. Together the data may take maxBytes
    /// (not positive: no cap); larger data is refused with a log line and missing from the answer. None
    /// when the selection has no owner or the owner did not answer.
    virtual std::optional<Contents> read(const QStringList &types, std::chrono::milliseconds timeout,
                                         qint64 maxBytes) = 0;

    /// The installed implementation; the X11 one until another is installed. Thread-safe.
    static std::shared_ptr<PrimarySelection> shared();
    /// Installs an implementation (nullptr goes back to the X11 one). Thread-safe.
    static void setShared(std::shared_ptr<PrimarySelection> selection);
};

} // namespace platform
