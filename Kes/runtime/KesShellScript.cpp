/*
 * Runs an external script for JavaScript and reports its end through a promise. KesRunShellScript
 * checks the options on the runtime queue, gathers them in a ShellJob, opens an external wait on
 * the invocation and passes the job to a concurrent queue. There runJob blocks until the process
 * ends and describes the result as a ShellOutcome. settle then goes back to the JavaScript queue,
 * builds the script values, schedules resolve or reject in the caller's frame and closes the wait.
 * Script values are handled only on the runtime queue; the job carries plain data and references
 * between the two.
 */
#include "Kes/runtime/KesShellScript.h"

#include "Kes/extensions/model/KesPackageMaterializing.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocation.h"
#include "Platform/foundation/StringFormat.h"
#include "Platform/javascript/JSContext.h"
#include "XVKit/XVExtensions.h"
#include "XVKit/XVTask.h"
#include "XVKit/XVTaskUtils.h"

#include <QStringList>

#include <clocale>
#include <locale.h>

namespace {

using platform::JSValue;

// Any other key is refused, so a new option must be listed here as well as parsed in
// KesRunShellScript.
const QStringList kOptionKeys = {QStringLiteral("interpreter"), QStringLiteral("shellMode"),
                                 QStringLiteral("env"),         QStringLiteral("stdin"),
                                 QStringLiteral("arguments"),   QStringLiteral("prefix")};

// None starts the program directly; the other two pass a quoted command line to the user's shell,
// with -lc or -c.
enum class ShellMode { None = 0, Login = 1, NonLogin = 2 };

/// Everything a task needs, taken on the runtime queue.
struct ShellJob {
    QString apiName;
    std::optional<QString> interpreter;
    std::optional<QString> scriptPath;
    QStringList arguments;
    // Text for standard input. With inline source this is the script itself, which the interpreter
    // reads from there.
    std::optional<QString> input;
    ShellMode mode = ShellMode::None;
    QMap<QString, QString> environment;
    // Stays empty when the package reader cannot provide a folder on disk; the task's directory is
    // then not set.
    std::optional<QUrl> workingFolder;
    KesRuntimeFramePtr frame;
    KesRuntimeHostPtr host;
    KesRuntimeInvocationPtr invocation;
    KesCancellationTokenPtr stopToken;
    // References to the promise's two functions. They are opened only in settle, on the JavaScript
    // queue.
    std::shared_ptr<KesJSRef> resolve;
    std::shared_ptr<KesJSRef> reject;
};

// Starts as a failure that never ran. The flag ran separates a script that ended badly from one
// that could not be started, and decides whether the error carries status and output.
struct ShellOutcome {
    enum class Kind { Resolved, Stopped, Failed } kind = Kind::Failed;
    QString message;
    bool ran = false;
    int status = 0;
    bool signalled = false;
    QString standardOutput;
    QString standardError;
};

// Cut text is one character longer than the limit because of the ellipsis: "abcdef" with length 5
// becomes "abcde" plus the ellipsis.
QString cut(const QString &text, qsizetype length)
{
    return text.size() <= length ? text : text.left(length) + QStringLiteral("\u2026");
}

void logLine(const ShellJob &job, const QString &message)
{
    if (job.host)
        job.host->logMessage(message);
}

// Written by the user's shell once its start-up files have run, before the command line.
const QString kStartupEndMark = QStringLiteral("\u001ekestrix-script\u001e");
// The same for printf(1): octal escapes, so that no shell sees a control character.
const char *const kStartupEndMarkEscaped = "\\036kestrix-script\\036";

// What the script wrote to standard error: after the mark. Without a mark the shell never reached the
// command line, and everything it wrote stays, being the only account of why.
QString withoutStartupOutput(const QString &standardError, QString *startupOutput)
{
    // With "warn\n", the mark and "oops", startupOutput becomes "warn\n" and "oops" is returned.
    // The first mark counts, so a script that prints the same mark later keeps its text.
    const qsizetype mark = standardError.indexOf(kStartupEndMark);
    if (mark < 0)
        return standardError;
    *startupOutput = standardError.left(mark);
    return standardError.mid(mark + kStartupEndMark.size());
}

ShellOutcome failure(const QString &message)
{
    ShellOutcome outcome;
    outcome.message = message;
    return outcome;
}

// Blocks its thread for the whole life of the process, which is why it runs on the shell queue. It
// must not touch resolve or reject, which belong to the JavaScript queue.
ShellOutcome runJob(const ShellJob &job)
{
    QStringList commandLine;
    if (job.interpreter) {
        const QString &given = *job.interpreter;
        QString resolved = given;
        // Only a leading slash makes a path: "/usr/bin/python3" is taken as given, while "python3"
        // is looked up in the standard locations.
        if (!given.startsWith(QLatin1Char('/'))) {
            const std::optional<QString> found = XVTaskUtils::resolveExecutable(given);
            if (!found)
                return failure(
                    platform::format(QStringLiteral("No such executable in standard locations: %@. Give "
                                                    "an absolute path for an interpreter installed "
                                                    "elsewhere."),
                                     given));
            resolved = *found;
        }
        // Checks looked-up and absolute interpreters alike, so a wrong path gives a clear message
        // instead of a launch error.
        if (!XVExtensions::isReachableExecutableFileURL(QUrl::fromLocalFile(resolved)))
            return failure(platform::format(QStringLiteral("No such executable: %@"), given));
        commandLine << resolved;
    }
    if (job.scriptPath)
        commandLine << *job.scriptPath;
    // The order is interpreter, script file, arguments, as in "/usr/bin/python3 /pkg/a.py x".
    // Inline source leaves only the interpreter here.
    commandLine << job.arguments;

    QString program;
    QStringList arguments;
    if (job.mode == ShellMode::None) {
        // The list has at least one word, because KesRunShellScript accepts a job only with an
        // interpreter or a directly executable script file.
        program = commandLine.value(0);
        arguments = commandLine.mid(1);
    } else {
        // Each word is quoted separately, so spaces, "$" or ";" in an argument reach the script
        // unchanged instead of being read by the shell.
        QStringList quoted;
        for (const QString &word : commandLine)
            quoted << KesShellQuote(word);
        program = XVTaskUtils::userShell().toLocalFile();
        // The mark on standard error tells what the shell's start-up files wrote from what the script
        // wrote. Only quoted words and ";": every kind of shell runs it alike.
        arguments = {job.mode == ShellMode::Login ? QStringLiteral("-lc") : QStringLiteral("-c"),
                     QStringLiteral("'/bin/sh' '-c' 'printf \"%1\" >&2'; ")
                             .arg(QLatin1String(kStartupEndMarkEscaped)) +
                         quoted.join(QLatin1Char(' '))};
    }

    XVTask task(QUrl::fromLocalFile(program), arguments);
    task.setEnvironment(job.environment);
    if (job.workingFolder)
        task.setCurrentDirectoryURL(*job.workingFolder);
    // Stopping ends what the script started as well as the script itself.
    task.setStartsProcessGroup(true);
    // Of the environment only the names are logged, not the values.
    logLine(job,
            platform::format(
                QStringLiteral("Launching task: %@\nArguments: %@\nCurrent Directory: %@\nEnvironment: %@"),
                program, arguments, job.workingFolder ? job.workingFolder->toLocalFile() : QString(),
                QStringList(job.environment.keys())));

    // An absent input stays distinct from an empty one: no stdin option gives nullopt, stdin ""
    // gives an empty byte array.
    std::optional<QByteArray> input;
    if (job.input)
        input = job.input->toUtf8();
    std::optional<QByteArray> outData, errData;
    KesErrorPtr error;
    // Left empty when the frame had no state and so no token. Otherwise the block holds its own
    // reference to the token.
    XVTaskUtils::StopBlock shouldStop;
    if (job.stopToken)
        shouldStop = [token = job.stopToken] {
            return token->isCancelled();
        };
    bool capped = false;
    // A false return means the process never started. The outcome from failure() keeps ran false,
    // so the script's error gets a message but no status.
    if (!XVTaskUtils::runTask(task, input, outData, errData, 0, shouldStop, error, &capped)) {
        const QString description = error ? error->localizedDescription() : QStringLiteral("unknown error");
        logLine(job, platform::format(QStringLiteral("Task failed to launch. Error: %@"), description));
        return failure(platform::format(QStringLiteral("Script failed to launch: %@"), description));
    }
    ShellOutcome outcome;
    QString startupOutput;
    outcome.ran = true;
    // Holds the exit code, or the signal number when signalled is set; the messages below rely on
    // that distinction.
    outcome.status = task.terminationStatus();
    outcome.signalled = task.terminationReason() == XVTask::TerminationReason::UncaughtSignal;
    // Output that is not valid UTF-8 is still shown, with replacement characters.
    outcome.standardOutput = outData ? QString::fromUtf8(*outData) : QString();
    outcome.standardError = errData ? QString::fromUtf8(*errData) : QString();
    // Only the shell modes print the mark, so a directly started program keeps its standard error
    // whole.
    if (job.mode != ShellMode::None)
        outcome.standardError = withoutStartupOutput(outcome.standardError, &startupOutput);
    logLine(job, platform::format(QStringLiteral("Task terminated. Status: %@, Reason: %@"), outcome.status,
                                  outcome.signalled ? 2 : 1));
    logLine(job,
            QStringLiteral("Stdout:\n") + cut(outcome.standardOutput, KesShellScript::kLoggedOutputLength));
    logLine(job,
            QStringLiteral("Stderr:\n") + cut(outcome.standardError, KesShellScript::kLoggedOutputLength));
    if (!startupOutput.isEmpty())
        logLine(job, QStringLiteral("The shell's start-up files wrote to stderr:\n") +
                         cut(startupOutput, KesShellScript::kLoggedOutputLength));

    // Success is tested before cancellation: a script that finished with status 0 still delivers
    // its result even if a stop was requested meanwhile.
    if (!capped && !outcome.signalled && outcome.status == 0) {
        outcome.kind = ShellOutcome::Kind::Resolved;
        return outcome;
    }
    // Tested before the failure messages, since stopping a script usually ends it by a signal.
    // That must not appear as a script error.
    if (job.stopToken && job.stopToken->isCancelled()) {
        outcome.kind = ShellOutcome::Kind::Stopped;
        return outcome;
    }
    outcome.kind = ShellOutcome::Kind::Failed;
    if (capped) {
        // Cut output is not the script's result, whatever its status (often a broken pipe's 141).
        outcome.message =
            platform::format(QStringLiteral("Script output is too large (more than %lu bytes)."),
                             static_cast<unsigned long>(XVTaskUtils::kOutputCapBytes));
    } else if (outcome.signalled) {
        outcome.message =
            platform::format(QStringLiteral("Script terminated by uncaught signal %d."), outcome.status);
    } else {
        // Status 3 with "  bad file\n" on standard error gives "bad file"; with only white space
        // it gives "Script exited with status 3."
        outcome.message = cut(outcome.standardError.trimmed(), KesShellScript::kErrorMessageLength);
        if (outcome.message.isEmpty())
            outcome.message =
                platform::format(QStringLiteral("Script exited with status %d."), outcome.status);
    }
    return outcome;
}

// On the runtime queue: the promise settles as a continuation of the caller's frame, then the wait ends.
void settle(const std::shared_ptr<ShellJob> &job, const ShellOutcome &outcome)
{
    KesJSQueues::jsQueue()->async([job, outcome] {
        // A stopped run counts as resolved, but with an empty argument list, so the promise
        // fulfils with undefined and the script sees no error.
        const bool resolved = outcome.kind != ShellOutcome::Kind::Failed;
        const std::shared_ptr<KesJSRef> function = resolved ? job->resolve : job->reject;
        // Taken from the function itself, so the new values are made in the context the promise
        // belongs to.
        const platform::JSContextPtr context = function->value().context();
        QList<JSValue> arguments;
        if (outcome.kind == ShellOutcome::Kind::Resolved) {
            JSValue result = context->makeObject();
            result.setProperty(QStringLiteral("stdout"), context->makeString(outcome.standardOutput));
            result.setProperty(QStringLiteral("stderr"), context->makeString(outcome.standardError));
            // The constant is exact, because runJob gives Resolved only for status 0.
            result.setProperty(QStringLiteral("status"), context->makeNumber(0));
            // Lets the result be used as text: stdout "abc\r\n" converts to "abc", while the
            // stdout property keeps its line end. Being non-enumerable, toString stays out of key
            // listings.
            const JSValue addToString = context->evaluateScript(QStringLiteral(
                "(function (r) { Object.defineProperty(r, 'toString', { value: function () {"
                " return String(this.stdout).replace(/[\\r\\n]+$/, ''); }, enumerable: false, writable: true,"
                " configurable: true }); return r; })"));
            arguments << addToString.call({result});
        } else if (outcome.kind == ShellOutcome::Kind::Failed) {
            JSValue error = context->makeError(outcome.message);
            // Launch failures carry the message alone, so a missing status tells the script that
            // nothing ran.
            if (outcome.ran) {
                error.setProperty(QStringLiteral("status"), context->makeNumber(outcome.status));
                error.setProperty(QStringLiteral("stdout"), context->makeString(outcome.standardOutput));
                error.setProperty(QStringLiteral("stderr"), context->makeString(outcome.standardError));
                error.setProperty(QStringLiteral("terminationReason"),
                                  context->makeString(outcome.signalled ? QStringLiteral("uncaughtSignal")
                                                                        : QStringLiteral("exit")));
            }
            arguments << error;
        }
        // Drops an exception that building the values may have left, before the callback is
        // scheduled.
        context->clearException();
        KesJSRuntime::sharedInstance().scheduleCallback(
            function, KesJSRef::refWithValue(context->makeArray(arguments)),
            job->apiName + (resolved ? QStringLiteral(" resolve") : QStringLiteral(" reject")), job->frame);
        // Comes after scheduling, so the invocation never has neither an open wait nor a pending
        // callback while the promise is unsettled.
        job->invocation->endExternalWait(job->apiName);
    });
}

// An option set to undefined counts as absent, but null counts as present, so callers must handle
// null themselves. Keys are own keys, which leaves inherited properties out.
bool present(const JSValue &options, const QStringList &keys, const QString &key, JSValue *value)
{
    if (!keys.contains(key))
        return false;
    *value = options.property(key);
    return !value->isUndefined();
}

} // namespace

QString KesShellQuote(const QString &text)
{
    QString quoted = text;
    // A single quote cannot occur inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'. Empty text becomes '', which stays a
    // word of its own.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString KesTrimTrailingNewlines(const QString &text)
{
    // Strips any mix of line ends from the end only: "a\nb\r\n\n" becomes "a\nb". Trailing spaces
    // stay and stop the loop.
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char('\n') || text[end - 1] == QLatin1Char('\r')))
        --end;
    return text.left(end);
}

const platform::DispatchQueueRef &KesShellScript::queue()
{
    // Concurrent, because each job blocks its thread until its script ends; on a serial queue one
    // long script would hold up the others. The queue is never freed.
    static const auto *queue = new platform::DispatchQueueRef(platform::DispatchQueue::create(
        "com.harrowind.Kestrix.shellScript", platform::DispatchQueue::Kind::Concurrent,
        platform::DispatchQueue::global(platform::QoS::UserInitiated)));
    return *queue;
}

bool KesShellScript::localeAvailable(const QString &name)
{
    // newlocale returns null for a locale that is not installed and, unlike setlocale, leaves the
    // process's own locale alone.
    const locale_t locale = ::newlocale(LC_ALL_MASK, name.toLatin1().constData(), locale_t(nullptr));
    if (!locale)
        return false;
    ::freelocale(locale);
    return true;
}

QMap<QString, QString> KesShellScript::baseEnvironment()
{
    // Worked out once, on the first call, and kept for the life of the process.
    static const QString language = localeAvailable(QStringLiteral("en_US.UTF-8"))
                                        ? QStringLiteral("en_US.UTF-8")
                                        : QStringLiteral("C.UTF-8");
    // Without the account's entries a login shell looks for the profile in "/" and scripts write to
    // "$HOME/..." at the root.
    QMap<QString, QString> environment = XVTaskUtils::accountEnvironment();
    // insert replaces existing entries, so these two values win over the account's. The caller's
    // env option is applied later and wins over both.
    environment.insert(QStringLiteral("LANG"), language);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    return environment;
}

// Must be called on the runtime queue inside a frame. Invalid use throws at once instead of
// returning a rejected promise, and these checks come before the wait is opened, so a refusal
// leaves nothing to undo.
platform::JSValue KesRunShellScript(const QString &apiName, const std::optional<QString> &source,
                                    const std::optional<QString> &path, const platform::JSValue &options)
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    if (!frame || !frame->allowsExternalScripts()) {
        // A frame that allows async globals lacks only the entitlement; otherwise the moment
        // itself is wrong, and the message says so.
        if (frame && frame->allowsAsyncGlobals())
            KesThrowJSException(QStringLiteral("Using %@ requires the 'script' entitlement"), apiName);
        else
            KesThrowJSException(QStringLiteral("%@ may not be used at this time"), apiName);
        return {};
    }
    const bool inlineSource = !path.has_value();
    // Options that are not an object, such as undefined, yield no keys, so all defaults apply.
    const QStringList keys = options.isObject() ? options.ownKeys() : QStringList();
    for (const QString &key : keys) {
        if (!kOptionKeys.contains(key)) {
            KesThrowJSException(QStringLiteral("Unknown option '%@'"), key);
            return {};
        }
    }
    auto job = std::make_shared<ShellJob>();
    job->apiName = apiName;
    JSValue value;
    if (present(options, keys, QStringLiteral("interpreter"), &value)) {
        if (!value.isString() || value.toString().isEmpty()) {
            KesThrowJSException(QStringLiteral("interpreter must be a non-empty string"));
            return {};
        }
        job->interpreter = value.toString();
    }
    if (present(options, keys, QStringLiteral("shellMode"), &value)) {
        // A value that is not a string becomes empty text, matches no mode and ends in the error
        // below.
        const QString mode = value.isString() ? value.toString() : QString();
        if (mode == QLatin1String("login"))
            job->mode = ShellMode::Login;
        else if (mode == QLatin1String("nonlogin"))
            job->mode = ShellMode::NonLogin;
        else if (mode != QLatin1String("none")) {
            KesThrowJSException(QStringLiteral("shellMode must be \"login\", \"nonlogin\" or \"none\""));
            return {};
        }
    }
    if (present(options, keys, QStringLiteral("stdin"), &value)) {
        if (inlineSource) {
            KesThrowJSException(QStringLiteral(
                "stdin is not available with inline source (the script itself is delivered on stdin)"));
            return {};
        }
        if (!value.isString()) {
            KesThrowJSException(QStringLiteral("stdin must be a string"));
            return {};
        }
        job->input = value.toString();
    }
    if (present(options, keys, QStringLiteral("arguments"), &value)) {
        if (inlineSource) {
            KesThrowJSException(QStringLiteral("arguments are not available with inline source"));
            return {};
        }
        // Turns false at the first element that is not a string, which also ends the loop: ["a",
        // 1] is refused, while an empty array passes and adds nothing.
        bool strings = value.isArray();
        const unsigned count = strings ? unsigned(value.property(QStringLiteral("length")).toDouble()) : 0;
        for (unsigned i = 0; strings && i < count; ++i) {
            const JSValue element = value.propertyAtIndex(i);
            strings = element.isString();
            if (strings)
                job->arguments << element.toString();
        }
        if (!strings) {
            KesThrowJSException(QStringLiteral("arguments must be an array of strings"));
            return {};
        }
    }
    QString prefix;
    // Unlike the other options, prefix may be null, which means no prefix and is accepted with a
    // script file too.
    if (present(options, keys, QStringLiteral("prefix"), &value) && !value.isNull()) {
        if (!inlineSource) {
            KesThrowJSException(QStringLiteral("prefix is not available with a script file"));
            return {};
        }
        if (!value.isString()) {
            KesThrowJSException(QStringLiteral("prefix must be a string"));
            return {};
        }
        prefix = value.toString();
    }
    // Filled before env is read, so that {PATH: "/opt/bin"} replaces the default PATH instead of
    // being overwritten by it.
    job->environment = KesShellScript::baseEnvironment();
    if (present(options, keys, QStringLiteral("env"), &value)) {
        if (!value.isObject() || value.isArray() || value.isFunction()) {
            KesThrowJSException(QStringLiteral("env must be an object with string values"));
            return {};
        }
        for (const QString &name : value.ownKeys()) {
            // The process environment stores entries as "name=value", so a name containing "="
            // would be split in the wrong place.
            if (name.isEmpty() || name.contains(QLatin1Char('='))) {
                KesThrowJSException(QStringLiteral("Invalid environment variable name"));
                return {};
            }
            const JSValue entry = value.property(name);
            if (!entry.isString()) {
                KesThrowJSException(QStringLiteral("env values must be strings"));
                return {};
            }
            job->environment.insert(name, entry.toString());
        }
    }

    job->frame = frame;
    job->host = frame->host();
    const KesPackageReadingPtr reader = job->host ? job->host->packageReader() : nullptr;
    // Null when the reader cannot put the package on disk. Inline source still runs then, but a
    // script file is refused below.
    const auto *materializing = dynamic_cast<const KesPackageMaterializing *>(reader.get());
    if (materializing)
        job->workingFolder = materializing->materializedPackageUrl();

    if (path) {
        const KesPackageFilePtr file = reader ? reader->packageFileWithPath(*path) : nullptr;
        const std::optional<QUrl> materialized =
            file && materializing ? materializing->materializedPackageFileNamed(*path) : std::nullopt;
        if (!materialized) {
            KesThrowJSException(QStringLiteral("No file '%@' in the package"), *path);
            return {};
        }
        // With an interpreter the file is only read, so its mode does not matter. Without one the
        // system must start it directly, which takes both the executable flag and the "#!" line.
        if (job->interpreter) {
            job->scriptPath = materialized->toLocalFile();
        } else if (file->isExecutable() && file->data().startsWith("#!")) {
            job->scriptPath = materialized->toLocalFile();
        } else {
            KesThrowJSException(QStringLiteral(
                "An interpreter is required unless the script file is executable with a shebang (#!) line"));
            return {};
        }
    } else {
        // Missing and empty source are treated alike. The test comes before the prefix is added,
        // so a prefix alone does not make a script.
        const QString text = source.value_or(QString());
        if (text.isEmpty()) {
            KesThrowJSException(QStringLiteral("Empty script"));
            return {};
        }
        if (!job->interpreter) {
            KesThrowJSException(QStringLiteral("An interpreter is required for inline source"));
            return {};
        }
        // Prefix "set -e" and source "ls" are sent as "set -e\nls". Line numbers in the
        // interpreter's messages therefore count the prefix lines too.
        job->input = prefix.isEmpty() ? text : prefix + QLatin1Char('\n') + text;
    }

    const platform::JSContextPtr context = platform::JSContext::current();
    job->invocation = frame->invocation();
    if (!context || !job->invocation) {
        if (job->host)
            job->host->logFormat(QStringLiteral("%@: no script run to settle in"), apiName);
        return {};
    }
    const platform::JSDeferredPromise deferred = context->makeDeferredPromise();
    job->resolve = KesJSRef::refWithValue(deferred.resolve);
    job->reject = KesJSRef::refWithValue(deferred.reject);
    // Shares the run's own token, so cancelling the run also stops this script.
    if (const KesRuntimeInvocationStatePtr state = frame->state())
        job->stopToken = state->stopToken();
    // Opened before the job is queued, so that the end in settle always has a beginning to match,
    // however quickly the script finishes.
    job->invocation->beginExternalWait(apiName);
    KesShellScript::queue()->async([job] { settle(job, runJob(*job)); });
    return deferred.promise;
}
