#include "Platform/store/DecimalNumber.h"

#include <QByteArray>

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
