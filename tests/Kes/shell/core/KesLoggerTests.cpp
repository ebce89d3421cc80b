/*
 * Checks the text KesLogger builds from typed values: they are collected under keys, and flush
 * writes them as one entry, sorted by key, under a stage name with an optional fail reason last,
 * then starts afresh. Defaults held in memory decide whether private values appear in full or only
 * by their length. The last fixture test also follows an entry line by line into the in-memory
 * sink.
 */
#include "Kes/shell/core/KesLogger.h"

#include "XVKit/XVDefaults.h"
#include "XVKit/XVLogger.h"

#include "Platform/defaults/fake/MemoryDefaultsPersistence.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    // Expected texts contain arrows, multiplication signs and ellipses, which take several bytes
    // in UTF-8 and would be garbled if read as Latin-1.
    return QString::fromUtf8(text);
}

class Rule : public KesLogDescribable {
public:
    QString logDescription() const override { return s("RULE:[Policy: deny-site]"); }
};

class KesLoggerTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so the private-strings flag set in one test
    // does not reach another.
    std::shared_ptr<platform::UserDefaults> m_defaults =
        std::make_shared<platform::UserDefaults>(std::make_shared<platform::MemoryDefaultsPersistence>());

    void SetUp() override { XVDefaults::setDefaultsForTesting(m_defaults); }
    // Runs before m_defaults is destroyed, while the replaced defaults are still valid.
    void TearDown() override { XVDefaults::setDefaultsForTesting(nullptr); }

    // One event's worth of values, recorded out of key order.
    static void recordEvent(KesLogger &logger)
    {
        // This key is logged three times in the event; only the last value, the one with two
        // lines, appears in the entry.
        logger.logString(s("drag"), s("trigger"));
        logger.logPrivateString(s("Hello, world"), s("text"));
        logger.logBool(false, s("editable"));
        // A false value writes nothing here, not even the key, whereas logBool above writes "no".
        logger.logIfYes(false, s("secure"));
        logger.logIfYes(true, s("webArea"));
        logger.logSignedInteger(-3, s("delta"));
        logger.logUnsignedInteger(7, s("count"));
        logger.logDouble(0.25, s("ratio"));
        // Whole milliseconds, rounded down: 12999999 ns becomes 12, not 13.
        logger.logNanoseconds(12999999, s("elapsedMs"));
        logger.logCount(QStringList{s("a"), s("b")}, s("items"));
        logger.logPoint(QPointF(10, 20.5), s("point"));
        logger.logRect(QRectF(1, 2, 300, 40), s("bounds"));
        logger.logFlags(0x1a, s("flags"));
        logger.logAppPid(4242, s("org.gnome.TextEditor"), s("Text Editor"), s("App"));
        logger.logURL(QUrl(s("https://example.com/a b")), s("url"));
        // Neighbouring equal items are merged with a count and the order is kept, giving "a×3,b".
        // The set below is sorted instead, so z and y come out as "y,z".
        logger.logArray(QStringList{s("a"), s("a"), s("a"), s("b")}, s("list"));
        logger.logSet({s("z"), s("y")}, s("set"));
        logger.logElementList({s("AXWebArea"), s("AXGroup"), s("AXGroup"), s("AXStaticText")}, s("chain"));
        logger.logPrivateData(QByteArray("\x48\x65\xff", 3), s("data"));
        // Ten bytes go in, but the entry shows only the first eight, 0x30 to 0x37.
        logger.logData(QByteArray("0123456789"), s("bytes"));
        logger.logString(s(""), s("empty"));
        logger.logString(s("first"), s("trigger"));
        // The line break becomes an ellipsis, so the value stays on one line of the entry.
        logger.logString(s("line one\nline two"), s("trigger"));
        // The reason is kept apart from the keyed values and ends the entry on a line starting
        // with a star; its list is joined with colons.
        logger.setFailReason(s("Excluded by site policy check"), QStringList{s("a"), s("a"), s("b")});
    }
};

TEST_F(KesLoggerTest, GoldenEntry)
{
    const auto logger = KesLogger::scopedLogger();
    recordEvent(*logger);
    const QString expected = s("EventComplete:\n"
                               "   App: 4242 / org.gnome.TextEditor / Text Editor\n"
                               "   bounds: {{1, 2}, {300, 40}}\n"
                               "   bytes:  0x0030 0x0031 0x0032 0x0033 0x0034 0x0035 0x0036 0x0037\n"
                               "   chain: AXWebArea\u2192AXGroup\u00d72\u2192AXStaticText\n"
                               "   count: 7\n"
                               "   data: <data of length 3>\n"
                               "   delta: -3\n"
                               "   editable: no\n"
                               "   elapsedMs: 12\n"
                               "   empty: <empty string>\n"
                               "   flags: 0x000000000000001a\n"
                               "   items: 2\n"
                               "   list: a\u00d73,b\n"
                               "   point: {10, 20.5}\n"
                               "   ratio: 0.25\n"
                               "   set: y,z\n"
                               "   text: <string of length 12>\n"
                               "   trigger: line one\u2026line two\n"
                               "   url: https://example.com/a%20b\n"
                               "   webArea: yes\n"
                               "* Excluded by site policy check (a\u00d72:b)");
    EXPECT_EQ(logger->flush(s("EventComplete")), expected);
    // The first flush removed the values as well as the fail reason, so nothing carries over into
    // the next stage.
    EXPECT_EQ(logger->flush(s("EventComplete")), s("EventComplete:"))
        << "a second flush writes only the stage";
}

TEST_F(KesLoggerTest, PrivateValuesWithLogPrivateStringsOn)
{
    m_defaults->setBool(true, KesLogPrivateStringsKey);
    const auto logger = KesLogger::scopedLogger();
    logger->logPrivateString(s("Hello, world"), s("text"));
    // Bytes above 0x7f must be read as unsigned: 0x80 prints as 0x0080, while sign extension would
    // give 0xff80.
    logger->logPrivateData(QByteArray("\x48\x65\xff\x80", 4), s("data"));
    logger->logString(42, s("number")); // not a string: nothing, not even the key
    logger->logData(s("text"), s("notData"));
    // Texts are cut after 140 characters and marked with an ellipsis, so 200 characters give 140
    // plus the mark.
    logger->logString(QString(200, QLatin1Char('x')), s("long"));
    EXPECT_EQ(logger->flush(s("Intel")), s("Intel:\n"
                                           "   data:  0x0048 0x0065 0x00ff 0x0080\n"
                                           "   long: ") +
                                             QString(140, QLatin1Char('x')) +
                                             s("\u2026\n   text: Hello, world"));
}

TEST_F(KesLoggerTest, WeakFailObjectAndTheSink)
{
    const auto logger = KesLogger::scopedLogger();
    auto rule = std::make_shared<Rule>();
    // The logger gets only a weak reference and does not keep the rule alive. While the rule
    // exists, its description is added in parentheses.
    logger->setFailReason(s("Excluded by site policy check"), std::weak_ptr<const KesLogDescribable>(rule));
    logger->logString(s("decline"), s("siteGate.decision"));
    EXPECT_EQ(logger->flush(s("SiteGate")), s("SiteGate:\n   siteGate.decision: decline\n* Excluded by site "
                                              "policy check (RULE:[Policy: deny-site])"));

    logger->setFailReason(s("Gone"), std::weak_ptr<const KesLogDescribable>(rule));
    // The rule dies between setting the reason and flushing. The entry then has the bare reason,
    // which shows that the description is fetched at flush time and not stored earlier.
    rule.reset();
    EXPECT_EQ(logger->flush(s("SiteGate")), s("SiteGate:\n* Gone"));

    // Every line of an entry reaches the in-memory log.
    const auto sink = KesLogger::sink();
    // Entries from the flushes above would otherwise occupy the indexes checked below.
    sink->clear();
    logger->logString(s("v"), s("k"));
    logger->flush(s("Discovery"));
    // The sink needs processing before entries show up, so the test pumps until both lines, the
    // stage and the value, have arrived as separate entries.
    ASSERT_TRUE(kestest::pumpUntil([&] {
        sink->process();
        return sink->entryCount() >= 2;
    }));
    EXPECT_EQ(sink->entryAtIndex(0).value(XVLoggerMessageKey), s("Discovery:"));
    EXPECT_EQ(sink->entryAtIndex(1).value(XVLoggerMessageKey), s("   k: v"));
    EXPECT_EQ(KesLogger::startLogging(), KesLogger::startLogging());
}

TEST(KesLogger, CompressedLists)
{
    // Only neighbouring repeats are merged: a, a, b, a gives "a×2,b,a", with the last a on its
    // own.
    const struct {
        QStringList items;
        const char *text;
    } cases[] = {
        {{}, ""},
        {{s("a")}, "a"},
        {{s("a"), s("a"), s("a"), s("b")}, "a\u00d73,b"},
        {{s("a"), s("b"), s("b")}, "a,b\u00d72"},
        {{s("a"), s("a"), s("b"), s("a")}, "a\u00d72,b,a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KesLogger::buildList(c.items, s(",")), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(KesLogger::sanitizeData(QByteArray()), s(""));
}

} // namespace
