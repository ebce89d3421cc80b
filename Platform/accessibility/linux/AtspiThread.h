#pragma once

// The internals shared by the AT-SPI backend's files: the one thread that makes every libatspi call (the
// library is not thread-safe), and the elements the backend hands out. Only the backend includes this.

#include "Platform/accessibility/Accessibility.h"
#include "Platform/accessibility/linux/X11WindowLookup.h"

#include <atspi/atspi.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::atspi {

/// One GObject reference, released when the holder goes.
template <typename T> struct GRef {
    T *p = nullptr;
    GRef() = default;
    explicit GRef(T *ptr) : p(ptr) {}
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
    GRef(GRef &&o) noexcept : p(o.p) { o.p = nullptr; }
    GRef &operator=(GRef &&o) noexcept
    {
        if (this != &o) {
            if (p)
                g_object_unref(p);
            p = o.p;
            o.p = nullptr;
        }
        return *this;
    }
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
    T *get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    T *release()
    {
        T *r = p;
        p = nullptr;
        return r;
    }
};

inline bool succeeded(GError *&error)
{
    if (!error)
        return true;
    g_clear_error(&error);
    return false;
}

inline QString takeString(gchar *text)
{
    QString s = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return s;
}

// The thread and its state: a GLib main context of its own carries libatspi's D-Bus connection and
// events. Leaked on purpose: elements may be released from any thread until exit.

class AtspiThread {
public:
    static AtspiThread &instance()
    {
        static auto *thread = new AtspiThread();
        return *thread;
    }

    bool available() const { return m_available; }

    /// Runs the work on the AT-SPI thread and waits for it (inline when already there).
    void run(const std::function<void()> &work)
    {
        if (std::this_thread::get_id() == m_threadId) {
            work();
            return;
        }
        struct Task {
            const std::function<void()> *work;
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
        } task{&work, {}, {}, false};
        g_main_context_invoke(
            m_context,
            [](gpointer data) -> gboolean {
                auto *t = static_cast<Task *>(data);
                (*t->work)();
                std::lock_guard lock(t->mutex);
                t->finished = true;
                t->done.notify_all();
                return G_SOURCE_REMOVE;
            },
            &task);
        std::unique_lock lock(task.mutex);
        task.done.wait(lock, [&] { return task.finished; });
    }

    /// Queues the work on the AT-SPI thread without waiting.
    void post(std::function<void()> work)
    {
        auto *heap = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            m_context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
    }

    bool onThread() const { return std::this_thread::get_id() == m_threadId; }

    // Thread-only state.
    X11WindowLookup *x11 = nullptr;
    QHash<QString, qint32> pidByBus;
    QHash<qint32, AtspiAccessible *> focusedByPid; // one reference each

    /// The process of an object's application (cached per bus name).
    qint32 pidOf(AtspiAccessible *obj);
    /// Each application's toolkit name by its bus name (a bus never gives a name out twice).
    QHash<QString, QString> toolkitByBus;
    /// Applications whose menu bar search found none, by bus name, until when that answer stands.
    static constexpr std::chrono::milliseconds kMenuBarMissMemory{500};
    QHash<QString, std::chrono::steady_clock::time_point> menuBarMissUntil;

    // Hung applications. libatspi waits for each answer up to its time-out, and every look-up shares this
    // thread, so a stopped application would hold all of them once per call. A call to a process that
    // took (nearly) the whole time-out marks the process hung for kHungRetryDelay: calls to it fail at
    // once meanwhile; the first call after that tries again, and a quick answer clears the mark. Failed
    // reads do not always say so (some come back as empty values), hence the clock.
    static constexpr std::chrono::seconds kHungRetryDelay{5};
    /// The messaging time-out set (zero: libatspi's own).
    std::chrono::milliseconds messagingTimeout{0};
    /// The process the running call talks to, as far as it is known (0: none).
    qint32 callTarget = 0;
    bool isHung(qint32 pid) const;
    /// After a call to callTarget that started at the time: marks or clears the hung mark.
    void noteOutcome(std::chrono::steady_clock::time_point started);
    /// The hung marks as they stand (for the tests of this backend).
    QHash<qint32, std::chrono::steady_clock::time_point> hungUntil;

    /// Listens for an AT-SPI event type for the observers (once per type).
    void listenFor(const QString &eventType);
    /// The observers' registrations; the dispatch of events reads them on this thread.
    struct Registration {
        qint32 pid;
        AtspiAccessible *element; // null: every element of the process
        QString notice;
        QString eventType;
        std::weak_ptr<AXObserver> observer;
        AXObserverCallback callback;
        /// Cleared on removal, so that notices already queued for the main queue are dropped too.
        std::shared_ptr<std::atomic<bool>> live;
    };
    QList<Registration> registrations;

private:
    AtspiThread();
    bool start();
    static void onFocusEvent(AtspiEvent *event, void *data);

    GMainContext *m_context = nullptr;
    std::thread::id m_threadId;
    bool m_available = false;
    QSet<QString> m_listening;
};

// ---------------------------------------------------------------------------------------------------
// Elements

class AtspiElement : public AXElement {
public:
    enum class Kind { SystemWide, Object, Menu };

    AtspiElement(Kind kind, AtspiAccessible *obj) : kind(kind), obj(obj) {}
    ~AtspiElement() override
    {
        if (obj) {
            AtspiAccessible *held = obj;
            AtspiThread &thread = AtspiThread::instance();
            if (thread.onThread())
                g_object_unref(held);
            else
                thread.post([held] { g_object_unref(held); });
        }
    }

    const Kind kind;
    AtspiAccessible *const obj; // one reference, released on the AT-SPI thread
};

/// Wraps a reference the caller owns (it is taken over).
inline AXElementRef wrapOwned(AtspiAccessible *obj, AtspiElement::Kind kind = AtspiElement::Kind::Object)
{
    if (!obj)
        return nullptr;
    return std::make_shared<AtspiElement>(kind, obj);
}

inline AXElementRef wrapBorrowed(AtspiAccessible *obj, AtspiElement::Kind kind = AtspiElement::Kind::Object)
{
    if (!obj)
        return nullptr;
    return std::make_shared<AtspiElement>(kind, static_cast<AtspiAccessible *>(g_object_ref(obj)));
}

inline const AtspiElement *atspiElement(const AXElementRef &element)
{
    return dynamic_cast<const AtspiElement *>(element.get());
}

} // namespace platform::atspi
