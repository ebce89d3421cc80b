#pragma once

// Makes ULIDs: 26 ASCII characters, ten for a millisecond time and sixteen for an 80-bit random number,
// each 5 bits written through a lower-case Crockford Base32 alphabet whose ASCII order keeps string order
// equal to numeric order. A generator never hands out the same or a smaller identifier twice: within a
// millisecond, or when the clock goes back, it adds one to the last random number instead of drawing a
// new one.

#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class XVULIDGenerator {
public:
    /// Seconds since 1970-01-01 00:00 UTC.
    using Clock = std::function<double()>;
    /// Fills the buffer with secure random bytes; false when the source failed.
    using RandomSource = std::function<bool(unsigned char *buffer, std::size_t length)>;

    static constexpr int kTextLength = 26;
    static constexpr int kTimeCharacters = 10;
    static constexpr std::size_t kRandomBytes = 10;

    /// A generator with the given sources; an empty function stands for the real one.
    explicit XVULIDGenerator(Clock clock = {}, RandomSource random = {});
    XVULIDGenerator(const XVULIDGenerator &) = delete;
    XVULIDGenerator &operator=(const XVULIDGenerator &) = delete;

    /// The process-wide generator on the system clock and the kernel's random generator (getrandom); never
    /// destroyed.
    static XVULIDGenerator &shared();

    /// A new identifier, or a null string when the random source failed. Any thread.
    QString create();

    /// The date in the time part of a ULID (upper-case letters accepted), or empty when the text is not
    /// 26 units long or one of its first ten characters is not in the alphabet.
    static std::optional<QDateTime> dateOf(const QString &ulid);

    static double systemClock();
    static bool systemRandom(unsigned char *buffer, std::size_t length);

private:
    Clock m_clock;
    RandomSource m_random;
    std::mutex m_mutex;
    std::uint64_t m_lastMilliseconds = 0;
    std::array<unsigned char, kRandomBytes> m_randomPart{};
};
