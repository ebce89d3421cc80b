#include "XVKit/XVLogger.h"

#include "Platform/notification/NotificationCenter.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"

#include <QDateTime>
#include <QVariant>
#include <QVariantList>

#include <cmath>
#include <limits>

namespace {

// The system's newline character set: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Every piece between newline characters, empty ones included: "a\r\nb" gives "a", "", "b".
QStringList splitLines(const QString &message)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < message.size(); ++i) {
        if (isNewline(message.at(i))) {
            lines.append(message.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(message.mid(start));
    return lines;
}

quint64 limitFromDefaults()
{
    const QVariant value = XVDefaults::defaults().objectForKey(XVLoggerMaxEntriesKey);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return static_cast<quint64>(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        // A real's integer value is truncated, not rounded; out-of-range values leave no limit.
        const double real = value.toDouble();
        if (std::isnan(real))
            return 0;
        if (real < static_cast<double>(std::numeric_limits<qint64>::min()) ||
            real >= static_cast<double>(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<quint64>::max();
        return static_cast<quint64>(static_cast<qint64>(real));
    }
    default:
        return XVLoggerDefaultMaxEntries;
    }
}

} // namespace

XVLogger::XVLogger() : m_limit(limitFromDefaults()) {}

XVLogger::~XVLogger() = default;

std::shared_ptr<XVLogger> XVLogger::create()
{
    return std::shared_ptr<XVLogger>(new XVLogger());
}

void XVLogger::logMessage(const QString &message, bool special)
{
    // Lines logged from one thread keep their order: every hop goes through the one main queue.
    XVWarpToMain([self = shared_from_this(), message, special] { self->recordLines(message, special); });
}

void XVLogger::recordLines(const QString &message, bool special)
{
    for (const QString &line : splitLines(message)) {
        if (!special && !enabled())
            continue;
        QVariantMap entry;
        entry.insert(XVLoggerMessageKey, line);
        entry.insert(XVLoggerTimestampKey, QDateTime::currentDateTimeUtc());
        entry.insert(XVLoggerTypeKey, special ? XVLoggerTypeSpecial : XVLoggerTypeNormal);
        appendDeferred(entry);
    }
}

void XVLogger::appendDeferred(const QVariantMap &entry)
{
    std::weak_ptr<XVLogger> weakSelf = weak_from_this();
    PendingAppend block = [weakSelf, entry] {
        if (const std::shared_ptr<XVLogger> self = weakSelf.lock())
            self->append(entry);
    };
    {
        std::lock_guard lock(m_mutex);
        if (m_limit != 0) {
            while (static_cast<quint64>(m_blockArray.size()) >= m_limit)
                m_blockArray.removeFirst();
        }
        m_blockArray.append(std::move(block));
    }
    platform::NotificationCenter::defaultCenter().post(XVLoggerUpdatesWaiting, this);
}

void XVLogger::process()
{
    // Taken out first, so that appends queued by an observer while these run wait for the next batch.
    QList<PendingAppend> blocks;
    {
        std::lock_guard lock(m_mutex);
        blocks.swap(m_blockArray);
    }
    for (const PendingAppend &block : blocks)
        block();
}

void XVLogger::append(const QVariantMap &entry)
{
    // Observers run outside the lock: they read the logger from their handlers.
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_limit == 0 || static_cast<quint64>(m_logArray.size()) < m_limit)
                break;
            m_logArray.removeFirst();
        }
        postEntriesChanged(XVLoggerEntriesRemoved, 0);
    }
    qint64 index = 0;
    {
        std::lock_guard lock(m_mutex);
        index = m_logArray.size();
        m_logArray.append(entry);
    }
    postEntriesChanged(XVLoggerEntriesAppended, index);
}

void XVLogger::clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_blockArray.clear();
        m_logArray.clear();
    }
    platform::NotificationCenter::defaultCenter().post(XVLoggerEntriesChanged, this);
}

void XVLogger::postEntriesChanged(const QString &key, qint64 index)
{
    const QVariantMap userInfo{{key, QVariantList{QVariant::fromValue(index)}}};
    platform::NotificationCenter::defaultCenter().post(XVLoggerEntriesChanged, this, userInfo);
}

quint64 XVLogger::entryCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<quint64>(m_logArray.size());
}

QVariantMap XVLogger::entryAtIndex(quint64 index) const
{
    std::lock_guard lock(m_mutex);
    if (index >= static_cast<quint64>(m_logArray.size()))
        return {};
    return m_logArray.at(static_cast<qsizetype>(index));
}

QList<QVariantMap> XVLogger::logArray() const
{
    std::lock_guard lock(m_mutex);
    return m_logArray;
}

void XVLogger::setLogArray(QList<QVariantMap> entries)
{
    std::lock_guard lock(m_mutex);
    m_logArray = std::move(entries);
}

QList<XVLogger::PendingAppend> XVLogger::blockArray() const
{
    std::lock_guard lock(m_mutex);
    return m_blockArray;
}

void XVLogger::setBlockArray(QList<PendingAppend> blocks)
{
    std::lock_guard lock(m_mutex);
    m_blockArray = std::move(blocks);
}

bool XVLogger::enabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void XVLogger::setEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
}

quint64 XVLogger::limit() const
{
    std::lock_guard lock(m_mutex);
    return m_limit;
}

void XVLogger::setLimit(quint64 limit)
{
    std::lock_guard lock(m_mutex);
    m_limit = limit;
}
