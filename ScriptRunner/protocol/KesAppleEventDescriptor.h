#pragma once

// A typed value as scripts exchange it: a four-character type code and its content. The runner knows
// text ('utf8'), lists ('list'), booleans ('bool'), integers ('long') and the empty value ('null'); any
// other type keeps its raw bytes. Immutable value type, Qt Core only.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

/// A four-character type or event code as its 32-bit number: "utf8" is 0x75746638.
constexpr std::uint32_t KesFourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

class KesAppleEventDescriptor {
public:
    static constexpr std::uint32_t kTypeText = KesFourCharCode("utf8");
    static constexpr std::uint32_t kTypeList = KesFourCharCode("list");
    static constexpr std::uint32_t kTypeBoolean = KesFourCharCode("bool");
    static constexpr std::uint32_t kTypeInteger = KesFourCharCode("long");
    static constexpr std::uint32_t kTypeNull = KesFourCharCode("null");

    using Content =
        std::variant<std::monostate, bool, qint64, QString, QByteArray, QList<KesAppleEventDescriptor>>;

    KesAppleEventDescriptor() = default; // the empty value ('null')

    static KesAppleEventDescriptor textDescriptor(const QString &text);
    static KesAppleEventDescriptor listDescriptor(const QList<KesAppleEventDescriptor> &items);
    static KesAppleEventDescriptor booleanDescriptor(bool value);
    static KesAppleEventDescriptor integerDescriptor(qint64 value);
    /// Any other type with its raw bytes; a known type code gives nullopt (use its own factory).
    static std::optional<KesAppleEventDescriptor> rawDescriptor(std::uint32_t typeCode,
                                                                const QByteArray &data);

    std::uint32_t typeCode() const { return m_typeCode; }
    /// The type code as a quoted four-character text: "'utf8'".
    QString typeCodeString() const;
    const Content &content() const { return m_content; }

    /// The text of a text descriptor; nullopt for every other type.
    std::optional<QString> stringValue() const;
    bool booleanValue() const;
    qint64 integerValue() const;
    QByteArray data() const;
    /// Items of a list descriptor (0 for other types); itemAtIndex counts from 1, as scripts do.
    int numberOfItems() const;
    KesAppleEventDescriptor itemAtIndex(int index) const;
    const QList<KesAppleEventDescriptor> &items() const;

    bool operator==(const KesAppleEventDescriptor &other) const = default;

private:
    KesAppleEventDescriptor(std::uint32_t typeCode, Content content)
        : m_typeCode(typeCode), m_content(std::move(content))
    {}

    std::uint32_t m_typeCode = kTypeNull;
    Content m_content;
};
