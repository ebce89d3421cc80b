#pragma once

// The in-memory log shown by the debug console: entries wait as pending appends until process() runs
// them in one batch, and both lists are bounded by the limit, oldest out first. The lists change only
// on the main thread, where the notifications are posted synchronously.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

/// Posted after every deferred append; no user info.
inline const QString XVLoggerUpdatesWaiting = QStringLiteral("XVLoggerUpdatesWaiting");
/// Posted for every removed and every appended entry (user info under one of the keys below, each a
/// QVariantList of qint64 indices), and after clear() without user info.
inline const QString XVLoggerEntriesChanged = QStringLiteral("XVLoggerEntriesChanged");
inline const QString XVLoggerEntriesRemoved = QStringLiteral("XVLoggerEntriesRemoved");
inline const QString XVLoggerEntriesAppended = QStringLiteral("XVLoggerEntriesAppended");

/// Entry keys and the values of "type".
inline const QString XVLoggerMessageKey = QStringLiteral("message");
inline const QString XVLoggerTimestampKey = QStringLiteral("timestamp");
inline const QString XVLoggerTypeKey = QStringLiteral("type");
inline const QString XVLoggerTypeNormal = QStringLiteral("normal");
inline const QString XVLoggerTypeSpecial = QStringLiteral("special");

/// The settings key read once, when a logger is made.
inline const QString XVLoggerMaxEntriesKey = QStringLiteral("XVLoggerMaxEntries");
constexpr quint64 XVLoggerDefaultMaxEntries = 5000;

class XVLogger : public std::enable_shared_from_this<XVLogger> {
public:
    using PendingAppend = std::function<void()>;

    /// Empty lists, enabled, limit from XVLoggerMaxEntries when that is a number, else 5000.
    static std::shared_ptr<XVLogger> create();
    ~XVLogger();
    XVLogger(const XVLogger &) = delete;
    XVLogger &operator=(const XVLogger &) = delete;

    /// Records every line of the message (split at each newline character) as a "normal" entry while
    /// enabled, or always as a "special" one. Any thread: the work hops to the main thread.
    void logMessage(const QString &message, bool special = false);

    /// Queues one append (main thread), dropping the oldest pending ones beyond the limit.
    void appendDeferred(const QVariantMap &entry);
    /// Runs every pending append, oldest first (main thread).
    void process();
    /// Adds one entry at once, dropping the oldest entries beyond the limit (main thread).
    void append(const QVariantMap &entry);
    /// Drops every entry and every pending append (main thread).
    void clear();

    quint64 entryCount() const;
    /// The entry, or an empty map when the index is not below entryCount().
    QVariantMap entryAtIndex(quint64 index) const;

    /// The entries, oldest first.
    QList<QVariantMap> logArray() const;
    void setLogArray(QList<QVariantMap> entries);
    /// The pending appends, oldest first. Each holds the logger weakly and does nothing once it is gone.
    QList<PendingAppend> blockArray() const;
    void setBlockArray(QList<PendingAppend> blocks);

    bool enabled() const;
    void setEnabled(bool enabled);
    /// The most entries kept and the most appends waiting; 0 means no limit.
    quint64 limit() const;
    void setLimit(quint64 limit);

private:
    XVLogger();
    void recordLines(const QString &message, bool special);
    void postEntriesChanged(const QString &key, qint64 index);

    mutable std::mutex m_mutex;
    QList<QVariantMap> m_logArray;
    QList<PendingAppend> m_blockArray;
    bool m_enabled = true;
    quint64 m_limit = XVLoggerDefaultMaxEntries;
};
