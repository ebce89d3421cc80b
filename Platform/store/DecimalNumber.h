#pragma once

// An exact base-10 number as the store keeps it in decimal attributes (layout sort keys): no binary
// floating point ever touches it, so halving 1000 twenty times still orders exactly. The store writes
// it as its canonical text and orders it numerically. A value is null (no number), not-a-number, or
// finite; not-a-number orders before every finite number, and the store orders nil before both.

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace platform {

class DecimalNumber {
public:
    /// The null value: no number at all.
    DecimalNumber() = default;
    static DecimalNumber fromInteger(qint64 value);
    static DecimalNumber notANumber();
    /// mantissa × 10^exponent, exactly (1 and -6 make 0.000001); not-a-number beyond the readable range.
    static DecimalNumber fromMantissa(qint64 mantissa, int exponent);
    /// Reads "12", "-0.5", "+3.25e-4", "1E6" or "NaN" (surrounding white space allowed); nothing for
    /// any other text.
    static std::optional<DecimalNumber> fromString(QStringView text);

    bool isNull() const { return m_state == State::Null; }
    bool isNaN() const { return m_state == State::NaN; }
    bool isFinite() const { return m_state == State::Finite; }
    bool isZero() const { return isFinite() && m_digits.isEmpty(); }
    bool isNegative() const { return isFinite() && m_negative; }

    /// Plain notation without exponent and without superfluous zeros ("1500", "0.000001", "-2.5"),
    /// "NaN" for not-a-number, a null string for the null value.
    QString toString() const;

    /// Exact sums, differences and halves. A null or not-a-number operand, or a result beyond the range
    /// fromString() reads back, gives not-a-number.
    DecimalNumber adding(const DecimalNumber &other) const;
    DecimalNumber subtracting(const DecimalNumber &other) const;
    DecimalNumber halved() const;

    friend DecimalNumber operator+(const DecimalNumber &a, const DecimalNumber &b) { return a.adding(b); }
    friend DecimalNumber operator-(const DecimalNumber &a, const DecimalNumber &b)
    {
        return a.subtracting(b);
    }

    /// Total order: null < not-a-number < finite numbers by value. Answers <0, 0 or >0.
    static int compare(const DecimalNumber &a, const DecimalNumber &b);
    /// compare() of two canonical or plain texts; unreadable text counts as not-a-number.
    static int compareText(QStringView a, QStringView b);

    friend bool operator==(const DecimalNumber &a, const DecimalNumber &b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const DecimalNumber &a, const DecimalNumber &b)
    {
        const int c = compare(a, b);
        return c < 0 ? std::strong_ordering::less
                     : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }

private:
    static DecimalNumber finite(bool negative, QByteArray digits, qint64 exponent);

    enum class State { Null, NaN, Finite };
    State m_state = State::Null;
    bool m_negative = false;
    QByteArray m_digits; ///< significant digits '1'..'9' first and last nonzero; empty for zero
    int m_exponent = 0;  ///< value = digits × 10^exponent
};

} // namespace platform

Q_DECLARE_METATYPE(platform::DecimalNumber)
