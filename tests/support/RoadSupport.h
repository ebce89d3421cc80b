#pragma once

// What the desktop tests that drive the running program share: the pointer moved and dragged through
// XTest (raw motion, as a mouse makes it), an accessibility element found in a process, a visible window's
// frame by its name, a screenshot of every monitor left in artefacts/ beside the test binary, and the
// settings window opened and played with keys.

#include "XVKit/XVUIElement.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

struct xcb_connection_t;

namespace kestest {

/// The tests' own connection for XTest input, made once.
xcb_connection_t *xtestConnection();
/// Moves the pointer through XTest and waits until the server has it.
void moveTo(QPointF point);
/// A left-button drag from one point to the other in ten moves, as a user's hand makes it.
void dragFrom(QPointF from, QPointF to);
/// The first element of the process (to a depth of 12) that matches, waiting up to timeoutMs.
XVUIElementRef findInApp(qint32 pid, const std::function<bool(const XVUIElementRef &)> &match, int timeoutMs);
/// The frame on screen (physical pixels) of the visible window named name, or an empty rectangle while
/// none is mapped.
QRectF visibleWindowFrame(const QString &name);
/// The bar's frame, empty while no bar shows.
QRectF popupWindowFrame();
/// Plays gesture until the bar shows (the helper and the program's observations need a moment after
/// start-up), waiting up to waitMs after each of at most attempts gestures; true once it shows.
bool repeatUntilTheBarShows(const std::function<void()> &gesture, int attempts = 10, int waitMs = 1500);
/// Clicks near the bottom right corner inside frame (a text view below its text), which dismisses the bar
/// and clears the selection, then waits past the double-click interval.
void dismissBarByClickingIn(const QRectF &frame);
/// The bar's button titled title in the program's process, waiting up to timeoutMs.
XVUIElementRef popupButton(qint64 pid, const QString &title, int timeoutMs = 5000);
/// Moves the pointer over element and clicks it.
void clickElement(const XVUIElementRef &element);
/// Every monitor, each where it lies on the screen, saved as artefacts/<name>.png; returns the path.
QString saveScreenshot(const QString &name);
/// Asks the running program over the session bus to show its settings at the pane ("General", "Actions",
/// "App"); true once it answered without an error.
bool showSettings(const QString &pane);
/// The frame of the program's visible settings window, empty while none is mapped.
QRectF settingsWindowFrame();
/// Presses the key combination ("ctrl+w", "Return") through XTest, with any held modifiers let go first.
bool pressKey(const QString &combination);

} // namespace kestest
