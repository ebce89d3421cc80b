#pragma once

// The `kestrix` methods that reach outside the script engine: runAppleScript, runAppleScriptFile,
// runShortcut, runShellScript, runShellScriptFile and revealFile. Each logs its call, passes the methods
// guard (KesMethodsWrapper::guard) and hands its arguments to the working function (KesRunAppleScript,
// KesRunShellScript, KesRevealFile); the promise methods return the working function's promise.

#include "Platform/javascript/JSNativeClass.h"

class KesOutsideScriptMethods {
public:
    KesOutsideScriptMethods() = delete;

    /// Adds the methods to the class of the `kestrix` object (KesMethodsWrapper).
    static void addMethods(platform::JSNativeClass &cls);
};
