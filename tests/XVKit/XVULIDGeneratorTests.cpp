#include "XVKit/XVULIDGenerator.h"
#include "XVKit/XVStringUtils.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Bytes = std::array<unsigned char, XVULIDGenerator::kRandomBytes>;

constexpr qint64 kExampleMilliseconds = 1469918176385; // "01aryz6s41"
constexpr char kAlphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";

// The 80-bit random part read back from the last sixteen characters, most significant byte first.
Bytes randomPartOf(const QString &ulid)
{
    Bytes bytes{};
    int bit = 0;
    for (QChar c : ulid.mid(XVULIDGenerator::kTimeCharacters)) {
        const int value = int(std::string_view(kAlphabet).find(char(c.unicode())));
        for (int b = 4; b >= 0; --b, ++bit) {
            if (value & (1 << b))
                bytes[size_t(bit / 8)] |= static_cast<unsigned char>(0x80 >> (bit % 8));
        }
    }
    return bytes;
}

// A clock the test sets by hand and a random source that hands out queued byte strings.
class ULIDGeneratorTest : public ::testing::Test {
protected:
    XVULIDGenerator makeGenerator()
    {
        return XVULIDGenerator([this] { return m_seconds; },
                               [this](unsigned char *buffer, std::size_t length) {
                                   ++m_draws;
                                   if (m_fail || m_queue.empty())
                                       return false;
                                   EXPECT_EQ(length, XVULIDGenerator::kRandomBytes);
                                   std::copy(m_queue.front().begin(), m_queue.front().end(), buffer);
                                   m_queue.pop_front();
                                   return true;
                               });
    }

    void setMilliseconds(qint64 ms) { m_seconds = double(ms) / 1000.0; }

    double m_seconds = 0;
    bool m_fail = false;
    int m_draws = 0;
    std::deque<Bytes> m_queue;
};

TEST_F(ULIDGeneratorTest, EncodesTimeAndRandomPartThroughTheAlphabet)
{
    setMilliseconds(kExampleMilliseconds);
    m_queue = {Bytes{0x00, 0x44, 0x32, 0x14, 0xC7, 0x42, 0x54, 0xB6, 0x35, 0xCF}};
    XVULIDGenerator generator = makeGenerator();
    EXPECT_EQ(generator.create(), QStringLiteral("01aryz6s410123456789abcdef"));
}

TEST_F(ULIDGeneratorTest, SameMillisecondAddsOneToTheRandomPartWithCarry)
{
    setMilliseconds(kExampleMilliseconds);
    m_queue = {Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0xFF, 0xFF}};
    XVULIDGenerator generator = makeGenerator();
    const QString first = generator.create();
    const QString second = generator.create();

    EXPECT_EQ(m_draws, 1);
    EXPECT_EQ(first.left(10), second.left(10));
    EXPECT_EQ(randomPartOf(first), (Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0xFF, 0xFF}));
    EXPECT_EQ(randomPartOf(second), (Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x81, 0x00, 0x00}));
    EXPECT_LT(first, second);
}

TEST_F(ULIDGeneratorTest, ClockGoingBackKeepsTheStoredTime)
{
    setMilliseconds(kExampleMilliseconds);
    m_queue = {Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    XVULIDGenerator generator = makeGenerator();
    const QString first = generator.create();
    setMilliseconds(kExampleMilliseconds - 1000);
    const QString second = generator.create();

    EXPECT_EQ(m_draws, 1);
    EXPECT_EQ(second.left(10), first.left(10));
    EXPECT_EQ(randomPartOf(second), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));
    EXPECT_LT(first, second);
}

TEST_F(ULIDGeneratorTest, AllOnesRandomPartMovesToTheNextMillisecondWithFreshBits)
{
    setMilliseconds(kExampleMilliseconds);
    Bytes allOnes;
    allOnes.fill(0xFF);
    Bytes fresh;
    fresh.fill(0x11);
    m_queue = {allOnes, fresh};
    XVULIDGenerator generator = makeGenerator();
    EXPECT_EQ(generator.create(), QStringLiteral("01aryz6s41zzzzzzzzzzzzzzzz"));
    EXPECT_EQ(generator.create(), QStringLiteral("01aryz6s42248h248h248h248h"));
    EXPECT_EQ(m_draws, 2);

    // The borrowed millisecond is now the stored one: the clock's own reading of it only increments.
    setMilliseconds(kExampleMilliseconds + 1);
    EXPECT_EQ(generator.create(), QStringLiteral("01aryz6s42248h248h248h248j"));
}

TEST_F(ULIDGeneratorTest, FailingRandomSourceGivesNull)
{
    setMilliseconds(kExampleMilliseconds);
    m_fail = true;
    XVULIDGenerator generator = makeGenerator();
    EXPECT_TRUE(generator.create().isNull());

    // A later millisecond draws afresh and succeeds once the source works again.
    m_fail = false;
    m_queue = {Bytes{}};
    setMilliseconds(kExampleMilliseconds + 5);
    const QString next = generator.create();
    ASSERT_FALSE(next.isNull());
    EXPECT_EQ(XVULIDGenerator::dateOf(next)->toMSecsSinceEpoch(), kExampleMilliseconds + 5);
}

TEST_F(ULIDGeneratorTest, FailingRandomSourceOnCarryGivesNull)
{
    setMilliseconds(kExampleMilliseconds);
    Bytes allOnes;
    allOnes.fill(0xFF);
    m_queue = {allOnes};
    XVULIDGenerator generator = makeGenerator();
    ASSERT_FALSE(generator.create().isNull());
    EXPECT_TRUE(generator.create().isNull());
}

TEST(XVULIDDate, ReadsTheTimePart)
{
    struct Case {
        const char *text;
        std::optional<qint64> milliseconds;
    };
    const Case cases[] = {
        {"01aryz6s410000000000000000", kExampleMilliseconds},
        {"01ARYZ6S410000000000000000", kExampleMilliseconds},
        {"01aRyZ6s41zzzzzzzzzzzzzzzz", kExampleMilliseconds},
        // The random part is not examined.
        {"01aryz6s41!!!!!!!!!!!!!!!!", kExampleMilliseconds},
        {"0000000000zzzzzzzzzzzzzzzz", 0},
        {"zzzzzzzzzz0000000000000000", (qint64(1) << 50) - 1},
        {"01aryz6s41000000000000000", std::nullopt},   // 25 characters
        {"01aryz6s4100000000000000000", std::nullopt}, // 27 characters
        {"01aryz6si10000000000000000", std::nullopt},
        {"01aryz6sI10000000000000000", std::nullopt},
        {"01aryz6sl10000000000000000", std::nullopt},
        {"01aryz6sL10000000000000000", std::nullopt},
        {"01aryz6so10000000000000000", std::nullopt},
        {"01aryz6sO10000000000000000", std::nullopt},
        {"01aryz6su10000000000000000", std::nullopt}, // not in Crockford's symbols
        {"01aryz6s-10000000000000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = XVULIDDate(QString::fromLatin1(c.text));
        ASSERT_EQ(date.has_value(), c.milliseconds.has_value());
        if (date) {
            EXPECT_EQ(date->toMSecsSinceEpoch(), *c.milliseconds);
            EXPECT_EQ(date->timeSpec(), Qt::UTC);
        }
    }
    EXPECT_FALSE(XVULIDDate(QStringLiteral("01aryz6s4\u00e90000000000000000")).has_value());
    EXPECT_FALSE(XVULIDDate(QString()).has_value());
}

TEST(XVCreateULID, MakesIncreasingDistinctIdentifiersAcrossThreads)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::vector<QStringList> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i)
                made[size_t(t)].append(XVCreateULID());
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    static const QRegularExpression shape(QStringLiteral("^[0-9a-hjkmnp-tv-z]{26}$"));
    QSet<QString> all;
    for (const QStringList &list : made) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            ASSERT_TRUE(shape.match(list[i]).hasMatch()) << list[i].toStdString();
            if (i > 0) {
                ASSERT_LT(list[i - 1], list[i]);
            }
            all.insert(list[i]);
        }
    }
    EXPECT_EQ(all.size(), kThreads * kPerThread);
}

TEST(XVCreateULID, TimePartIsTheSystemClock)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString ulid = XVCreateULID();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const auto date = XVULIDDate(ulid);
    ASSERT_TRUE(date.has_value());
    // The generator may run ahead of the clock by the milliseconds it borrowed, never behind it.
    EXPECT_GE(date->toMSecsSinceEpoch(), before);
    EXPECT_LE(date->toMSecsSinceEpoch(), after + 1000);
}

} // namespace
