#include "Kes/capture/KesWindowInfo.h"

#include "Kes/shell/core/KesLogger.h"
#include "Platform/foundation/StringFormat.h"
#include "XVKit/XVSystemQueries.h"

namespace {

bool readNumber(const QVariantMap &map, const QString &key, double *out)
{
    const QVariant value = map.value(key);
    bool ok = false;
    *out = value.toDouble(&ok);
    return ok && value.isValid();
}

} // namespace

KesWindowInfo::KesWindowInfo(const QVariant &number, const QVariant &pid, const QVariant &bounds,
                             const QVariant &layer)
    : m_windowNumber(number), m_pid(pid), m_bounds(bounds), m_layer(layer)
{}

KesWindowInfo::KesWindowInfo(const platform::WindowListEntry &entry)
    : KesWindowInfo(QVariant(quint32(entry.windowNumber)), QVariant(entry.pid),
                    QVariant(dictionaryForRect(QRectF(entry.bounds))), QVariant(qint32(entry.layer)))
{}

QVariantMap KesWindowInfo::dictionaryForRect(const QRectF &rect)
{
    return {{QStringLiteral("X"), rect.x()},
            {QStringLiteral("Y"), rect.y()},
            {QStringLiteral("Width"), rect.width()},
            {QStringLiteral("Height"), rect.height()}};
}

qint32 KesWindowInfo::pid() const
{
    return m_pid.toInt();
}

QRectF KesWindowInfo::bounds() const
{
    if (m_bounds.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = m_bounds.toMap();
    double x, y, w, h;
    if (!readNumber(map, QStringLiteral("X"), &x) || !readNumber(map, QStringLiteral("Y"), &y) ||
        !readNumber(map, QStringLiteral("Width"), &w) || !readNumber(map, QStringLiteral("Height"), &h))
        return {};
    return QRectF(x, y, w, h);
}

qint32 KesWindowInfo::layer() const
{
    return m_layer.toInt();
}

bool KesWindowInfo::isEqualToWindowInfo(const KesWindowInfo &other) const
{
    return m_windowNumber == other.m_windowNumber && m_pid == other.m_pid && m_bounds == other.m_bounds &&
           m_layer == other.m_layer;
}

size_t KesWindowInfo::hash() const
{
    return qHash(m_windowNumber.toULongLong()) ^ qHash(m_pid.toLongLong()) ^ qHash(bounds().x()) ^
           qHash(bounds().y()) ^ qHash(m_layer.toLongLong());
}

QString KesWindowInfo::description() const
{
    return platform::format(QStringLiteral("[num %@][pid %i(%@)][bounds %@][layer: %i]"),
                            m_windowNumber.toString(), pid(), XVBundleIdentifierForPid(pid()),
                            KesLogger::describeValue(bounds()), layer());
}
