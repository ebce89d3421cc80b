#include "Kes/shell/KesScriptHarness.h"

#include "Kes/actions/KesExecutionResult.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesHarnessRuntimeHost.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSCore.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/HVAppInfo.h"
#include "XVKit/XVSystemQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <mutex>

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
    static std::mutex mutex;
    const QByteArray line = QByteArray("\033[1;33m> ") + message.toUtf8() + "\033[0m\n";
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

int KesScriptHarness::run()
{
    status(QStringLiteral("Kestrix JavaScript Test Harness [%@ (%@), Linux %@]"), HVAppInfo::versionString(),
           HVAppInfo::versionNumber(), XVOSVersionString());
    status(QStringLiteral("%@ %@ %@"), m_command, m_scriptPath,
           m_functionName.isNull() ? QStringLiteral("<no function>") : m_functionName);

    // An absolute path stays as it is; only a relative one is taken from the working directory.
    const QFileInfo script(QDir(m_workingDirectory), m_scriptPath);
    auto host = std::make_shared<KesHarnessRuntimeHost>(QUrl::fromLocalFile(script.absolutePath()));
    const KesRuntimeHostPtr runtimeHost = host;

    // The timer globals reach the harness's context through the context extender.
    KesJSRuntime::sharedInstance();
    KesJSContexts::setContextExtender(
        [](const platform::JSContextPtr &context) { KesJSRuntime::installTimerGlobals(context); });

    enum class Lookup { Loaded, ScriptError, Missing, NotCallable };
    std::shared_ptr<KesJSRef> exports;
    const Lookup lookup = KesJSQueues::runSyncOnJSQueue([&] {
        KesErrorPtr error;
        platform::JSValue value = KesJSCore::require(script.fileName(), QString(), runtimeHost, &error);
        if (!value.isObject())
            return Lookup::ScriptError;
        exports = KesJSRef::refWithValue(value);
        if (m_functionName.isNull())
            return Lookup::Loaded;
        const platform::JSValue function = value.property(m_functionName);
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

    status(QStringLiteral("Calling '%@'"), m_functionName);
    QEventLoop loop;
    bool completed = false;
    int exitStatus = 0;
    KesJSFunctionExecutor::Call call;
    call.functionName = m_functionName;
    call.container = exports;
    call.event = KesEvent::mockEvent();
    call.phase = KesRuntimePhase::Harness;
    call.debugName = m_functionName;
    call.host = runtimeHost;
    const QString name = m_functionName;
    call.completion = [&loop, &completed, &exitStatus, name](const KesExecutionResultPtr &result) {
        if (result->status() != KesExecutionStatusSuccess)
            status(QStringLiteral("Function '%@' threw '%@'"), name, result->failureReason());
        else if (result->value().isValid())
            status(QStringLiteral("Function '%@' returned '%@'"), name, valueText(result->value()));
        status(QStringLiteral("Done"));
        completed = true;
        exitStatus = static_cast<int>(result->status());
        loop.quit();
    };
    // Made here so that a run that already settled on the runtime queue, with its completion still on
    // the way to the main queue, is told apart from one that never started.
    call.frame = KesRuntimeFrame::frameWithHost(runtimeHost, KesRuntimePhase::Harness, m_functionName,
                                                call.event->methods());
    const KesRuntimeFramePtr frame = call.frame;
    exports.reset();
    KesJSFunctionExecutor::execute(std::move(call));

    const KesRuntimeInvocationPtr invocation = frame->invocation();
    if (!completed && !KesJSRuntime::sharedInstance().async() && !(invocation && invocation->isCompleted())) {
        status(QStringLiteral("Failed executing '%@'"), m_functionName);
        return 1;
    }
    if (!completed)
        loop.exec();
    // The runtime queue may still be inside its post to the main thread; let it leave before exit.
    KesJSQueues::runSyncOnJSQueue([] {});
    return exitStatus;
}

std::optional<int> KesRunScriptHarness(const QStringList &arguments)
{
    if (arguments.size() < 3)
        return std::nullopt;
    const QString &command = arguments.at(1);
    if (command == QLatin1String("runjs")) {
        KesScriptHarness::printStatus(QStringLiteral("Command has changed to `run`"));
        return 1;
    }
    if (command != QLatin1String("run"))
        return std::nullopt;

    static int argc = 1;
    static char programName[] = "Kestrix";
    static char *argv[] = {programName, nullptr};
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);
    if (!platform::mainThreadExecutor())
        platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());

    KesScriptHarness harness(command, arguments.at(2), arguments.size() > 3 ? arguments.at(3) : QString());
    const int exitStatus = harness.run();
    // The application object is left alive: worker queues may still post to the main thread.
    (void)application.release();
    return exitStatus;
}
