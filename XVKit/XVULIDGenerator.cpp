#include "XVKit/XVULIDGenerator.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr char kAlphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
constexpr int kBitsPerCharacter = 5;
constexpr std::uint64_t kTimeMask = (std::uint64_t(1) << 50) - 1;

// The clock is a double so that a test can hand in any instant; a value that does not fit the counter
// (negative, NaN, far future) reads as 0 or the largest count rather than being undefined behaviour.
std::uint64_t millisecondsFromSeconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    if (!(milliseconds > 0.0))
        return 0;
    if (milliseconds >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(milliseconds);
}

// Returns true when every byte wrapped, that is when the number was all ones.
bool incrementBigEndian(std::array<unsigned char, XVULIDGenerator::kRandomBytes> &bytes)
{
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        if (++*it != 0)
            return false;
    }
    return true;
}

int alphabetIndex(char16_t unit)
{
    if (unit >= u'A' && unit <= u'Z')
        unit = unit - u'A' + u'a';
    if (unit == 0 || unit > 0x7F)
        return -1;
    for (int i = 0; i < 32; ++i) {
        if (kAlphabet[i] == char(unit))
            return i;
    }
    return -1;
}

} // namespace

XVULIDGenerator::XVULIDGenerator(Clock clock, RandomSource random)
    : m_clock(clock ? std::move(clock) : Clock(&XVULIDGenerator::systemClock)),
      m_random(random ? std::move(random) : RandomSource(&XVULIDGenerator::systemRandom))
{}

XVULIDGenerator &XVULIDGenerator::shared()
{
    // Leaked on purpose: worker threads may still make identifiers while static destructors run.
    static XVULIDGenerator *generator = new XVULIDGenerator();
    return *generator;
}

double XVULIDGenerator::systemClock()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count();
}

bool XVULIDGenerator::systemRandom(unsigned char *buffer, std::size_t length)
{
    if (length > std::size_t(std::numeric_limits<int>::max()))
        return false;
    // The kernel's generator, not OpenSSL's: its first use would set up OpenSSL's provider machinery,
    // which stays resident for the life of the process, for a few bytes per identifier.
    std::size_t filled = 0;
    while (filled < length) {
        const ssize_t got = getrandom(buffer + filled, length - filled, 0);
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            filled += std::size_t(got);
    }
    return true;
}

QString XVULIDGenerator::create()
{
    std::uint64_t time = 0;
    std::array<unsigned char, kRandomBytes> random{};
    {
        const std::lock_guard lock(m_mutex);
        const std::uint64_t now = millisecondsFromSeconds(m_clock());
        if (m_lastMilliseconds < now) {
            m_lastMilliseconds = now;
            if (!m_random(m_randomPart.data(), m_randomPart.size()))
                return QString();
        } else if (incrementBigEndian(m_randomPart)) {
            // The random part ran out within this millisecond: borrow the next one.
            ++m_lastMilliseconds;
            if (!m_random(m_randomPart.data(), m_randomPart.size()))
                return QString();
        }
        time = m_lastMilliseconds;
        random = m_randomPart;
    }

    QString text(kTextLength, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = kTimeCharacters - 1; i >= 0; --i) {
        out[i] = QLatin1Char(kAlphabet[time & 0x1F]);
        time >>= kBitsPerCharacter;
    }
    // 80 bits make exactly sixteen groups; read them most significant first through a bit buffer.
    std::uint32_t buffer = 0;
    int bufferedBits = 0;
    int position = kTimeCharacters;
    for (unsigned char byte : random) {
        buffer = (buffer << 8) | byte;
        bufferedBits += 8;
        while (bufferedBits >= kBitsPerCharacter) {
            bufferedBits -= kBitsPerCharacter;
            out[position++] = QLatin1Char(kAlphabet[(buffer >> bufferedBits) & 0x1F]);
        }
    }
    return text;
}

std::optional<QDateTime> XVULIDGenerator::dateOf(const QString &ulid)
{
    if (ulid.size() != kTextLength)
        return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < kTimeCharacters; ++i) {
        const int index = alphabetIndex(ulid.at(i).unicode());
        if (index < 0)
            return std::nullopt;
        value = (value << kBitsPerCharacter) + std::uint64_t(index);
    }
    // Ten characters hold exactly 50 bits, so the mask only documents the range.
    return QDateTime::fromMSecsSinceEpoch(qint64(value & kTimeMask), Qt::UTC);
}
