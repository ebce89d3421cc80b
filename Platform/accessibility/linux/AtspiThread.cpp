/*
 * Runs the thread that carries libatspi, tracks the focused object of each process and passes
 * events on to observers. The constructor starts a detached thread and waits until start() has
 * succeeded or failed. Events then arrive on that thread's main loop, so the handlers use the
 * shared hashes and registrations without a lock. noteOutcome turns the length of a call into a
 * mark that isHung reads.
 */
#include "Platform/accessibility/linux/AtspiThread.h"

#include "Platform/dispatch/DispatchQueue.h"

#include <cstdlib>

namespace platform::atspi {

AtspiThread::AtspiThread()
{
    m_context = g_main_context_new();
    std::mutex mutex;
    std::condition_variable ready;
    bool started = false;
    std::thread([this, &mutex, &ready, &started] {
        m_threadId = std::this_thread::get_id();
        g_main_context_push_thread_default(m_context);
        m_available = start();
        {
            std::lock_guard lock(mutex);
            started = true;
        }
        ready.notify_all();
        // The loop runs even when start() failed, because run() and post() still hand their work
        // to this context.
        GMainLoop *loop = g_main_loop_new(m_context, FALSE);
        g_main_loop_run(loop);
    }).detach();
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return started; });
}

bool AtspiThread::start()
{
    // Without a session bus libatspi cannot find the accessibility bus; do not let it try.
    const char *session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session || !*session)
        return false;
    // 0 means initialised now and 1 already initialised; only larger values are errors.
    if (atspi_init() > 1)
        return false;
    atspi_set_main_context(m_context);
    if (!atspi_get_a11y_bus())
        return false;
    x11 = new X11WindowLookup();
    AtspiEventListener *focus = atspi_event_listener_new(&AtspiThread::onFocusEvent, this, nullptr);
    atspi_event_listener_register(focus, "object:state-changed:focused", nullptr);
    return true;
}

// Keeps one owned reference per process to the object that last gained the focus.
void AtspiThread::onFocusEvent(AtspiEvent *event, void *data)
{
    auto *self = static_cast<AtspiThread *>(data);
    if (event->source) {
        const qint32 pid = self->pidOf(event->source);
        if (pid > 0) {
            AtspiAccessible *old = self->focusedByPid.value(pid);
            if (event->detail1) {
                // The new reference is taken before the old one is dropped, so a repeated gain by
                // the same object cannot free it.
                self->focusedByPid.insert(pid, static_cast<AtspiAccessible *>(g_object_ref(event->source)));
                if (old)
                    g_object_unref(old);
            } else if (old == event->source) {
                // Only the recorded object's loss clears the entry. If B's gain arrives before A's
                // loss, the entry already holds B and the late notice leaves it alone.
                self->focusedByPid.remove(pid);
                g_object_unref(old);
            }
        }
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// Returns 0 for a null object or a failed call. A failure is not cached, so the next call asks
// again.
qint32 AtspiThread::pidOf(AtspiAccessible *obj)
{
    if (!obj)
        return 0;
    const AtspiObject *base = reinterpret_cast<const AtspiObject *>(obj);
    const QString bus = base->app && base->app->bus_name ? QString::fromUtf8(base->app->bus_name) : QString();
    if (!bus.isEmpty()) {
        if (auto it = pidByBus.find(bus); it != pidByBus.end())
            return *it;
    }
    GError *error = nullptr;
    const guint pid = atspi_accessible_get_process_id(obj, &error);
    if (!succeeded(error))
        return 0;
    if (!bus.isEmpty())
        pidByBus.insert(bus, static_cast<qint32>(pid));
    return static_cast<qint32>(pid);
}

bool AtspiThread::isHung(qint32 pid) const
{
    if (pid <= 0)
        return false;
    // An expired mark counts as not hung but stays in the hash until noteOutcome replaces or
    // removes it.
    const auto it = hungUntil.constFind(pid);
    return it != hungUntil.cend() && std::chrono::steady_clock::now() < *it;
}

void AtspiThread::noteOutcome(std::chrono::steady_clock::time_point started)
{
    const qint32 pid = callTarget;
    // Reset before the early return, so a later call without a target is not charged to this
    // process.
    callTarget = 0;
    if (pid <= 0 || messagingTimeout.count() <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // With a time-out of 1000 ms the limit is 900 ms: a call of 899 ms clears the mark, one of 900
    // ms sets it for kHungRetryDelay.
    if (now - started < messagingTimeout * 9 / 10)
        hungUntil.remove(pid);
    else
        hungUntil.insert(pid, now + kHungRetryDelay);
}

namespace {

// Hands observed events to the observers of the source's process, on the main queue.
void onObservedEvent(AtspiEvent *event, void *data)
{
    auto *thread = static_cast<AtspiThread *>(data);
    const QString type = QString::fromUtf8(event->type);
    // Focus notices count only when the element gains the focus.
    const bool focusLoss = type.startsWith(QLatin1String("object:state-changed:focused")) && !event->detail1;
    if (event->source && !focusLoss) {
        const qint32 pid = thread->pidOf(event->source);
        AXElementRef element;
        for (const auto &r : thread->registrations) {
            // A prefix match, so a registration for "object:state-changed" also receives
            // "object:state-changed:focused".
            if (r.pid != pid || !type.startsWith(r.eventType))
                continue;
            if (r.element && r.element != event->source)
                continue;
            auto observer = r.observer.lock();
            if (!observer)
                continue;
            // Wrapped at the first match only; all the notices of this event share the one
            // element.
            if (!element)
                element = wrapBorrowed(event->source);
            // The task holds the observer weakly, so a queued notice does not keep it alive, and
            // checks the live flag again when it runs.
            DispatchQueue::main()->async(
                [weak = r.observer, callback = r.callback, element, notice = r.notice, registered = r.live] {
                    auto live = weak.lock();
                    if (live && registered->load())
                        callback(live, element, notice);
                });
        }
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

} // namespace

void AtspiThread::listenFor(const QString &eventType)
{
    if (m_listening.contains(eventType))
        return;
    m_listening.insert(eventType);
    AtspiEventListener *listener = atspi_event_listener_new(&onObservedEvent, this, nullptr);
    atspi_event_listener_register(listener, eventType.toUtf8().constData(), nullptr);
}

} // namespace platform::atspi
