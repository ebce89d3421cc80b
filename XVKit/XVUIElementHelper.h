#pragma once

// The lookups behind XVUIElement's hit test and focused-element class methods: each either answers at
// once or, with a time-out, runs on the user-interactive global queue while the caller waits at most the
// time-out. Only XVUIElement uses this class.

#include "Platform/accessibility/Accessibility.h"
#include "XVKit/XVPoint.h"

#include <atomic>
#include <cstdint>

class XVUIElementHelper {
public:
    /// The one helper, made on first use and kept for the life of the process.
    static XVUIElementHelper &sharedInstance();

    /// The element standing for the whole desktop (the backend keeps it for the life of the process).
    static platform::AXElementRef systemWideElement();

    /// The element at the point, asked of the system-wide element. The coordinates are top-left origin
    /// (X11 pixels) and are passed on unchanged, narrowed to single precision.
    platform::AXElementRef elementAtUnflippedLocation(const XVPoint &point);
    /// The system-wide element's "AXFocusedUIElement".
    platform::AXElementRef focusedElement();
    /// The "AXFocusedUIElement" of the process's application element; null with lastError 0 when no
    /// application element can be made.
    platform::AXElementRef focusedElementForProcessIdentifier(qint32 pid);

    /// The same lookups, given up after the time-out (seconds). A lookup that finishes late drops its
    /// result.
    platform::AXElementRef elementAtUnflippedLocation(const XVPoint &point, double timeout);
    platform::AXElementRef focusedElementForProcessIdentifier(qint32 pid, double timeout);
    platform::AXElementRef focusedElementWithTimeout(double timeout);

    /// The error code of the most recent lookup (0 success); written by whichever thread ran it.
    std::int32_t lastError() const { return m_lastError.load(); }

private:
    XVUIElementHelper() = default;
    platform::AXElementRef withTimeout(double timeout, std::function<platform::AXElementRef()> lookup);

    std::atomic<std::int32_t> m_lastError{0};
};
