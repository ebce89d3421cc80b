/*
 * Creates the two serial queues on first use and marks each with its own key, by which code can
 * tell which queue it is running on. The synchronous helpers ask prepareSyncWait before each
 * dispatch and either run the block in place or wait for the queue. Two replaceable hooks, the
 * waiting counter and the inconsistency handler, are shared by all threads under one mutex.
 */
#include "Kes/runtime/KesJSQueues.h"

#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QtGlobal>

#include <mutex>

namespace {

// Only the addresses of these two variables matter, as keys; they must stay separate objects, or
// the two queues could not be told apart.
const char g_runtimeQueueKeyStorage = 0;
const char g_internalQueueKeyStorage = 0;
const void *const g_runtimeQueueKey = &g_runtimeQueueKeyStorage;
const void *const g_internalQueueKey = &g_internalQueueKeyStorage;
// The queue-specific value: any non-null pointer marks the queue.
char g_marker = 1;

// Both marks are set before the queue is handed out, so no block can run on it unmarked.
platform::DispatchQueueRef makeQueue(const char *label, const void *key)
{
    platform::DispatchQueueRef queue = platform::DispatchQueue::create(label);
    queue->setSpecific(key, &g_marker);
    queue->setSpecific(XVWarpToMainSyncForbiddenKey, &g_marker);
    return queue;
}

std::mutex g_hooksMutex;
std::function<unsigned()> g_waitingCountProvider;
std::function<void(const QString &)> g_inconsistencyHandler;

} // namespace

bool KesIsOnJSQueue()
{
    return platform::DispatchQueue::getSpecific(g_runtimeQueueKey) != nullptr;
}

bool KesIsOnInternalJSQueue()
{
    return platform::DispatchQueue::getSpecific(g_internalQueueKey) != nullptr;
}

const platform::DispatchQueueRef &KesJSQueues::jsQueue()
{
    // Made once and kept for the life of the process.
    static const platform::DispatchQueueRef *queue =
        new platform::DispatchQueueRef(makeQueue("com.harrowind.kestrix.js-runtime", g_runtimeQueueKey));
    return *queue;
}

const platform::DispatchQueueRef &KesJSQueues::internalQueue()
{
    // The pointer is never deleted, so the queue stays usable while static objects are destroyed
    // at exit.
    static const platform::DispatchQueueRef *queue =
        new platform::DispatchQueueRef(makeQueue("com.harrowind.kestrix.js-internal", g_internalQueueKey));
    return *queue;
}

const platform::DispatchQueueRef &KesJSQueues::queueFor(Queue queue)
{
    return queue == Queue::Runtime ? jsQueue() : internalQueue();
}

bool KesJSQueues::prepareSyncWait(Queue queue)
{
    if (queue == Queue::Runtime) {
        // A serial queue that waits for itself never gets to the new block, so the block has to
        // run in place.
        if (KesIsOnJSQueue())
            return true;
        // The runtime queue waits for the internal one; the reverse could close a cycle.
        if (KesIsOnInternalJSQueue())
            reportInconsistency(QStringLiteral("The internal JS queue waits for the JS runtime queue"));
        // Also reached after the report above when the handler returns: reporting does not cancel
        // the wait.
        return false;
    }
    return KesIsOnInternalJSQueue();
}

void KesJSQueues::suspendFunctions()
{
    // While the queue is suspended, a synchronous call from another thread blocks until the
    // resume.
    jsQueue()->suspend();
}

void KesJSQueues::resumeFunctions()
{
    jsQueue()->resume();
}

unsigned KesJSQueues::waitingCount()
{
    std::function<unsigned()> provider;
    {
        std::lock_guard lock(g_hooksMutex);
        // Copied under the lock and called after it is released, so a provider may itself call
        // setWaitingCountProvider without locking the mutex twice.
        provider = g_waitingCountProvider;
    }
    return provider ? provider() : 0;
}

void KesJSQueues::setWaitingCountProvider(std::function<unsigned()> provider)
{
    std::lock_guard lock(g_hooksMutex);
    g_waitingCountProvider = std::move(provider);
}

void KesJSQueues::reportInconsistency(const QString &message)
{
    std::function<void(const QString &)> handler;
    {
        std::lock_guard lock(g_hooksMutex);
        handler = g_inconsistencyHandler;
    }
    // The message is passed as an argument, so a percent sign in it is not read as a format.
    XVLogError(QStringLiteral("%@"), message);
    if (handler) {
        handler(message);
        return;
    }
    // Compiled out in release builds, where the function simply returns; callers must therefore
    // have a fallback result of their own.
    Q_ASSERT_X(false, "KesJSQueues", qPrintable(message));
}

void KesJSQueues::setInconsistencyHandlerForTesting(std::function<void(const QString &)> handler)
{
    std::lock_guard lock(g_hooksMutex);
    g_inconsistencyHandler = std::move(handler);
}
