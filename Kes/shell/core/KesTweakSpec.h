#pragma once

// One advanced setting ("tweak"): a defaults key with its type, default, allowed choices or range, unit
// and a one-sentence summary for the user. Immutable after creation.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>

enum class KesTweakType : std::uint8_t {
    Bool = 0,
    Number = 1,
    String = 2,
    Choice = 3,
};
constexpr KesTweakType KesTweakTypeBool = KesTweakType::Bool;
constexpr KesTweakType KesTweakTypeNumber = KesTweakType::Number;
constexpr KesTweakType KesTweakTypeString = KesTweakType::String;
constexpr KesTweakType KesTweakTypeChoice = KesTweakType::Choice;

class KesTweakSpec {
public:
    /// The fields after the key, type, default and choices, in the table's order. Texts are UTF-8.
    struct Fields {
        /// 0 not listed; 1 and 2 listed in two groups (2: switches that turn off or change one mechanism).
        std::uint8_t listing = 0;
        /// 1 for settings read once per process, so that a change takes effect at the next launch.
        std::uint8_t timing = 0;
        const char *summary = nullptr;
        double min = 0;
        double max = 0;
        const char *unit = nullptr;
    };

    /// choices: the choices as one text with "|" between them, or null for none.
    KesTweakSpec(QString key, KesTweakType type, QVariant defaultValue, const char *choices,
                 const Fields &fields);

    const QString &key() const { return m_key; }
    KesTweakType type() const { return m_type; }
    /// A boolean, a double, a string, or invalid (no default).
    const QVariant &defaultValue() const { return m_defaultValue; }
    const std::optional<QStringList> &choices() const { return m_choices; }
    std::uint8_t listing() const { return m_listing; }
    std::uint8_t timing() const { return m_timing; }
    /// The empty string when none was given.
    const QString &summary() const { return m_summary; }
    double min() const { return m_min; }
    double max() const { return m_max; }
    /// min < max.
    bool isBounded() const { return m_bounded; }
    /// Null when none was given.
    const QString &unit() const { return m_unit; }
    bool isListed() const { return m_listing != 0; }

private:
    QString m_key;
    KesTweakType m_type;
    QVariant m_defaultValue;
    std::optional<QStringList> m_choices;
    std::uint8_t m_listing;
    std::uint8_t m_timing;
    QString m_summary;
    double m_min;
    double m_max;
    bool m_bounded;
    QString m_unit;
};
