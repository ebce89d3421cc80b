#include "Platform/pasteboard/PasteboardItem.h"

namespace platform {

QStringList PasteboardItem::types() const
{
    QStringList types;
    types.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        types.append(entry.first);
    return types;
}

bool PasteboardItem::hasType(const QString &type) const
{
    return data(type).has_value();
}

std::optional<QByteArray> PasteboardItem::data(const QString &type) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == type)
            return entry.second;
    }
    return std::nullopt;
}

void PasteboardItem::setData(const QString &type, const QByteArray &data)
{
    for (auto &entry : m_entries) {
        if (entry.first == type) {
            entry.second = data;
            return;
        }
    }
    m_entries.append({type, data});
}

void PasteboardItem::setString(const QString &type, const QString &string)
{
    setData(type, string.toUtf8());
}

} // namespace platform
