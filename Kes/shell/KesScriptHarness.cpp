#include "Kes/shell/KesScriptHarness.h"

#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesHarnessRuntimeHost.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/shell/KesScriptRunnerClientInstall.h"
#include "Kes/runtime/KesJSWatchdog.h"
#include "Kes/runtime/KesHarnessOutput.h"
#include "Kes/shell/core/KesAppInfo.h"
#include "Kes/shell/core/KesConfig.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVSystemQueries.h"

#include <QGuiApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <chrono>

namespace {

template <typename... Args> void status(const QString &format, Args &&...args)
{
    KesScriptHarness::printStatus(platform::format(format, std::forward<Args>(args)...));
}

QString valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return platform::format(QStringLiteral("%@"), value);
}

} // namespace

KesScriptHarness::KesScriptHarness(QString command, QString scriptPath, QString functionName,
                                   QString workingDirectory)
    : m_command(std::move(command)), m_scriptPath(std::move(scriptPath)),
      m_functionName(std::move(functionName)),
      m_workingDirectory(workingDirectory.isNull() ? QDir::currentPath() : std::move(workingDirectory))
{}

void KesScriptHarness::printStatus(const QString &message)
{
    KesHarnessWriteLine("\033[1;33m> ", "> ", message);
}

void KesScriptHarness::setTimeLimit(std::optional<double> seconds)
{
    m_timeLimit = seconds;
}

void KesScriptHarness::setSampleText(std::optional<QString> text)
{
    m_sampleText = std::move(text);
}

int KesScriptHarness::run()
{
    status(QStringLiteral("Kestrix JavaScript Test Harness [%@ (%@), Linux %@]"), HVAppInfo::versionString(),
           HVAppInfo::versionNumber(), XVOSVersionString());
    status(QStringLiteral("%@ %@ %@"), m_command, m_scriptPath,
           m_functionName.isNull() ? QStringLiteral("<no function>") : m_functionName);

    // An absolute path stays as it is; only a relative one is taken from the working directory.
    const QFileInfo script(QDir(m_workingDirectory), m_scriptPath);
    if (script.isDir()) {
        status(QStringLiteral("Error: '%@' is a folder"), m_scriptPath);
        return 1;
    }
    auto host = std::make_shared<KesHarnessRuntimeHost>(QUrl::fromLocalFile(script.absolutePath()));
    const KesRuntimeHostPtr runtimeHost = host;

    // The harness's context gets the script globals as every context does; the script objects (and the
    // pasteboard global with them) and the script runner's client are installed as the program does.
    KesJSRuntime::sharedInstance();
    KesEventScriptObjects::install();
    KesInstallScriptRunnerClient();
    // Every call of this run, the load included, is held to the limit; the run as a whole too, below.
    KesJSWatchdog::setHarnessTimeLimit(m_timeLimit);
    struct ResetLimit {
        ~ResetLimit() { KesJSWatchdog::setHarnessTimeLimit(std::nullopt); }
    } resetLimit;

    enum class Lookup { Loaded, ScriptError, Stopped, Missing, NotCallable };
    std::shared_ptr<KesJSRef> exports;
    QString stopMessage;
    const Lookup lookup = KesJSQueues::runSyncOnJSQueue([&] {
        KesErrorPtr error;
        platform::JSValue value;
        platform::JSValue function;
        {
            // The export lookup runs the script's getters and proxy traps: it is held to the limit too.
            KesJSWatchdog::Scope watch(KesJSWatchdog::limitsForPhase(KesRuntimePhase::Harness));
            value = KesJSCore::require(script.fileName(), QString(), runtimeHost, &error);
            if (value.isObject() && !m_functionName.isNull())
                function = value.property(m_functionName);
            stopMessage = watch.message();
            if (!stopMessage.isNull() && value.context()) {
                value.context()->discardTermination();
                value.context()->clearException();
            }
        }
        if (!stopMessage.isNull())
            return Lookup::Stopped;
        if (!value.isObject())
            return Lookup::ScriptError;
        exports = KesJSRef::refWithValue(value);
        if (m_functionName.isNull())
            return Lookup::Loaded;
        if (function.isUndefined())
            return Lookup::Missing;
        if (function.isArray() || !function.isObject())
            return Lookup::NotCallable;
        return Lookup::Loaded;
    });
    switch (lookup) {
    case Lookup::ScriptError:
        status(QStringLiteral("Error: Script error"));
        return 1;
    case Lookup::Stopped:
        status(QStringLiteral("%@"), stopMessage);
        return 1;
    case Lookup::Missing:
        status(QStringLiteral("Error: '%@' does not exist"), m_functionName);
        return 1;
    case Lookup::NotCallable:
        status(QStringLiteral("Error: '%@' is not callable"), m_functionName);
        return 1;
    case Lookup::Loaded:
        break;
    }
    if (m_functionName.isNull()) {
        status(QStringLiteral("Done"));
        return 0;
    }
    return callFunction(std::move(exports), runtimeHost);
}

int KesScriptHarness::callFunction(std::shared_ptr<KesJSRef> exports, const KesRuntimeHostPtr &host)
{
    status(QStringLiteral("Calling '%@'"), m_functionName);
    // Shared with the callbacks: one that arrives after the run has ended finds it finished.
    struct Run {
        QEventLoop loop;
        bool finished = false;
        bool valuePrinted = false;
        bool pendingPrinted = false;
        int exitStatus = 0;
    };
    auto run = std::make_shared<Run>();
    const QString name = m_functionName;
    const auto printPending = [run](const QStringList &pending) {
        if (run->pendingPrinted || pending.isEmpty())
            return;
        run->pendingPrinted = true;
        status(QStringLiteral("Still pending: %@"), pending.join(QStringLiteral(", ")));
    };

    KesJSFunctionExecutor::Call call;
    call.functionName = m_functionName;
    call.event =
        m_sampleText ? KesEvent::mockEventWithSelectedText(*m_sampleText, QString()) : KesEvent::mockEvent();
    // The function gets the arguments an action gets, so that what runs here runs the same once installed.
    call.arguments = KesJSQueues::runSyncOnJSQueue([&] {
        const platform::JSValue container = exports->value();
        const platform::JSContextPtr context = container.context();
        return KesJSRef::refWithValue(context->makeArray(
            KesJSFunctionExecutor::argsForEvent(call.event, host, platform::JSValue(), context)));
    });
    call.container = std::move(exports);
    call.phase = KesRuntimePhase::Harness;
    call.debugName = m_functionName;
    call.host = host;
    // Made here so that the run's pending work can be named and the run ended at the time limit.
    call.frame =
        KesRuntimeFrame::frameWithHost(host, KesRuntimePhase::Harness, m_functionName, call.event->methods());
    const KesRuntimeFramePtr frame = call.frame;
    call.settled = [run, name, printPending](const KesExecutionResultPtr &result,
                                             const QStringList &pending) {
        if (run->finished)
            return;
        if (result->value().isValid())
            status(QStringLiteral("Function '%@' returned '%@'"), name, valueText(result->value()));
        run->valuePrinted = true;
        printPending(pending);
    };
    call.completion = [run, name](const KesExecutionResultPtr &result) {
        if (run->finished)
            return;
        const QString reason = result->failureReason();
        if (result->status() != KesExecutionStatusSuccess &&
            reason.startsWith(QLatin1String("Script stopped")))
            status(QStringLiteral("%@"), reason);
        else if (result->status() != KesExecutionStatusSuccess)
            status(QStringLiteral("Function '%@' threw '%@'"), name, reason);
        else if (result->value().isValid() && !run->valuePrinted)
            status(QStringLiteral("Function '%@' returned '%@'"), name, valueText(result->value()));
        status(QStringLiteral("Done"));
        run->finished = true;
        run->exitStatus = static_cast<int>(result->status());
        run->loop.quit();
    };
    // Every path of the executor completes once, later, on the main queue: the loop ends with it.
    KesJSFunctionExecutor::execute(std::move(call));

    // A run that waits quietly says what it waits for; one past the time limit is ended.
    QTimer notice;
    notice.setSingleShot(true);
    QObject::connect(&notice, &QTimer::timeout, [frame, printPending] {
        if (const KesRuntimeInvocationPtr invocation = frame->invocation())
            printPending(invocation->pendingWork());
    });
    notice.start(std::chrono::milliseconds(kPendingNoticeMs));
    QTimer limit;
    limit.setSingleShot(true);
    if (m_timeLimit) {
        const double seconds = *m_timeLimit;
        QObject::connect(&limit, &QTimer::timeout, [frame, printPending, seconds] {
            const KesRuntimeInvocationPtr invocation = frame->invocation();
            if (!invocation || invocation->isCompleted())
                return;
            printPending(invocation->pendingWork());
            const KesJSWatchdog::Limits limits{seconds, std::nullopt};
            KesJSRuntime::sharedInstance().terminateInvocation(
                invocation,
                KesExecutionResult::generalFailureWithReason(
                    KesJSWatchdog::messageFor(KesJSWatchdog::Reason::TimeLimit, limits)),
                QStringLiteral("harness time limit"));
        });
        limit.start(std::chrono::milliseconds(static_cast<qint64>(seconds * 1000)));
    }
    if (!run->finished)
        run->loop.exec();
    // The runtime queue may still be inside its post to the main thread; let it leave before exit.
    KesJSQueues::runSyncOnJSQueue([] {});
    return run->exitStatus;
}

int KesRunScriptHarness(const KesLaunchArguments &launch)
{
    static char programName[] = "Kestrix";
    // Rich text needs fonts, and fonts a QGuiApplication; the offscreen platform needs no display.
    static char platformOption[] = "-platform";
    static char platformName[] = "offscreen";
    static int guiArgc = 3;
    static char *guiArgv[] = {programName, platformOption, platformName, nullptr};
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QGuiApplication>(guiArgc, guiArgv);
    if (!platform::mainThreadExecutor())
        platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());
    // The program's identity names its folders (the configuration's, the transpiled-output cache); then
    // the one configuration load of this path: scripts read its constants as the program's do.
    KesAppInfo::registerProviderClass();
    KesConfig::initialize();

    KesScriptHarness harness(launch.command, launch.scriptPath, launch.functionName.value_or(QString()));
    harness.setTimeLimit(launch.timeLimitSeconds);
    harness.setSampleText(launch.sampleText);
    const int exitStatus = harness.run();
    // The application object is left alive: worker queues may still post to the main thread.
    (void)application.release();
    return exitStatus;
}
