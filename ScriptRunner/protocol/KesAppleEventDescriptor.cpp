#include "ScriptRunner/protocol/KesAppleEventDescriptor.h"

KesAppleEventDescriptor KesAppleEventDescriptor::textDescriptor(const QString &text)
{
    return {kTypeText, text};
}

KesAppleEventDescriptor KesAppleEventDescriptor::listDescriptor(const QList<KesAppleEventDescriptor> &items)
{
    return {kTypeList, items};
}

KesAppleEventDescriptor KesAppleEventDescriptor::booleanDescriptor(bool value)
{
    return {kTypeBoolean, value};
}

KesAppleEventDescriptor KesAppleEventDescriptor::integerDescriptor(qint64 value)
{
    return {kTypeInteger, value};
}

std::optional<KesAppleEventDescriptor> KesAppleEventDescriptor::rawDescriptor(std::uint32_t typeCode,
                                                                              const QByteArray &data)
{
    if (typeCode == kTypeText || typeCode == kTypeList || typeCode == kTypeBoolean ||
        typeCode == kTypeInteger || typeCode == kTypeNull)
        return std::nullopt;
    return KesAppleEventDescriptor(typeCode, data);
}

QString KesAppleEventDescriptor::typeCodeString() const
{
    QString code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = char((m_typeCode >> shift) & 0xffu);
        code += (byte >= 0x20 && byte < 0x7f) ? QChar::fromLatin1(byte) : QChar(u'?');
    }
    return QLatin1Char('\'') + code + QLatin1Char('\'');
}

std::optional<QString> KesAppleEventDescriptor::stringValue() const
{
    if (const auto *text = std::get_if<QString>(&m_content))
        return *text;
    return std::nullopt;
}

bool KesAppleEventDescriptor::booleanValue() const
{
    const auto *value = std::get_if<bool>(&m_content);
    return value && *value;
}

qint64 KesAppleEventDescriptor::integerValue() const
{
    const auto *value = std::get_if<qint64>(&m_content);
    return value ? *value : 0;
}

QByteArray KesAppleEventDescriptor::data() const
{
    const auto *value = std::get_if<QByteArray>(&m_content);
    return value ? *value : QByteArray();
}

int KesAppleEventDescriptor::numberOfItems() const
{
    return int(items().size());
}

KesAppleEventDescriptor KesAppleEventDescriptor::itemAtIndex(int index) const
{
    const auto &list = items();
    return (index >= 1 && index <= list.size()) ? list.at(index - 1) : KesAppleEventDescriptor();
}

const QList<KesAppleEventDescriptor> &KesAppleEventDescriptor::items() const
{
    static const QList<KesAppleEventDescriptor> none;
    const auto *list = std::get_if<QList<KesAppleEventDescriptor>>(&m_content);
    return list ? *list : none;
}
