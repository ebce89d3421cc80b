#pragma once

// The process's notification center: named notifications with a sender and user info, delivered
// synchronously on the poster's thread to every observer registered for the name (and sender).

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

struct Notification {
    QString name;
    const void *object = nullptr; ///< the sender; compared by address only
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification &)>;
    using Token = std::uint64_t;

    static NotificationCenter &defaultCenter();

    /// Observes notifications with the name (every name when empty) from the sender (any sender when
    /// null). The observer runs on the posting thread. Returns a token for removeObserver().
    Token addObserver(const QString &name, const void *object, Observer observer);
    /// After this returns, the observer is never called again, also not by a post already under way on
    /// another thread that has not reached it yet.
    void removeObserver(Token token);
    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});

private:
    struct Entry {
        Token token;
        QString name;
        const void *object;
        std::shared_ptr<Observer> observer;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};

/// Removes its observer when destroyed.
class NotificationObservation {
public:
    NotificationObservation() = default;
    NotificationObservation(const QString &name, const void *object, NotificationCenter::Observer observer,
                            NotificationCenter &center = NotificationCenter::defaultCenter());
    ~NotificationObservation();
    NotificationObservation(NotificationObservation &&other) noexcept;
    NotificationObservation &operator=(NotificationObservation &&other) noexcept;
    NotificationObservation(const NotificationObservation &) = delete;
    NotificationObservation &operator=(const NotificationObservation &) = delete;

    void reset();

private:
    NotificationCenter *m_center = nullptr;
    NotificationCenter::Token m_token = 0;
};

} // namespace platform
