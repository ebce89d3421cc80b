#include "Kes/shell/core/KesLogger.h"

#include "XVKit/XVDefaults.h"
#include "XVKit/XVLogger.h"
#include "XVKit/XVStringUtils.h"

#include "Platform/foundation/StringFormat.h"

#include <algorithm>

namespace {

constexpr uint kPreviewLength = 140;

struct Process {
    std::once_flag once;
    std::shared_ptr<XVLogger> sink;
    std::shared_ptr<KesLogger> shared;
};

Process &process()
{
    static auto *p = new Process(); // lives until exit, as the sink must
    return *p;
}

QString number(double value)
{
    return QVariant(value).toString();
}

} // namespace

std::shared_ptr<KesLogger> KesLogger::startLogging()
{
    Process &p = process();
    std::call_once(p.once, [&p] {
        p.sink = XVLogger::create();
        p.shared = std::make_shared<KesLogger>();
    });
    return p.shared;
}

std::shared_ptr<KesLogger> KesLogger::scopedLogger()
{
    startLogging();
    return std::make_shared<KesLogger>();
}

std::shared_ptr<XVLogger> KesLogger::sink()
{
    startLogging();
    return process().sink;
}

QString KesLogger::sanitizeString(const QString &text)
{
    return XVSingleLinePreview(text, kPreviewLength);
}

QString KesLogger::sanitizeData(const QByteArray &data)
{
    QString text;
    const qsizetype count = std::min<qsizetype>(data.size(), 8);
    for (qsizetype i = 0; i < count; ++i)
        text += QStringLiteral(" 0x%1").arg(static_cast<uchar>(data.at(i)), 4, 16, QLatin1Char('0'));
    return text;
}

QString KesLogger::buildList(const QStringList &texts, const QString &separator)
{
    QString result;
    qint64 runCount = 0;
    std::optional<QString> previous;
    QString currentSeparator;
    for (const QString &text : texts) {
        ++runCount;
        if (previous && *previous == text)
            continue;
        if (runCount > 1)
            result += QChar(0x00D7) + QString::number(runCount);
        result += currentSeparator + text;
        runCount = 0;
        currentSeparator = separator;
        previous = text;
    }
    if (runCount > 0)
        result += QChar(0x00D7) + QString::number(runCount + 1);
    return result;
}

QString KesLogger::describeValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QPointF:
    case QMetaType::QPoint: {
        const QPointF p = value.toPointF();
        return QStringLiteral("{%1, %2}").arg(number(p.x()), number(p.y()));
    }
    case QMetaType::QRectF:
    case QMetaType::QRect: {
        const QRectF r = value.toRectF();
        return QStringLiteral("{{%1, %2}, {%3, %4}}")
            .arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()));
    }
    case QMetaType::QStringList:
        return QLatin1Char('(') + value.toStringList().join(QStringLiteral(", ")) + QLatin1Char(')');
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant &item : value.toList())
            parts.append(describeValue(item));
        return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromLatin1(value.typeName());
}

std::optional<QString> KesLogger::failureObjectString(const QVariant &object)
{
    if (!object.isValid() || object.isNull())
        return std::nullopt;
    if (object.typeId() == QMetaType::QStringList)
        return buildList(object.toStringList(), QStringLiteral(":"));
    if (object.typeId() == QMetaType::QVariantList) {
        QStringList texts;
        for (const QVariant &item : object.toList())
            texts.append(describeValue(item));
        return buildList(texts, QStringLiteral(":"));
    }
    return describeValue(object);
}

void KesLogger::logObject(const QVariant &value, const QString &key)
{
    if (key.isNull() || !value.isValid())
        return;
    std::lock_guard lock(m_mutex);
    if (!m_params.contains(key))
        m_keyOrder.append(key);
    m_params.insert(key, value);
}

void KesLogger::logBool(bool value, const QString &key)
{
    logObject(value ? QStringLiteral("yes") : QStringLiteral("no"), key);
}

void KesLogger::logIfYes(bool value, const QString &key)
{
    if (value)
        logObject(QStringLiteral("yes"), key);
}

void KesLogger::logSignedInteger(qint64 value, const QString &key)
{
    logObject(value, key);
}

void KesLogger::logUnsignedInteger(quint64 value, const QString &key)
{
    logObject(value, key);
}

void KesLogger::logDouble(double value, const QString &key)
{
    logObject(value, key);
}

void KesLogger::logNanoseconds(quint64 nanoseconds, const QString &key)
{
    logObject(nanoseconds / 1000000, key);
}

void KesLogger::logPoint(const QPointF &point, const QString &key)
{
    logObject(point, key);
}

void KesLogger::logRect(const QRectF &rect, const QString &key)
{
    logObject(rect, key);
}

void KesLogger::logString(const QVariant &value, const QString &key)
{
    logStringValue(value, key, false);
}

void KesLogger::logPrivateString(const QVariant &value, const QString &key)
{
    logStringValue(value, key, true);
}

void KesLogger::logData(const QVariant &value, const QString &key)
{
    logDataValue(value, key, false);
}

void KesLogger::logPrivateData(const QVariant &value, const QString &key)
{
    logDataValue(value, key, true);
}

void KesLogger::logStringValue(const QVariant &value, const QString &key, bool isPrivate)
{
    if (value.typeId() != QMetaType::QString)
        return;
    const QString text = value.toString();
    if (text.isEmpty())
        logObject(QStringLiteral("<empty string>"), key);
    else if (isPrivate && !logPrivate())
        logObject(platform::format(QStringLiteral("<string of length %@>"), text.size()), key);
    else
        logObject(sanitizeString(text), key);
}

void KesLogger::logDataValue(const QVariant &value, const QString &key, bool isPrivate)
{
    if (value.typeId() != QMetaType::QByteArray)
        return;
    const QByteArray data = value.toByteArray();
    if (data.isEmpty())
        logObject(QStringLiteral("<empty data>"), key);
    else if (isPrivate && !logPrivate())
        logObject(platform::format(QStringLiteral("<data of length %@>"), data.size()), key);
    else
        logObject(sanitizeData(data), key);
}

void KesLogger::logFlags(quint64 flags, const QString &key)
{
    logObject(QStringLiteral("0x%1").arg(flags, 16, 16, QLatin1Char('0')), key);
}

void KesLogger::logAppPid(qint64 pid, const QString &bundleIdentifier, const QString &name,
                          const QString &key)
{
    logString(platform::format(QStringLiteral("%@ / %@ / %@"), pid, bundleIdentifier, name), key);
}

void KesLogger::logURL(const QUrl &url, const QString &key)
{
    if (url.isEmpty())
        return;
    logString(url.toString(QUrl::FullyEncoded), key);
}

void KesLogger::logArray(const QVariantList &items, const QString &key)
{
    QStringList texts;
    texts.reserve(items.size());
    for (const QVariant &item : items)
        texts.append(describeValue(item));
    logString(buildList(texts, QStringLiteral(",")), key);
}

void KesLogger::logArray(const QStringList &items, const QString &key)
{
    logString(buildList(items, QStringLiteral(",")), key);
}

void KesLogger::logSet(const QSet<QString> &items, const QString &key)
{
    QStringList sorted(items.cbegin(), items.cend());
    sorted.sort();
    logString(buildList(sorted, QStringLiteral(",")), key);
}

void KesLogger::logElementList(const QStringList &roles, const QString &key)
{
    logString(buildList(roles, QString(QChar(0x2192))), key);
}

void KesLogger::setFailReason(const QString &reason, const QVariant &object)
{
    std::lock_guard lock(m_mutex);
    m_failReason = reason;
    m_failValue = object;
    m_failObject.reset();
    m_hasFailObject = false;
}

void KesLogger::setFailReason(const QString &reason, const std::weak_ptr<const KesLogDescribable> &object)
{
    std::lock_guard lock(m_mutex);
    m_failReason = reason;
    m_failValue = QVariant();
    m_failObject = object;
    m_hasFailObject = true;
}

QString KesLogger::flush(const QString &stage)
{
    QVariantMap params;
    QStringList keys;
    std::optional<QString> reason;
    QVariant failValue;
    std::shared_ptr<const KesLogDescribable> failObject;
    {
        std::lock_guard lock(m_mutex);
        params.swap(m_params);
        keys.swap(m_keyOrder);
        reason.swap(m_failReason);
        failValue.swap(m_failValue);
        failObject = m_failObject.lock();
        m_failObject.reset();
        m_hasFailObject = false;
    }

    QString entry = platform::format(QStringLiteral("%@:"), stage);
    std::sort(keys.begin(), keys.end()); // by UTF-16 units: upper case before lower case
    for (const QString &key : keys) {
        const auto it = params.constFind(key);
        const QString value = it == params.constEnd() ? QStringLiteral("(nil)") : describeValue(*it);
        entry += platform::format(QStringLiteral("\n   %@: %@"), key, sanitizeString(value));
    }
    if (reason) {
        entry += platform::format(QStringLiteral("\n* %@"), *reason);
        const std::optional<QString> object = failObject
                                                  ? std::optional<QString>(failObject->logDescription())
                                                  : failureObjectString(failValue);
        if (object)
            entry += platform::format(QStringLiteral(" (%@)"), *object);
    }
    sink()->logMessage(entry);
    return entry;
}

void KesLogger::logMessage(const QString &message)
{
    sink()->logMessage(message);
}

bool KesLogger::logPrivate() const
{
    return XVDefaults::defaults().boolForKey(KesLogPrivateStringsKey);
}

QVariantMap KesLogger::params() const
{
    std::lock_guard lock(m_mutex);
    return m_params;
}

QStringList KesLogger::keyOrder() const
{
    std::lock_guard lock(m_mutex);
    return m_keyOrder;
}

std::optional<QString> KesLogger::failReason() const
{
    std::lock_guard lock(m_mutex);
    return m_failReason;
}
