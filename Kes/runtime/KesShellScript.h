#pragma once

// Shell scripts run from scripts: `kestrix.runShellScript(source, options)`,
// `kestrix.runShellScriptFile(path, options)` and the `$` tag (KesShellTag) all end in KesRunShellScript.
// On the runtime queue, in the caller's frame, it checks the frame (the 'script' entitlement) and the
// options, throwing at the first refusal, then returns a promise and holds the invocation open (an
// outside wait) while the task runs on the shell-script queue. The task gets exactly the base environment
// (LANG, PATH and the account's HOME, USER, LOGNAME and SHELL) plus the "env" option, the package's
// materialized folder as its working folder, and a
// process group of its own: stopping the action terminates the group (SIGKILL 2 s later) and the promise
// resolves with no value. The result settles as a continuation of the caller's frame.
//
// Options (each key must be one of these): "interpreter" (absolute path or a name found in
// XVTaskUtils::executableSearchFolders; required for inline source, which is fed on standard input),
// "shellMode" ("none": run directly; "login"/"nonlogin": the user's shell with "-lc"/"-c" and the quoted
// command line, after a mark on standard error that keeps what the shell's start-up files write there out
// of the script's "stderr"), "env" (object of strings), "stdin" and "arguments" (files only), "prefix"
// (inline only: a line put before the source).
//
// A result is {stdout, stderr, status: 0} with a hidden toString giving stdout without its final line
// ends; a failure rejects with an Error carrying status, stdout, stderr and terminationReason ("exit" or
// "uncaughtSignal") when the process ran. Output cut at XVTaskUtils::kOutputCapBytes on either stream
// fails as too large, whatever the exit status.

#include "Platform/dispatch/DispatchQueue.h"
#include "Platform/javascript/JSValue.h"

#include <QMap>
#include <QString>

#include <optional>

/// Inline source or a package file path (exactly one of them). The promise, or the empty value after
/// throwing into the calling script (or without a script context, where it only logs).
platform::JSValue KesRunShellScript(const QString &apiName, const std::optional<QString> &source,
                                    const std::optional<QString> &path, const platform::JSValue &options);

/// "'" + the text with every "'" written as '\'' + "'".
QString KesShellQuote(const QString &text);
/// The text without the carriage returns and line feeds at its end.
QString KesTrimTrailingNewlines(const QString &text);

class KesShellScript {
public:
    KesShellScript() = delete;

    /// Output cut in the debug output's log lines, and the cut of standard error in a failure's message.
    static constexpr qsizetype kLoggedOutputLength = 100000;
    static constexpr qsizetype kErrorMessageLength = 1000;

    /// "com.harrowind.Kestrix.shellScript": concurrent, user-initiated; each task holds a thread until it
    /// ends. Made on first use.
    static const platform::DispatchQueueRef &queue();
    /// What every task starts from: PATH "/usr/bin:/bin:/usr/sbin:/sbin", LANG "en_US.UTF-8", or
    /// "C.UTF-8" where that locale is not installed (a plain Debian has only C.UTF-8), so that text
    /// outside ASCII survives either way, and the account's HOME, USER, LOGNAME and SHELL
    /// (XVTaskUtils::accountEnvironment).
    static QMap<QString, QString> baseEnvironment();
    /// Whether the system has the locale (newlocale).
    static bool localeAvailable(const QString &name);
};
