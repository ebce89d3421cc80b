#pragma once

// The value tree that travels between the application and the script runner: null, booleans, 64-bit
// integers, texts, lists, maps with text keys (in order, no duplicates) and script descriptors. The
// wire form and its strict decoder are KesRunnerWire.

#include "ScriptRunner/protocol/KesAppleEventDescriptor.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <variant>

class KesRunnerValue {
public:
    enum class Kind { Null, Bool, Integer, String, List, Map, Descriptor };
    using List = QList<KesRunnerValue>;
    using Map = QList<std::pair<QString, KesRunnerValue>>;

    KesRunnerValue() = default;
    KesRunnerValue(bool value) : m_value(value) {}
    KesRunnerValue(qint64 value) : m_value(value) {}
    KesRunnerValue(const QString &value) : m_value(value) {}
    KesRunnerValue(const List &value) : m_value(value) {}
    KesRunnerValue(const Map &value) : m_value(value) {}
    KesRunnerValue(const KesAppleEventDescriptor &value) : m_value(value) {}

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    bool toBool() const { return std::get<bool>(m_value); }
    qint64 toInteger() const { return std::get<qint64>(m_value); }
    const QString &toString() const { return std::get<QString>(m_value); }
    const List &toList() const { return std::get<List>(m_value); }
    const Map &toMap() const { return std::get<Map>(m_value); }
    const KesAppleEventDescriptor &toDescriptor() const { return std::get<KesAppleEventDescriptor>(m_value); }

    bool operator==(const KesRunnerValue &other) const = default;

private:
    std::variant<std::monostate, bool, qint64, QString, List, Map, KesAppleEventDescriptor> m_value;
};
