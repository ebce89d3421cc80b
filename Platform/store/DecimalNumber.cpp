#include "Platform/store/DecimalNumber.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Exponents beyond this are refused: nothing the program stores comes near, and it keeps toString()
// from producing megabytes of zeros for hostile text.
constexpr int kMaxExponentMagnitude = 4096;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Schoolbook arithmetic on digit strings of equal length ('0'..'9', most significant first).
QByteArray addDigits(const QByteArray &a, const QByteArray &b)
{
    QByteArray sum(a.size() + 1, '0');
    int carry = 0;
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        const int d = (a[i] - '0') + (b[i] - '0') + carry;
        sum[i + 1] = static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    sum[0] = static_cast<char>('0' + carry);
    return sum;
}

// a - b for a >= b.
QByteArray subtractDigits(const QByteArray &a, const QByteArray &b)
{
    QByteArray difference(a.size(), '0');
    int borrow = 0;
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        int d = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = d < 0 ? 1 : 0;
        if (d < 0)
            d += 10;
        difference[i] = static_cast<char>('0' + d);
    }
    return difference;
}

} // namespace

DecimalNumber DecimalNumber::fromInteger(qint64 value)
{
    DecimalNumber number;
    number.m_state = State::Finite;
    number.m_negative = value < 0;
    // Through the unsigned magnitude, so that the smallest qint64 does not overflow.
    quint64 magnitude = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    QByteArray digits = QByteArray::number(magnitude);
    int exponent = 0;
    while (digits.size() > 1 && digits.endsWith('0')) {
        digits.chop(1);
        ++exponent;
    }
    if (digits == "0") {
        digits.clear();
        exponent = 0;
        number.m_negative = false;
    }
    number.m_digits = digits;
    number.m_exponent = exponent;
    return number;
}

DecimalNumber DecimalNumber::notANumber()
{
    DecimalNumber number;
    number.m_state = State::NaN;
    return number;
}

DecimalNumber DecimalNumber::fromMantissa(qint64 mantissa, int exponent)
{
    const DecimalNumber integer = fromInteger(mantissa);
    if (integer.isZero())
        return integer;
    return finite(integer.m_negative, integer.m_digits, static_cast<qint64>(integer.m_exponent) + exponent);
}

DecimalNumber DecimalNumber::finite(bool negative, QByteArray digits, qint64 exponent)
{
    qsizetype leading = 0;
    while (leading < digits.size() && digits[leading] == '0')
        ++leading;
    digits.remove(0, leading);
    while (!digits.isEmpty() && digits.endsWith('0')) {
        digits.chop(1);
        ++exponent;
    }
    DecimalNumber number;
    number.m_state = State::Finite;
    if (digits.isEmpty())
        return number;
    if (exponent < -kMaxExponentMagnitude || exponent + digits.size() > kMaxExponentMagnitude)
        return notANumber();
    number.m_negative = negative;
    number.m_digits = std::move(digits);
    number.m_exponent = static_cast<int>(exponent);
    return number;
}

DecimalNumber DecimalNumber::adding(const DecimalNumber &other) const
{
    if (!isFinite() || !other.isFinite())
        return notANumber();
    if (isZero())
        return other;
    if (other.isZero())
        return *this;
    // Align both on the smaller exponent and pad to one length.
    const int exponent = std::min(m_exponent, other.m_exponent);
    QByteArray a = m_digits + QByteArray(m_exponent - exponent, '0');
    QByteArray b = other.m_digits + QByteArray(other.m_exponent - exponent, '0');
    const qsizetype width = std::max(a.size(), b.size());
    a.prepend(QByteArray(width - a.size(), '0'));
    b.prepend(QByteArray(width - b.size(), '0'));
    if (m_negative == other.m_negative)
        return finite(m_negative, addDigits(a, b), exponent);
    // Fixed-width digit strings compare like their magnitudes.
    const int magnitude = std::memcmp(a.constData(), b.constData(), static_cast<size_t>(width));
    if (magnitude == 0)
        return fromInteger(0);
    if (magnitude > 0)
        return finite(m_negative, subtractDigits(a, b), exponent);
    return finite(other.m_negative, subtractDigits(b, a), exponent);
}

DecimalNumber DecimalNumber::subtracting(const DecimalNumber &other) const
{
    if (!other.isFinite())
        return notANumber();
    DecimalNumber negated = other;
    if (!negated.isZero())
        negated.m_negative = !negated.m_negative;
    return adding(negated);
}

DecimalNumber DecimalNumber::halved() const
{
    if (!isFinite())
        return notANumber();
    if (isZero())
        return *this;
    // x / 2 = x × 5 / 10: always exact in base ten.
    QByteArray product(m_digits.size() + 1, '0');
    int carry = 0;
    for (qsizetype i = m_digits.size() - 1; i >= 0; --i) {
        const int d = (m_digits[i] - '0') * 5 + carry;
        product[i + 1] = static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    product[0] = static_cast<char>('0' + carry);
    return finite(m_negative, product, static_cast<qint64>(m_exponent) - 1);
}

std::optional<DecimalNumber> DecimalNumber::fromString(QStringView text)
{
    text = text.trimmed();
    if (text.compare(u"NaN", Qt::CaseInsensitive) == 0)
        return notANumber();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    QByteArray digits;
    digits.reserve(text.size());
    int fractionDigits = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            sawDigit = true;
            if (!(digits.isEmpty() && c == u'0'))
                digits.append(static_cast<char>(c.unicode()));
            if (sawPoint)
                ++fractionDigits;
        } else if (c == u'.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    if (!sawDigit)
        return std::nullopt;
    qint64 exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        if (i >= text.size() || !isDigit(text[i]))
            return std::nullopt;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            exponent = exponent * 10 + (text[i].unicode() - u'0');
            if (exponent > kMaxExponentMagnitude * 2)
                return std::nullopt;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;

    // Leading zeros were skipped above, but zeros inside the fraction still count toward its length.
    exponent -= fractionDigits;
    while (!digits.isEmpty() && digits.endsWith('0')) {
        digits.chop(1);
        ++exponent;
    }
    DecimalNumber number;
    number.m_state = State::Finite;
    if (digits.isEmpty()) {
        number.m_digits.clear();
        number.m_exponent = 0;
        number.m_negative = false;
        return number;
    }
    const qint64 top = exponent + digits.size();
    if (exponent < -kMaxExponentMagnitude || top > kMaxExponentMagnitude)
        return std::nullopt;
    number.m_negative = negative;
    number.m_digits = digits;
    number.m_exponent = static_cast<int>(exponent);
    return number;
}

QString DecimalNumber::toString() const
{
    if (m_state == State::Null)
        return QString();
    if (m_state == State::NaN)
        return QStringLiteral("NaN");
    if (m_digits.isEmpty())
        return QStringLiteral("0");
    QByteArray text;
    if (m_negative)
        text.append('-');
    if (m_exponent >= 0) {
        text.append(m_digits);
        text.append(QByteArray(m_exponent, '0'));
    } else {
        const int integerDigits = static_cast<int>(m_digits.size()) + m_exponent;
        if (integerDigits > 0) {
            text.append(m_digits.left(integerDigits));
            text.append('.');
            text.append(m_digits.mid(integerDigits));
        } else {
            text.append("0.");
            text.append(QByteArray(-integerDigits, '0'));
            text.append(m_digits);
        }
    }
    return QString::fromLatin1(text);
}

int DecimalNumber::compare(const DecimalNumber &a, const DecimalNumber &b)
{
    if (a.m_state != b.m_state)
        return static_cast<int>(a.m_state) < static_cast<int>(b.m_state) ? -1 : 1;
    if (a.m_state != State::Finite)
        return 0;
    const int signA = a.m_digits.isEmpty() ? 0 : (a.m_negative ? -1 : 1);
    const int signB = b.m_digits.isEmpty() ? 0 : (b.m_negative ? -1 : 1);
    if (signA != signB)
        return signA < signB ? -1 : 1;
    if (signA == 0)
        return 0;
    // Same sign: compare magnitudes, then flip for negatives.
    int magnitude = 0;
    const qint64 topA = a.m_exponent + a.m_digits.size();
    const qint64 topB = b.m_exponent + b.m_digits.size();
    if (topA != topB) {
        magnitude = topA < topB ? -1 : 1;
    } else {
        const qsizetype n = std::max(a.m_digits.size(), b.m_digits.size());
        for (qsizetype i = 0; i < n && magnitude == 0; ++i) {
            const char da = i < a.m_digits.size() ? a.m_digits[i] : '0';
            const char db = i < b.m_digits.size() ? b.m_digits[i] : '0';
            if (da != db)
                magnitude = da < db ? -1 : 1;
        }
    }
    return signA < 0 ? -magnitude : magnitude;
}

int DecimalNumber::compareText(QStringView a, QStringView b)
{
    return compare(fromString(a).value_or(notANumber()), fromString(b).value_or(notANumber()));
}

} // namespace platform
