#include "Platform/dispatch/DispatchQueue.h"

#include "Platform/dispatch/BlockExceptionHandler.h"
#include "Platform/dispatch/DispatchInternal.h"
#include "Platform/dispatch/DispatchTimer.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/WorkerPool.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

// How queues run their blocks:
// - Every queue runs its blocks "in the context" of its target. A global queue's context is a worker of
//   its pool. A serial queue submits one drain item to its target; the drain runs there (so the target's
//   own serialisation applies) and runs the queue's blocks until it is empty, suspended or out of budget.
//   A concurrent queue forwards each block to its target, wrapped so that the queue is current.
// - A serial queue is "held" by whoever runs its blocks: a drain, or a sync() caller that took it. A
//   thread keeps a stack of frames, one per queue whose block it is running; the serial queues on it are
//   exactly the queues the thread holds. sync() uses that to avoid waiting for a queue whose drain could
//   only run in a context the caller itself holds.
// - sync() onto a serial queue either takes the queue (and the serial queues above it) directly and runs
//   the blocks queued before it on the calling thread, or queues a marker. The drain that reaches the
//   marker hands over: it tells the caller which queues it holds and waits until the caller's block
//   finished, so the caller runs as if it were that drain. A caller catching up on the blocks ahead of
//   it can meet an earlier caller's marker in turn and lends it what it holds the same way; the lender
//   is blocked meanwhile, as if the earlier caller's block were nested in its own.

namespace platform {

namespace {

constexpr std::size_t kMaxWorkersPerPool = 64;
constexpr std::chrono::milliseconds kWorkerIdleTimeoutMs{5000};
// A drain gives its thread back to the target after this many blocks so that queues sharing a target
// (or the main thread's event loop) take turns.
constexpr int kDrainBudgetBlocks = 64;
// Longer waits than this are treated as waiting forever (the deadline would overflow the clock).
constexpr std::chrono::hours kForeverHours{24 * 365};

using Impl = DispatchQueue::Impl;
using HeldQueues = std::vector<const Impl *>;

__attribute__((format(printf, 1, 2))) void logError(const char *format, ...)
{
    char message[768];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fprintf(stderr, "dispatch: %s\n", message);
}

// Blocks must not take a worker (or a drain) down with them: an escaping exception goes to the
// installed handler (the crash reporter's, which ends the process), else it is reported and the queue
// carries on with its next block.
void runGuarded(const DispatchBlock &block, const std::string &label)
{
    try {
        block();
    } catch (const std::exception &error) {
        if (!reportBlockException(label.c_str()))
            logError("a block on queue '%s' threw: %s", label.c_str(), error.what());
    } catch (...) {
        if (!reportBlockException(label.c_str()))
            logError("a block on queue '%s' threw a non-standard exception", label.c_str());
    }
}

// The hand-over between a sync() caller and the drain that reached the caller's place in the queue.
// Shared by both sides, so that neither outlives the state the other still touches.
struct SyncWaiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool done = false;
    const HeldQueues *held = nullptr; // what the drain thread holds, valid until done
};

struct Item {
    DispatchBlock block;
    std::shared_ptr<SyncWaiter> waiter; // set for a sync() marker
};

struct Frame {
    const Impl *queue;
    const HeldQueues *inherited; // queues held on this thread's behalf by a drain waiting in a hand-over
};

thread_local std::vector<Frame> t_frames;

// Restores the thread's frame stack on scope exit, exceptions included.
class FrameGuard {
public:
    FrameGuard() : m_size(t_frames.size()) {}
    explicit FrameGuard(const Impl *queue, const HeldQueues *inherited = nullptr) : FrameGuard()
    {
        push(queue, inherited);
    }
    ~FrameGuard() { t_frames.resize(m_size); }
    FrameGuard(const FrameGuard &) = delete;
    FrameGuard &operator=(const FrameGuard &) = delete;

    void push(const Impl *queue, const HeldQueues *inherited = nullptr)
    {
        t_frames.push_back(Frame{queue, inherited});
    }

private:
    std::size_t m_size;
};

HeldQueues collectHeld()
{
    HeldQueues held;
    for (const Frame &frame : t_frames) {
        held.push_back(frame.queue);
        if (frame.inherited) {
            held.insert(held.end(), frame.inherited->begin(), frame.inherited->end());
        }
    }
    return held;
}

std::mutex &setTargetMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

} // namespace

struct DispatchQueue::Impl {
    enum class Role { Main, Global, Custom };

    Impl(std::string label, Kind kind, Role role, DispatchQueueRef target)
        : m_label(std::move(label)), m_kind(kind), m_role(role), m_target(std::move(target))
    {}

    const std::string m_label;
    const Kind m_kind;
    const Role m_role;
    DispatchQueue *m_owner = nullptr;
    std::unique_ptr<detail::WorkerPool> m_pool; // global queues only

    mutable std::mutex m_mutex;
    // Signalled when the queue is resumed or a holder lets go of it.
    std::condition_variable m_released;
    DispatchQueueRef m_target;
    std::vector<std::pair<const void *, void *>> m_specifics;
    int m_suspendCount = 0;
    // Serial queues (the main queue included).
    std::deque<Item> m_items;
    bool m_running = false;      // someone holds the queue: a drain or a sync() caller
    bool m_drainPending = false; // a drain item is on its way to the target
    // Concurrent queues: blocks held back while suspended.
    std::deque<DispatchBlock> m_held;

    DispatchQueueRef self() const { return m_owner->shared_from_this(); }

    DispatchQueueRef currentTarget() const
    {
        std::lock_guard lock(m_mutex);
        return m_target;
    }

    void *specificValue(const void *key) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[k, value] : m_specifics) {
            if (k == key) {
                return value;
            }
        }
        return nullptr;
    }

    // Calls visit on this queue, then on each target up the chain, until it returns true.
    template <typename Visit> bool anyInChain(Visit visit) const
    {
        if (visit(this)) {
            return true;
        }
        for (DispatchQueueRef next = currentTarget(); next; next = next->d->currentTarget()) {
            if (visit(next->d.get())) {
                return true;
            }
        }
        return false;
    }

    // Whether this thread holds the queue, itself or through a drain waiting in a hand-over to it. The
    // main thread always counts as holding the main queue: nothing else can run main-queue blocks.
    bool heldByCurrentThread() const
    {
        if (m_role == Role::Main && isMainThread()) {
            return true;
        }
        for (const Frame &frame : t_frames) {
            if (frame.queue == this) {
                return true;
            }
            if (frame.inherited &&
                std::find(frame.inherited->begin(), frame.inherited->end(), this) != frame.inherited->end()) {
                return true;
            }
        }
        return false;
    }

    // Whether a queue above this one is held by this thread: then this queue's drain cannot run before
    // the thread lets go, and sync() must take the queue itself rather than wait for the drain.
    bool targetChainHeldByCurrentThread() const
    {
        for (DispatchQueueRef next = currentTarget(); next; next = next->d->currentTarget()) {
            const Impl *queue = next->d.get();
            if (queue->m_role == Role::Global) {
                return false;
            }
            if (queue->heldByCurrentThread()) {
                return true;
            }
        }
        return false;
    }

    // --- Queueing -------------------------------------------------------------------------------------

    void enqueue(DispatchBlock block)
    {
        if (m_role == Role::Global) {
            m_pool->submit(std::move(block));
            return;
        }
        if (m_kind == Kind::Concurrent) {
            DispatchQueueRef target;
            {
                std::lock_guard lock(m_mutex);
                if (m_suspendCount > 0) {
                    m_held.push_back(std::move(block));
                    return;
                }
                target = m_target;
            }
            target->d->enqueue(forwarded(std::move(block)));
            return;
        }
        bool schedule;
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(Item{std::move(block), nullptr});
            schedule = claimDrainLocked();
        }
        if (schedule) {
            submitDrain();
        }
    }

    // A concurrent queue's block as its target sees it: checks suspension once more when it gets to run
    // (suspend() holds back blocks that have not started) and makes this queue current.
    DispatchBlock forwarded(DispatchBlock block)
    {
        return [queue = self(), block = std::move(block)]() mutable {
            Impl &impl = *queue->d;
            {
                std::lock_guard lock(impl.m_mutex);
                if (impl.m_suspendCount > 0) {
                    impl.m_held.push_back(std::move(block));
                    return;
                }
            }
            FrameGuard frame(&impl);
            runGuarded(block, impl.m_label);
        };
    }

    bool claimDrainLocked()
    {
        if (m_running || m_drainPending || m_suspendCount > 0 || m_items.empty()) {
            return false;
        }
        m_drainPending = true;
        return true;
    }

    void submitDrain()
    {
        auto drainItem = [queue = self()] {
            queue->d->drain();
        };
        if (m_role == Role::Main) {
            // Without an executor the claim stays; installing one resubmits.
            if (const std::shared_ptr<MainThreadExecutor> executor = mainThreadExecutor()) {
                executor->post(std::move(drainItem));
            }
            return;
        }
        currentTarget()->d->enqueue(std::move(drainItem));
    }

    // Drain items are idempotent: a stale or duplicate one finds the queue held or empty and returns.
    void drain()
    {
        std::unique_lock lock(m_mutex);
        m_drainPending = false;
        if (m_running || m_suspendCount > 0 || m_items.empty()) {
            return;
        }
        m_running = true;
        const DispatchQueue *startTarget = m_target.get();
        {
            FrameGuard frame(this);
            for (int ran = 0; m_suspendCount == 0 && !m_items.empty(); ++ran) {
                // Out of budget or retargeted: continue from a fresh drain item on the (new) target.
                if (ran == kDrainBudgetBlocks || m_target.get() != startTarget) {
                    break;
                }
                Item item = std::move(m_items.front());
                m_items.pop_front();
                lock.unlock();
                execute(item);
                item = Item{};
                lock.lock();
            }
        }
        m_running = false;
        const bool again = claimDrainLocked();
        lock.unlock();
        m_released.notify_all();
        if (again) {
            submitDrain();
        }
    }

    void execute(Item &item)
    {
        if (item.waiter) {
            handOver(*item.waiter);
        } else {
            runGuarded(item.block, m_label);
        }
    }

    // The drain reached a sync() marker: lend the caller everything this thread holds and wait for it.
    static void handOver(SyncWaiter &waiter)
    {
        const HeldQueues held = collectHeld();
        {
            std::lock_guard lock(waiter.mutex);
            waiter.held = &held;
            waiter.reached = true;
        }
        waiter.changed.notify_all();
        std::unique_lock lock(waiter.mutex);
        waiter.changed.wait(lock, [&] { return waiter.done; });
    }

    // Lets go of a queue taken by sync(), handing leftover blocks to a drain.
    void release()
    {
        bool schedule;
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
            schedule = claimDrainLocked();
        }
        m_released.notify_all();
        if (schedule) {
            submitDrain();
        }
    }

    static void releaseAll(std::vector<DispatchQueueRef> &queues)
    {
        // Lowest first: a released queue's drain lands on a target that is still held and is picked up
        // when that target is released in turn.
        for (const DispatchQueueRef &queue : queues) {
            queue->d->release();
        }
        queues.clear();
    }

    // --- sync() ---------------------------------------------------------------------------------------

    void runSync(const std::function<void()> &inner)
    {
        if (m_role == Role::Global) {
            FrameGuard frame(this);
            inner();
        } else if (m_role == Role::Main) {
            syncMain(inner);
        } else if (m_kind == Kind::Concurrent) {
            syncConcurrent(inner);
        } else {
            syncSerial(inner);
        }
    }

    void syncMain(const std::function<void()> &inner)
    {
        if (heldByCurrentThread()) {
            FrameGuard frame(this);
            inner();
            return;
        }
        struct State {
            std::mutex mutex;
            std::condition_variable finished;
            bool done = false;
            std::exception_ptr error;
        };
        auto state = std::make_shared<State>();
        // The caller waits below, so the reference to inner stays valid while the block can run.
        enqueue([state, &inner] {
            std::exception_ptr error;
            try {
                inner();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(state->mutex);
            state->error = std::move(error);
            state->done = true;
            state->finished.notify_all();
        });
        std::unique_lock lock(state->mutex);
        state->finished.wait(lock, [&] { return state->done; });
        if (state->error) {
            std::rethrow_exception(state->error);
        }
    }

    void syncConcurrent(const std::function<void()> &inner)
    {
        DispatchQueueRef target;
        {
            std::unique_lock lock(m_mutex);
            m_released.wait(lock, [this] { return m_suspendCount == 0; });
            target = m_target;
        }
        if (target->d->m_role == Role::Global) {
            FrameGuard frame(this);
            inner();
            return;
        }
        // Blocks of a concurrent queue over a serial target are serialised by that target.
        target->d->runSync([&] {
            FrameGuard frame(this);
            inner();
        });
    }

    void syncSerial(const std::function<void()> &inner)
    {
        // Waiting for ourselves would never end; a queue this thread holds is run reentrantly.
        if (heldByCurrentThread()) {
            FrameGuard frame(this);
            inner();
            return;
        }
        const bool mustTake = targetChainHeldByCurrentThread();
        std::shared_ptr<SyncWaiter> waiter;
        std::size_t backlog = 0;
        bool schedule = false;
        {
            std::unique_lock lock(m_mutex);
            if (mustTake) {
                // Nobody else can run this queue now; wait out a suspension or a straggling holder.
                m_released.wait(lock, [this] { return !m_running && m_suspendCount == 0; });
            }
            if (!m_running && m_suspendCount == 0) {
                m_running = true;
                backlog = m_items.size();
            } else {
                waiter = std::make_shared<SyncWaiter>();
                m_items.push_back(Item{{}, waiter});
                schedule = claimDrainLocked();
            }
        }
        if (schedule) {
            submitDrain();
        }
        if (!waiter) {
            std::vector<DispatchQueueRef> ancestors;
            if (acquireAncestors(ancestors, mustTake)) {
                waiter = runHeld(inner, ancestors, backlog, mustTake);
                if (!waiter) {
                    return;
                }
            } else {
                // A queue above is busy: wait in line behind the blocks queued before us.
                waiter = std::make_shared<SyncWaiter>();
                {
                    std::lock_guard lock(m_mutex);
                    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(backlog), Item{{}, waiter});
                }
                release();
            }
        }
        awaitHandOver(*waiter, inner);
    }

    // Takes the serial queues above this one up to a global queue or one this thread already holds.
    // Without wait, fails (taking nothing) when one of them is held elsewhere or suspended.
    bool acquireAncestors(std::vector<DispatchQueueRef> &acquired, bool wait) const
    {
        bool available = true;
        for (DispatchQueueRef next = currentTarget(); next;) {
            Impl &queue = *next->d;
            if (queue.m_role == Role::Global || queue.heldByCurrentThread()) {
                break;
            }
            if (queue.m_role == Role::Main) {
                available = false; // only the main thread may hold it
                break;
            }
            DispatchQueueRef after;
            {
                std::unique_lock lock(queue.m_mutex);
                const bool isSerial = queue.m_kind == Kind::Serial;
                auto free = [&] {
                    return queue.m_suspendCount == 0 && !(isSerial && queue.m_running);
                };
                if (wait) {
                    queue.m_released.wait(lock, free);
                } else if (!free()) {
                    available = false;
                    break;
                }
                if (isSerial) {
                    queue.m_running = true;
                }
                after = queue.m_target;
            }
            if (queue.m_kind == Kind::Serial) {
                acquired.push_back(next);
            }
            next = std::move(after);
        }
        if (!available) {
            releaseAll(acquired);
        }
        return available;
    }

    // Runs, on this thread, the blocks queued before the sync() and then the sync() block, holding this
    // queue and the given ancestors. Returns null when done, or the waiter to await when a suspension
    // stopped the catch-up (the queue was let go and the marker waits in line).
    std::shared_ptr<SyncWaiter> runHeld(const std::function<void()> &inner,
                                        std::vector<DispatchQueueRef> &ancestors, std::size_t backlog,
                                        bool mustTake)
    {
        std::exception_ptr error;
        std::shared_ptr<SyncWaiter> waiter;
        {
            FrameGuard frames;
            for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
                frames.push((*it)->d.get());
            }
            frames.push(this);
            for (std::size_t left = backlog; left > 0; --left) {
                Item item;
                {
                    std::unique_lock lock(m_mutex);
                    if (m_suspendCount > 0) {
                        if (mustTake) {
                            m_released.wait(lock, [this] { return m_suspendCount == 0; });
                        } else {
                            waiter = std::make_shared<SyncWaiter>();
                            m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(left),
                                           Item{{}, waiter});
                            break;
                        }
                    }
                    item = std::move(m_items.front());
                    m_items.pop_front();
                }
                execute(item);
            }
            if (!waiter) {
                try {
                    inner();
                } catch (...) {
                    error = std::current_exception();
                }
            }
        }
        release();
        releaseAll(ancestors);
        if (error) {
            std::rethrow_exception(error);
        }
        return waiter;
    }

    void awaitHandOver(SyncWaiter &waiter, const std::function<void()> &inner)
    {
        const HeldQueues *inherited;
        {
            std::unique_lock lock(waiter.mutex);
            waiter.changed.wait(lock, [&] { return waiter.reached; });
            inherited = waiter.held;
        }
        std::exception_ptr error;
        {
            FrameGuard frame(this, inherited);
            try {
                inner();
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            std::lock_guard lock(waiter.mutex);
            waiter.done = true;
        }
        waiter.changed.notify_all();
        if (error) {
            std::rethrow_exception(error);
        }
    }

    // --- Suspension -----------------------------------------------------------------------------------

    void suspend()
    {
        if (m_role == Role::Global) {
            logError("suspend() on global queue '%s' is ignored", m_label.c_str());
            return;
        }
        std::lock_guard lock(m_mutex);
        ++m_suspendCount;
    }

    void resume()
    {
        if (m_role == Role::Global) {
            logError("resume() on global queue '%s' is ignored", m_label.c_str());
            return;
        }
        bool schedule = false;
        std::deque<DispatchBlock> held;
        DispatchQueueRef target;
        {
            std::lock_guard lock(m_mutex);
            if (m_suspendCount == 0) {
                logError("unbalanced resume() on queue '%s' ignored", m_label.c_str());
                return;
            }
            if (--m_suspendCount > 0) {
                return;
            }
            if (m_kind == Kind::Serial) {
                schedule = claimDrainLocked();
            } else {
                held.swap(m_held);
                target = m_target;
            }
        }
        m_released.notify_all();
        if (schedule) {
            submitDrain();
        }
        for (DispatchBlock &block : held) {
            target->d->enqueue(forwarded(std::move(block)));
        }
    }

    static void mainThreadExecutorChanged()
    {
        Impl &main = *DispatchQueue::main()->d;
        bool schedule;
        {
            std::lock_guard lock(main.m_mutex);
            // A drain posted to a previous executor may never run; drains are idempotent, so post afresh.
            main.m_drainPending = false;
            schedule = main.claimDrainLocked();
        }
        if (schedule) {
            main.submitDrain();
        }
    }

    // --- Construction ---------------------------------------------------------------------------------

    static DispatchQueueRef make(std::string label, Kind kind, Role role, DispatchQueueRef target)
    {
        auto impl = std::make_unique<Impl>(std::move(label), kind, role, std::move(target));
        return DispatchQueueRef(new DispatchQueue(std::move(impl)));
    }

    static DispatchQueueRef makeGlobal(QoS qos)
    {
        static constexpr std::array<const char *, 5> kLabels = {"global.background", "global.utility",
                                                                "global.default", "global.user-initiated",
                                                                "global.user-interactive"};
        DispatchQueueRef queue =
            make(kLabels.at(static_cast<std::size_t>(qos)), Kind::Concurrent, Role::Global, nullptr);
        const Impl *impl = queue->d.get();
        queue->d->m_pool = std::make_unique<detail::WorkerPool>(
            [impl](detail::WorkerPool::Task &task) {
                FrameGuard frame(impl);
                runGuarded(task, impl->m_label);
            },
            kMaxWorkersPerPool, kWorkerIdleTimeoutMs);
        return queue;
    }
};

void detail::mainThreadExecutorChanged()
{
    Impl::mainThreadExecutorChanged();
}

// --- DispatchQueue ------------------------------------------------------------------------------------

DispatchQueue::DispatchQueue(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    d->m_owner = this;
}

DispatchQueue::~DispatchQueue() = default;

DispatchQueueRef DispatchQueue::main()
{
    // Leaked, like the pools: workers may reach it during static destruction.
    static auto *queue = new DispatchQueueRef(Impl::make("main", Kind::Serial, Impl::Role::Main, nullptr));
    return *queue;
}

DispatchQueueRef DispatchQueue::global(QoS qos)
{
    static auto *queues = new std::array<DispatchQueueRef, 5>{
        Impl::makeGlobal(QoS::Background), Impl::makeGlobal(QoS::Utility), Impl::makeGlobal(QoS::Default),
        Impl::makeGlobal(QoS::UserInitiated), Impl::makeGlobal(QoS::UserInteractive)};
    return queues->at(static_cast<std::size_t>(qos));
}

DispatchQueueRef DispatchQueue::create(std::string label, Kind kind, DispatchQueueRef target)
{
    if (!target) {
        target = global(QoS::Default);
    }
    return Impl::make(std::move(label), kind, Impl::Role::Custom, std::move(target));
}

const std::string &DispatchQueue::label() const
{
    return d->m_label;
}

DispatchQueue::Kind DispatchQueue::kind() const
{
    return d->m_kind;
}

bool DispatchQueue::isMain() const
{
    return d->m_role == Impl::Role::Main;
}

bool DispatchQueue::isGlobal() const
{
    return d->m_role == Impl::Role::Global;
}

DispatchQueueRef DispatchQueue::target() const
{
    return d->currentTarget();
}

void DispatchQueue::setTarget(DispatchQueueRef target)
{
    if (d->m_role != Impl::Role::Custom) {
        logError("queue '%s' cannot be retargeted", d->m_label.c_str());
        return;
    }
    if (!target) {
        target = global(QoS::Default);
    }
    DispatchQueueRef previous;
    {
        // One retarget at a time, so that two concurrent calls cannot close a cycle between them.
        std::lock_guard guard(setTargetMutex());
        const bool cycle = target->d->anyInChain([this](const Impl *queue) { return queue == d.get(); });
        if (cycle) {
            logError("setTarget() of queue '%s' onto '%s' would make a cycle; target unchanged",
                     d->m_label.c_str(), target->d->m_label.c_str());
            return;
        }
        std::lock_guard lock(d->m_mutex);
        previous = std::exchange(d->m_target, std::move(target));
    }
}

void DispatchQueue::async(DispatchBlock block)
{
    if (!block) {
        logError("empty block queued on '%s' ignored", d->m_label.c_str());
        return;
    }
    d->enqueue(std::move(block));
}

void DispatchQueue::sync(const DispatchBlock &block)
{
    if (!block) {
        logError("empty block passed to sync() on '%s' ignored", d->m_label.c_str());
        return;
    }
    d->runSync(block);
}

void DispatchQueue::asyncAfter(std::chrono::nanoseconds delay, DispatchBlock block)
{
    if (delay <= std::chrono::nanoseconds::zero()) {
        async(std::move(block));
        return;
    }
    if (!block) {
        logError("empty block queued on '%s' ignored", d->m_label.c_str());
        return;
    }
    const auto deadline = detail::DispatchTimer::Clock::now() + delay;
    detail::DispatchTimer::instance().schedule(
        deadline,
        [queue = shared_from_this(), block = std::move(block)]() mutable { queue->async(std::move(block)); });
}

void DispatchQueue::suspend()
{
    d->suspend();
}

void DispatchQueue::resume()
{
    d->resume();
}

void DispatchQueue::setSpecific(const void *key, void *value)
{
    std::lock_guard lock(d->m_mutex);
    auto &specifics = d->m_specifics;
    auto it = std::find_if(specifics.begin(), specifics.end(),
                           [key](const auto &entry) { return entry.first == key; });
    if (!value) {
        if (it != specifics.end()) {
            specifics.erase(it);
        }
    } else if (it != specifics.end()) {
        it->second = value;
    } else {
        specifics.emplace_back(key, value);
    }
}

void *DispatchQueue::specific(const void *key) const
{
    return d->specificValue(key);
}

void *DispatchQueue::getSpecific(const void *key)
{
    if (t_frames.empty()) {
        return nullptr;
    }
    void *value = nullptr;
    t_frames.back().queue->anyInChain([&](const Impl *queue) {
        value = queue->specificValue(key);
        return value != nullptr;
    });
    return value;
}

bool DispatchQueue::isCurrent() const
{
    const Impl *me = d.get();
    return std::any_of(t_frames.begin(), t_frames.end(), [me](const Frame &frame) {
        return frame.queue->anyInChain([me](const Impl *queue) { return queue == me; });
    });
}

// --- DispatchSemaphore --------------------------------------------------------------------------------

struct DispatchSemaphore::State {
    std::mutex mutex;
    std::condition_variable available;
    long count = 0;
    long waiters = 0;
};

DispatchSemaphore::DispatchSemaphore(long value) : d(std::make_shared<State>())
{
    d->count = value;
}

bool DispatchSemaphore::wait(std::optional<std::chrono::nanoseconds> timeout) const
{
    std::unique_lock lock(d->mutex);
    auto ready = [this] {
        return d->count > 0;
    };
    ++d->waiters;
    bool acquired = true;
    if (!timeout || *timeout > kForeverHours) {
        d->available.wait(lock, ready);
    } else {
        acquired = d->available.wait_for(lock, *timeout, ready);
    }
    --d->waiters;
    if (acquired) {
        --d->count;
    }
    return acquired;
}

bool DispatchSemaphore::signal() const
{
    // Notifies under the lock: a woken waiter may destroy the semaphore as soon as it returns, so this
    // side must be done with the state once the lock is released.
    std::lock_guard lock(d->mutex);
    ++d->count;
    // Waiters beyond the units already available for them are the ones this signal wakes.
    const bool woke = d->count > 0 && d->waiters >= d->count;
    if (woke) {
        d->available.notify_one();
    }
    return woke;
}

// --- DispatchGroup ------------------------------------------------------------------------------------

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable empty;
    long count = 0;
    std::vector<std::pair<DispatchQueueRef, DispatchBlock>> notifications;
};

DispatchGroup::DispatchGroup() : d(std::make_shared<State>()) {}

void DispatchGroup::enter() const
{
    std::lock_guard lock(d->mutex);
    ++d->count;
}

void DispatchGroup::leave() const
{
    std::vector<std::pair<DispatchQueueRef, DispatchBlock>> due;
    {
        std::lock_guard lock(d->mutex);
        if (d->count == 0) {
            logError("unbalanced DispatchGroup::leave() ignored");
            return;
        }
        if (--d->count > 0) {
            return;
        }
        due.swap(d->notifications);
        // Under the lock, for the same reason as DispatchSemaphore::signal().
        d->empty.notify_all();
    }
    for (auto &[queue, block] : due) {
        queue->async(std::move(block));
    }
}

bool DispatchGroup::wait(std::optional<std::chrono::nanoseconds> timeout) const
{
    std::unique_lock lock(d->mutex);
    auto isEmpty = [this] {
        return d->count == 0;
    };
    if (!timeout || *timeout > kForeverHours) {
        d->empty.wait(lock, isEmpty);
        return true;
    }
    return d->empty.wait_for(lock, *timeout, isEmpty);
}

void DispatchGroup::notify(const DispatchQueueRef &queue, DispatchBlock block) const
{
    if (!queue) {
        logError("DispatchGroup::notify() without a queue ignored");
        return;
    }
    {
        std::lock_guard lock(d->mutex);
        if (d->count > 0) {
            d->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

void DispatchGroup::async(const DispatchQueueRef &queue, DispatchBlock block) const
{
    enter();
    queue->async([group = *this, block = std::move(block)] {
        // Leaves even when the block throws (the queue reports the exception).
        struct Leave {
            const DispatchGroup &group;
            ~Leave() { group.leave(); }
        } leave{group};
        block();
    });
}

} // namespace platform
