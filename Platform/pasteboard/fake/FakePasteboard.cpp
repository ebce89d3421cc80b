/*
 * Plays a system clipboard in memory, with a clock that moves only in pause() and a queue of
 * events ordered by due time. Reads and writes act on one shared item list; a change by another
 * program or by the simulated manager moves the change count, and so does the program's clear. A
 * manager's takeover is queued as an event that remembers the count it saw and does nothing if the
 * count has moved since. One mutex guards the state, and queued actions run with it released
 * because they lock it themselves.
 */
#include "Platform/pasteboard/fake/FakePasteboard.h"

#include <stdexcept>

namespace platform {

int FakePasteboard::status()
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

qint64 FakePasteboard::changeCount()
{
    std::lock_guard lock(m_mutex);
    return m_changeCount;
}

// Merges the types of the items in order of first appearance: one item with A, B and another with
// B, C give A, B, C.
QStringList FakePasteboard::types()
{
    std::lock_guard lock(m_mutex);
    QStringList types;
    for (const PasteboardItem &item : m_items) {
        for (const QString &type : item.types()) {
            if (!types.contains(type))
                types.append(type);
        }
    }
    return types;
}

int FakePasteboard::itemCount()
{
    std::lock_guard lock(m_mutex);
    return int(m_items.size());
}

QStringList FakePasteboard::typesOfItem(int index)
{
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < m_items.size() ? m_items[index].types() : QStringList();
}

std::optional<QByteArray> FakePasteboard::dataForType(int index, const QString &type)
{
    std::lock_guard lock(m_mutex);
    // Checked before the index, so a type set to throw does so even when no item has that index.
    if (m_throwing.contains(type))
        throw std::runtime_error("unreadable " + type.toStdString());
    if (index < 0 || index >= m_items.size() || m_unreadable.contains(type))
        return std::nullopt;
    // An empty result goes back without touching the budget or the refusal count. A refused read
    // looks the same to the caller but is counted.
    std::optional<QByteArray> data = m_items[index].data(type);
    // The program's own contents are its own; only another program's count against the budget.
    if (data && !m_ownContents && !chargeReadBudget(data->size())) {
        ++m_refusedReads;
        return std::nullopt;
    }
    return data;
}

bool FakePasteboard::typesAreFinal()
{
    std::lock_guard lock(m_mutex);
    return m_typesFinal;
}

void FakePasteboard::setTypesAreFinal(bool final)
{
    std::lock_guard lock(m_mutex);
    m_typesFinal = final;
}

int FakePasteboard::refusedReads()
{
    std::lock_guard lock(m_mutex);
    return m_refusedReads;
}

bool FakePasteboard::isNativeType(int index, const QString &type)
{
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < m_items.size() && m_items[index].hasType(type) &&
           !m_translated.contains(type);
}

qint64 FakePasteboard::clearContents()
{
    std::lock_guard lock(m_mutex);
    // A failing clear keeps the items and returns the old count, so the caller can tell by the
    // count that nothing happened.
    if (m_writeFails)
        return m_changeCount;
    m_items.clear();
    return ++m_changeCount;
}

bool FakePasteboard::writeItems(const QList<PasteboardItem> &items)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the failure check, so programWrites() also shows attempts that failed.
    m_programWrites.append(items);
    if (m_writeFails)
        return false;
    m_items = items;
    m_ownContents = true;
    // The program's clear and write are one change; a manager sees the written contents.
    if (m_manager) {
        // The write itself does not move the count. If the clear made it 4, the takeover queued
        // here acts only while it is still 4, and then makes it 5.
        const qint64 count = m_changeCount;
        m_events.emplace(m_now + m_managerDelay, [this, count, items] {
            std::lock_guard lock(m_mutex);
            if (m_changeCount == count)
                changeLocked(items, true);
        });
    }
    return true;
}

void FakePasteboard::postTransientOperationNotification()
{
    std::lock_guard lock(m_mutex);
    ++m_notifications;
}

bool FakePasteboard::handOffToClipboardManager(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_mutex);
    m_handOffs.append(timeout);
    return m_handOffAnswer;
}

bool FakePasteboard::handOffToKeeper(const QString &keeperProgram, std::chrono::milliseconds timeout)
{
    (void)timeout;
    std::lock_guard lock(m_mutex);
    m_keeperRequests.append(keeperProgram);
    return false;
}

QStringList FakePasteboard::keeperRequests()
{
    std::lock_guard lock(m_mutex);
    return m_keeperRequests;
}

void FakePasteboard::setHandOffAnswer(bool answer)
{
    std::lock_guard lock(m_mutex);
    m_handOffAnswer = answer;
}

QList<std::chrono::milliseconds> FakePasteboard::handOffRequests()
{
    std::lock_guard lock(m_mutex);
    return m_handOffs;
}

Pasteboard::Clock::time_point FakePasteboard::now()
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void FakePasteboard::pause(std::chrono::nanoseconds duration)
{
    // The lock is dropped before runDueEvents(), which takes it again; one thread must not lock a
    // std::mutex twice.
    Clock::time_point until;
    {
        std::lock_guard lock(m_mutex);
        until = m_now + duration;
    }
    runDueEvents(until);
}

// Runs the events due up to and including the given time, setting the clock to each one's due time
// first. With events at 5 ms and 30 ms, pausing 10 ms from 0 runs the first at 5 and leaves the
// clock at 10. The queue is looked at afresh each round, so an event that an action adds within
// the span still runs in this pass.
void FakePasteboard::runDueEvents(Clock::time_point until)
{
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard lock(m_mutex);
            const auto next = m_events.begin();
            if (next == m_events.end() || next->first > until) {
                m_now = std::max(m_now, until);
                return;
            }
            // An action may itself have paused beyond this time; std::max keeps the clock from
            // going back.
            m_now = std::max(m_now, next->first);
            // Taken out of the queue before it runs, so an action that pauses cannot start itself
            // again.
            action = std::move(next->second);
            m_events.erase(next);
        }
        action();
    }
}

// The caller must hold m_mutex. A change by the manager returns before the queueing below;
// otherwise each takeover would bring on the next without end.
void FakePasteboard::changeLocked(const QList<PasteboardItem> &items, bool byManager)
{
    m_items = items;
    m_ownContents = false;
    ++m_changeCount;
    if (byManager) {
        ++m_managerTakeovers;
        return;
    }
    if (!m_manager)
        return;
    // One marked item is enough to keep the manager away from the whole change.
    if (m_managerRespectsTransient) {
        for (const PasteboardItem &item : items) {
            if (item.hasType(kPasteboardTransientType))
                return;
        }
    }
    const qint64 count = m_changeCount;
    m_events.emplace(m_now + m_managerDelay, [this, count, items] {
        std::lock_guard lock(m_mutex);
        if (m_changeCount == count)
            changeLocked(items, true);
    });
}

void FakePasteboard::writeFromOtherApp(const QList<PasteboardItem> &items)
{
    std::lock_guard lock(m_mutex);
    changeLocked(items, false);
}

void FakePasteboard::scheduleWriteFromOtherApp(std::chrono::nanoseconds delay,
                                               const QList<PasteboardItem> &items)
{
    schedule(delay, [this, items] { writeFromOtherApp(items); });
}

// The delay counts from the clock's present value. Actions due at the same time run in the order
// they were scheduled, because std::multimap keeps insertion order among equal keys.
void FakePasteboard::schedule(std::chrono::nanoseconds delay, std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_events.emplace(m_now + delay, std::move(action));
}

// Takes effect for later changes: a takeover already in the queue still runs after the manager is
// switched off.
void FakePasteboard::setClipboardManager(bool enabled, std::chrono::nanoseconds delay, bool respectsTransient)
{
    std::lock_guard lock(m_mutex);
    m_manager = enabled;
    m_managerDelay = delay;
    m_managerRespectsTransient = respectsTransient;
}

bool FakePasteboard::publishesEveryWrite()
{
    std::lock_guard lock(m_mutex);
    return m_publishesEveryWrite;
}

void FakePasteboard::setPublishesEveryWrite(bool publishes)
{
    std::lock_guard lock(m_mutex);
    m_publishesEveryWrite = publishes;
}

void FakePasteboard::setStatus(int status)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void FakePasteboard::setWriteFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_writeFails = fails;
}

void FakePasteboard::setUnreadableType(const QString &type)
{
    std::lock_guard lock(m_mutex);
    m_unreadable.append(type);
}

void FakePasteboard::setThrowingType(const QString &type)
{
    std::lock_guard lock(m_mutex);
    m_throwing.append(type);
}

void FakePasteboard::setTranslatedType(const QString &type)
{
    std::lock_guard lock(m_mutex);
    m_translated.append(type);
}

QList<PasteboardItem> FakePasteboard::items()
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

QList<QList<PasteboardItem>> FakePasteboard::programWrites()
{
    std::lock_guard lock(m_mutex);
    return m_programWrites;
}

int FakePasteboard::transientNotificationCount()
{
    std::lock_guard lock(m_mutex);
    return m_notifications;
}

Pasteboard::Clock::duration FakePasteboard::elapsed()
{
    std::lock_guard lock(m_mutex);
    return m_now - m_start;
}

int FakePasteboard::managerTakeovers()
{
    std::lock_guard lock(m_mutex);
    return m_managerTakeovers;
}

} // namespace platform
