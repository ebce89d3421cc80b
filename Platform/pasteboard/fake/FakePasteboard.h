#pragma once

// A clipboard that tests script like a user's story: "the target application copies plain text and HTML
// 30 ms after the copy command", "it never copies", "it copies only an image", "a clipboard manager takes
// over every new contents 5 ms later". Time is a fake clock that moves only when the code under test
// pauses (or the test advances it), so waits and time-outs run instantly and always the same way. It
// records what the program wrote and the transient notifications it posted.

#include "Platform/pasteboard/Pasteboard.h"

#include <functional>
#include <map>
#include <mutex>

namespace platform {

class FakePasteboard final : public Pasteboard {
public:
    int status() override;
    qint64 changeCount() override;
    QStringList types() override;
    int itemCount() override;
    QStringList typesOfItem(int index) override;
    std::optional<QByteArray> dataForType(int index, const QString &type) override;
    bool isNativeType(int index, const QString &type) override;
    /// True unless a test says otherwise (an owner that has not answered yet).
    bool typesAreFinal() override;
    qint64 clearContents() override;
    bool writeItems(const QList<PasteboardItem> &items) override;
    void postTransientOperationNotification() override;
    /// Records the request and gives the scripted answer (false unless set).
    bool handOffToClipboardManager(std::chrono::milliseconds timeout) override;
    /// Records the keeper program asked for and answers false (no keeper runs here).
    bool handOffToKeeper(const QString &keeperProgram, std::chrono::milliseconds timeout) override;
    bool publishesEveryWrite() override;
    Clock::time_point now() override;
    /// Moves the fake clock, running the scripted events that fall due on the way, in time order.
    void pause(std::chrono::nanoseconds duration) override;

    /// Another program takes the clipboard with these items now: the change count moves once.
    void writeFromOtherApp(const QList<PasteboardItem> &items);
    /// The same, once the fake clock has moved on by the delay.
    void scheduleWriteFromOtherApp(std::chrono::nanoseconds delay, const QList<PasteboardItem> &items);
    /// Runs the action (on the pausing thread, without the fake's lock) once the clock passed the delay.
    void schedule(std::chrono::nanoseconds delay, std::function<void()> action);
    /// A clipboard manager that takes over each new contents with identical contents after the delay
    /// (unless something else changed the clipboard first). One that respects the transient marker
    /// leaves contents carrying it alone.
    void setClipboardManager(bool enabled, std::chrono::nanoseconds delay = std::chrono::milliseconds(5),
                             bool respectsTransient = false);

    void setPublishesEveryWrite(bool publishes);
    void setStatus(int status);
    /// Every write of the program fails from now on.
    void setWriteFails(bool fails);
    /// The type stays listed, but its data never arrives.
    void setUnreadableType(const QString &type);
    /// Reading the type's data throws std::runtime_error, as a broken backend might.
    void setThrowingType(const QString &type);
    /// The type is listed as made from another one, not as its writer's own.
    void setTranslatedType(const QString &type);

    void setTypesAreFinal(bool final);
    /// How many reads of another program's data the read budget refused.
    int refusedReads();

    /// The current items.
    QList<PasteboardItem> items();
    /// The items of each writeItems() call, in order.
    QList<QList<PasteboardItem>> programWrites();
    int transientNotificationCount();
    /// What handOffToClipboardManager() answers.
    void setHandOffAnswer(bool answer);
    /// The time-out of every hand-off asked for, in order.
    QList<std::chrono::milliseconds> handOffRequests();
    /// The keeper program of every hand-off to a keeper asked for, in order.
    QStringList keeperRequests();
    /// How far the fake clock has moved.
    Clock::duration elapsed();
    /// How many times the clipboard manager took over.
    int managerTakeovers();

private:
    void changeLocked(const QList<PasteboardItem> &items, bool byManager);
    void runDueEvents(Clock::time_point until);

    std::mutex m_mutex;
    qint64 m_changeCount = 0;
    QList<PasteboardItem> m_items;
    Clock::time_point m_start = Clock::time_point() + std::chrono::hours(1);
    Clock::time_point m_now = m_start;
    std::multimap<Clock::time_point, std::function<void()>> m_events;
    int m_status = 0;
    bool m_publishesEveryWrite = false;
    bool m_writeFails = false;
    QStringList m_unreadable;
    QStringList m_translated;
    QStringList m_throwing;
    QList<QList<PasteboardItem>> m_programWrites;
    int m_notifications = 0;
    bool m_handOffAnswer = false;
    QList<std::chrono::milliseconds> m_handOffs;
    QStringList m_keeperRequests;
    bool m_manager = false;
    bool m_managerRespectsTransient = false;
    std::chrono::nanoseconds m_managerDelay{0};
    int m_managerTakeovers = 0;
    bool m_typesFinal = true;
    bool m_ownContents = false;
    int m_refusedReads = 0;
};

} // namespace platform
