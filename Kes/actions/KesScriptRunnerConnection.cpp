#include "Kes/actions/KesScriptRunnerConnection.h"

#include "Platform/dispatch/DispatchQueue.h"
#include "ScriptRunner/KesAppleEvent.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <unistd.h>

namespace {

using State = KesScriptRunnerPendingRequestState;
using Status = KesScriptRunnerStatus;

std::atomic<quint64> g_requestCounter{0};

QString stoppedByUser()
{
    return QStringLiteral("Stopped by user");
}

QString labelForRequest(const KesScriptRunnerRequest &request)
{
    if (!request.handlerName().isNull())
        return request.handlerName();
    if (!request.compiledScriptPath().isNull())
        return QFileInfo(request.compiledScriptPath()).fileName();
    return QStringLiteral("source <%1 chars>").arg(request.source().size());
}

} // namespace

KesScriptRunnerConnection::KesScriptRunnerConnection() : m_executablePath(defaultRunnerExecutablePath()) {}

KesScriptRunnerConnection &KesScriptRunnerConnection::sharedInstance()
{
    // Made on first use and kept until exit, like every process-wide object.
    static auto *instance = new std::shared_ptr<KesScriptRunnerConnection>(create());
    return **instance;
}

std::shared_ptr<KesScriptRunnerConnection> KesScriptRunnerConnection::create()
{
    return std::shared_ptr<KesScriptRunnerConnection>(new KesScriptRunnerConnection());
}

QString KesScriptRunnerConnection::defaultRunnerExecutablePath()
{
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir(folder).filePath(QStringLiteral("Helper/KestrixScriptRunner"));
}

void KesScriptRunnerConnection::setRunnerExecutablePath(const QString &path)
{
    std::lock_guard lock(m_lock);
    m_executablePath = path.isEmpty() ? defaultRunnerExecutablePath() : path;
}

void KesScriptRunnerConnection::setRelaunchPolicy(const XVRelaunchPolicy &policy)
{
    std::lock_guard lock(m_lock);
    m_backoff.setPolicy(policy);
    m_backoff.reset();
    m_noLaunchBefore = {};
}

void KesScriptRunnerConnection::setInProcessEngine(KesScriptEnginePtr engine)
{
    std::lock_guard lock(m_lock);
    m_inProcessEngine = std::move(engine);
}

qint32 KesScriptRunnerConnection::runnerPid() const
{
    std::lock_guard lock(m_lock);
    return m_runnerPid;
}

bool KesScriptRunnerConnection::runnerKnownGood() const
{
    std::lock_guard lock(m_lock);
    return m_runnerKnownGood;
}

quint64 KesScriptRunnerConnection::generation() const
{
    std::lock_guard lock(m_lock);
    return m_generation;
}

int KesScriptRunnerConnection::pendingCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_pending.size());
}

bool KesScriptRunnerConnection::disabled() const
{
    return XVDefaults::defaults().boolForKey(QStringLiteral("DisableScriptRunnerXPC"));
}

std::shared_ptr<KesScriptRunnerChannel> KesScriptRunnerConnection::connectionLocked()
{
    if (m_connection)
        return m_connection;
    // A runner that keeps ending right after its launch is not started again before its delay.
    if (std::chrono::steady_clock::now() < m_noLaunchBefore)
        return nullptr;
    std::weak_ptr<KesScriptRunnerConnection> weak = weak_from_this();
    m_connection = KesScriptRunnerChannel::open(
        m_executablePath, [weak](KesScriptRunnerChannel *channel, const QString &reason, bool invalidated) {
            if (auto self = weak.lock())
                self->runnerWentAway(channel, reason, invalidated);
        });
    m_connectionAnsweredPing = false;
    m_runnerKnownGood = false;
    m_runnerPid = 0;
    return m_connection;
}

void KesScriptRunnerConnection::ensureRunnerGood(std::function<void(bool)> completion)
{
    std::shared_ptr<KesScriptRunnerChannel> connection;
    bool knownGood;
    {
        std::lock_guard lock(m_lock);
        knownGood = m_runnerKnownGood;
        if (!knownGood)
            connection = connectionLocked();
    }
    if (knownGood) {
        completion(true);
        return;
    }
    pingConnection(std::move(connection), 2, std::move(completion));
}

void KesScriptRunnerConnection::pingConnection(std::shared_ptr<KesScriptRunnerChannel> connection,
                                               int attemptsLeft, std::function<void(bool)> completion)
{
    if (!connection) {
        completion(false);
        return;
    }
    std::weak_ptr<KesScriptRunnerConnection> weak = weak_from_this();
    std::weak_ptr<KesScriptRunnerChannel> weakChannel = connection;
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(completion));
    connection->ping(
        [weak, weakChannel, shared](qint32 pid) {
            auto self = weak.lock();
            if (!self)
                return (*shared)(false);
            {
                std::lock_guard lock(self->m_lock);
                if (self->m_connection && self->m_connection == weakChannel.lock()) {
                    self->m_runnerPid = pid;
                    self->m_runnerKnownGood = true;
                    self->m_connectionAnsweredPing = true;
                }
            }
            (*shared)(true);
        },
        [weak, shared, attemptsLeft](const QString &) {
            auto self = weak.lock();
            if (!self || attemptsLeft <= 1)
                return (*shared)(false);
            // The connection that failed is gone by now; the next attempt gets the current one.
            std::shared_ptr<KesScriptRunnerChannel> next;
            {
                std::lock_guard lock(self->m_lock);
                next = self->connectionLocked();
            }
            self->pingConnection(std::move(next), attemptsLeft - 1, [shared](bool good) { (*shared)(good); });
        });
}

void KesScriptRunnerConnection::executeRequest(const KesScriptRunnerRequestPtr &request,
                                               const KesCancellationTokenPtr &stopToken,
                                               KesScriptRunnerCompletion completion)
{
    if (disabled()) {
        executeInProcess(request, stopToken, std::move(completion));
        return;
    }
    request->setRequestId(++g_requestCounter);

    auto record = std::make_shared<KesScriptRunnerPendingRequest>();
    record->completion = std::move(completion);
    record->requestId = request->requestId();
    record->createdAt = QDateTime::currentDateTimeUtc();
    record->label = labelForRequest(*request);

    std::weak_ptr<KesScriptRunnerConnection> weak = weak_from_this();
    if (stopToken)
        stopToken->onCancel([weak, record] {
            if (auto self = weak.lock())
                self->cancelRequest(record);
        });

    {
        std::lock_guard lock(m_lock);
        if (record->state == State::Finished)
            return;
        m_pending.insert(record);
    }

    ensureRunnerGood([weak, request, record](bool good) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!good) {
            self->finish(record, Status::NoAnswer, nullptr,
                         QStringLiteral("Could not start the script runner"));
            return;
        }
        self->send(request, record);
    });
}

void KesScriptRunnerConnection::send(const KesScriptRunnerRequestPtr &request,
                                     const KesScriptRunnerPendingRequestPtr &record)
{
    std::shared_ptr<KesScriptRunnerChannel> connection;
    {
        std::lock_guard lock(m_lock);
        if (record->state == State::Finished)
            return;
        record->generation = m_generation;
        record->sent = true;
        record->readyAt = QDateTime::currentDateTimeUtc();
        connection = connectionLocked();
    }
    if (!connection) {
        finish(record, Status::NoAnswer, nullptr, QStringLiteral("Could not start the script runner"));
        return;
    }
    std::weak_ptr<KesScriptRunnerConnection> weak = weak_from_this();
    connection->execute(
        *request,
        [weak, record](KesScriptRunnerResponsePtr response) {
            if (auto self = weak.lock())
                self->finish(record, Status::Answered, std::move(response), QString());
        },
        [weak, record](const QString &reason) {
            auto self = weak.lock();
            if (!self)
                return;
            bool cancelled;
            {
                std::lock_guard lock(self->m_lock);
                cancelled = record->state == State::CancelRequested;
            }
            self->finish(record, cancelled ? Status::Stopped : Status::NoAnswer, nullptr, reason);
        });
}

void KesScriptRunnerConnection::finish(const KesScriptRunnerPendingRequestPtr &record,
                                       KesScriptRunnerStatus status, KesScriptRunnerResponsePtr response,
                                       const QString &reason)
{
    KesScriptRunnerCompletion completion;
    {
        std::lock_guard lock(m_lock);
        if (record->state == State::Finished)
            return;
        record->state = State::Finished;
        completion = std::move(record->completion);
        record->completion = nullptr;
        m_pending.remove(record);
    }
    if (completion)
        completion(std::move(response), status, reason);
}

void KesScriptRunnerConnection::cancelRequest(const KesScriptRunnerPendingRequestPtr &record)
{
    qint32 pid = 0;
    std::shared_ptr<KesScriptRunnerChannel> connection;
    {
        std::lock_guard lock(m_lock);
        if (record->state != State::InFlight)
            return;
        record->state = State::CancelRequested;
        if (record->sent && record->generation == m_generation && m_runnerPid >= 1 && m_connection) {
            pid = m_runnerPid;
            connection = m_connection;
            m_runnerKnownGood = false;
            m_runnerPid = 0;
        }
    }
    // Killing the runner ends every script in it; its end finishes this record with status 1 and the
    // others it held with 2. Only the child this client spawned is ever signalled.
    if (pid && connection && connection->killRunner(pid))
        return;
    if (pid && connection)
        connection->invalidate(); // already gone: its end finishes the record as cancelled
    else
        finish(record, Status::Stopped, nullptr, stoppedByUser());
}

void KesScriptRunnerConnection::runnerWentAway(KesScriptRunnerChannel *channel, const QString &reason,
                                               bool invalidate)
{
    QList<KesScriptRunnerPendingRequestPtr> taken;
    {
        std::lock_guard lock(m_lock);
        if (!m_connection || m_connection.get() != channel)
            return; // an older connection: its own calls fail through their error handlers
        ++m_generation;
        m_runnerKnownGood = false;
        m_runnerPid = 0;
        // The process behind the connection is gone either way, so the next request makes a new one; an
        // invalidated connection is also never reused.
        (void)invalidate;
        const auto ranMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - m_connection->openedAt())
                               .count();
        const bool early = m_backoff.isEarlyEnd(ranMs, m_connectionAnsweredPing);
        const int delayMs = m_backoff.delayAfterEnd(early).value_or(m_backoff.policy().maxRetryDelayMs);
        m_noLaunchBefore = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        if (delayMs > 0)
            XVLogError(QStringLiteral("The script runner ended before it could be used; not starting another "
                                      "for %d ms"),
                       delayMs);
        m_connection.reset();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if ((*it)->sent) {
                taken.append(*it);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &record : taken) {
        bool cancelled;
        {
            std::lock_guard lock(m_lock);
            cancelled = record->state == State::CancelRequested;
            // finish() needs the record in no set; it was taken out above.
        }
        finish(record, cancelled ? Status::Stopped : Status::NoAnswer, nullptr, reason);
    }
}

KesScriptRunnerStatus
KesScriptRunnerConnection::executeRequestAndWait(const KesScriptRunnerRequestPtr &request,
                                                 double timeoutSeconds, KesScriptRunnerResponsePtr *response)
{
    // The waiter's state is shared with the completion, so a completion that comes after the time-out
    // writes into memory that is still alive rather than into this frame.
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        KesScriptRunnerStatus status = Status::TimedOut;
        KesScriptRunnerResponsePtr response;
    };
    auto wait = std::make_shared<Wait>();
    executeRequest(request, nullptr,
                   [wait](KesScriptRunnerResponsePtr r, KesScriptRunnerStatus status, const QString &) {
                       {
                           std::lock_guard lock(wait->mutex);
                           wait->finished = true;
                           wait->status = status;
                           wait->response = std::move(r);
                       }
                       wait->done.notify_all();
                   });
    std::unique_lock lock(wait->mutex);
    if (timeoutSeconds > 0) {
        const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(timeoutSeconds));
        if (!wait->done.wait_for(lock, limit, [&] { return wait->finished; })) {
            if (response)
                *response = nullptr;
            return Status::TimedOut;
        }
    } else {
        wait->done.wait(lock, [&] { return wait->finished; });
    }
    if (response)
        *response = wait->response;
    return wait->status;
}

void KesScriptRunnerConnection::crashRunnerPlease()
{
    if (disabled())
        return;
    std::shared_ptr<KesScriptRunnerChannel> connection;
    {
        std::lock_guard lock(m_lock);
        connection = connectionLocked();
    }
    if (connection)
        connection->crashPlease();
}

void KesScriptRunnerConnection::executeInProcess(const KesScriptRunnerRequestPtr &request,
                                                 const KesCancellationTokenPtr &stopToken,
                                                 KesScriptRunnerCompletion completion)
{
    KesScriptEnginePtr engine;
    {
        std::lock_guard lock(m_lock);
        engine = m_inProcessEngine;
    }
    if (!engine)
        engine = KesScriptEngine::platformEngine();
    platform::DispatchQueue::global(platform::QoS::UserInitiated)
        ->async([engine, request, stopToken, completion = std::move(completion)] {
            const QString path = request->compiledScriptPath();
            const QString source = request->source();
            KesScriptEngine::LoadResult loaded;
            if (!path.isNull())
                loaded = engine->loadCompiledScript(path); // the loader's details are not kept
            else if (!source.isNull())
                loaded = engine->createScript(source);
            if (loaded.status == KesScriptEngine::LoadStatus::Unavailable) {
                completion(KesScriptRunnerResponse::responseWithErrorNumber(
                               std::nullopt, QString::fromLatin1(kKesScriptEngineUnavailableMessage)),
                           Status::Answered, QString());
                return;
            }
            if (loaded.status != KesScriptEngine::LoadStatus::Loaded || !loaded.script) {
                completion(nullptr, Status::NoAnswer, QStringLiteral("Could not load script"));
                return;
            }
            KesScriptEngine::RunResult outcome;
            try {
                const QString handler = request->handlerName();
                outcome =
                    handler.isNull()
                        ? engine->run(*loaded.script)
                        : engine->executeEvent(
                              *loaded.script,
                              KesAppleEvent::subroutineCall(
                                  handler, request->parameters().value_or(QList<KesAppleEventDescriptor>()),
                                  qint32(::getpid())));
            } catch (const std::exception &exception) {
                outcome.error.message = QStringLiteral("Exception executing AppleScript: %1")
                                            .arg(QString::fromUtf8(exception.what()));
            }
            if (stopToken && stopToken->isCancelled()) {
                completion(nullptr, Status::Stopped, stoppedByUser());
                return;
            }
            if (outcome.result)
                completion(KesScriptRunnerResponse::responseWithResultString(
                               outcome.result->stringValue().value_or(QStringLiteral(""))),
                           Status::Answered, QString());
            else
                completion(KesScriptRunnerResponse::responseWithErrorNumber(outcome.error.number,
                                                                            outcome.error.message),
                           Status::Answered, QString());
        });
}
