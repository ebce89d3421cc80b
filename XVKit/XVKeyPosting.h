#pragma once

// Posting one key with its modifiers: the modifier keys not already held go down first (Command, Option,
// Control, Shift), then the key goes down and up, then those modifiers come up in the same order, with
// 25 ms pauses before the key, between its down and up, and after it. A press blocks its thread for at
// least 75 ms. Key codes and flags are the program's own key space (Platform/keyboard).

#include "Platform/keyboard/Keyboard.h"

#include <QtGlobal>

#include <chrono>

/// The pause between the parts of a press.
constexpr std::chrono::milliseconds XVKeyPressPause{25};

/// Posts the press sequence to the process.
void XVPostKeyPressToPid(quint16 keyCode, quint64 modifierFlags, qint32 pid);
/// Posts the press sequence into the tap (platform::KeyTapHid, KeyTapSession, ...).
void XVPostKeyPressAtTap(quint16 keyCode, quint64 modifierFlags, quint32 tap);
/// True for a key event read back from the window system that this process posted (each posted event is
/// recognised once, within a short window; see XVPostedKeyRegistry).
bool XVEventIsFromSelf(const platform::KeyEvent &event);
