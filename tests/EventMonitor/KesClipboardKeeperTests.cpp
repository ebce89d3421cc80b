/*
 * Checks how KesClipboardKeeper::decode turns a byte stream into a map from target to data, and
 * with which message it refuses a bad one. The record() helpers build the streams, which are
 * records back to back with nothing between them. The two-argument form states the true data
 * length, the other any length, so a record can promise more than it carries.
 */
#include "EventMonitor/KesClipboardKeeper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kesmon::KesClipboardKeeper;
using namespace std::string_literals;

// One record as the application writes it, lengths little-endian.
std::string record(const std::string &name, const std::string &data, std::uint64_t dataLength)
{
    std::string out;
    // "image/png" gives 09 00 00 00 here.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((name.size() >> (8 * i)) & 0xff));
    out += name;
    for (int i = 0; i < 8; ++i)
        out.push_back(char((dataLength >> (8 * i)) & 0xff));
    return out + data;
}

std::string record(const std::string &name, const std::string &data)
{
    return record(name, data, data.size());
}

TEST(KesClipboardKeeper, ReadsEveryTargetWithItsBytes)
{
    // The s suffix keeps the two NUL bytes; converted from a plain literal, the string would end
    // at the first.
    const std::string png = "\x89PNG\r\n\x1a\n\0\0binary"s;
    std::map<std::string, std::string> targets;
    std::string error;
    ASSERT_TRUE(KesClipboardKeeper::decode(
        record("image/png", png) + record("text/uri-list", "file:///a\r\n") + record("x-empty", ""), targets,
        error))
        << error;
    EXPECT_EQ(targets, (std::map<std::string, std::string>{
                           {"image/png", png}, {"text/uri-list", "file:///a\r\n"}, {"x-empty", ""}}));
}

// Contents it cannot read whole are refused: a keeper serving half the clipboard would pass as the user's.
TEST(KesClipboardKeeper, RefusesInputThatIsNotWhole)
{
    // The cut name keeps its four length bytes and four of eleven letters. The oversized record
    // carries no data at all, so its error shows that the size limit is checked before the missing
    // bytes.
    const struct {
        const char *name;
        std::string input;
        std::string error;
    } cases[] = {
        {"nothing", "", "no contents to keep"},
        {"a cut length", "\x05\x00"s, "a record is cut short"},
        {"a cut name", record("UTF8_STRING", "text").substr(0, 8), "a record is cut short"},
        {"cut data", record("UTF8_STRING", "text", 10), "a record is cut short"},
        {"an empty name", record("", "text"), "a target name is empty or too long"},
        {"a name too long", record(std::string(KesClipboardKeeper::kMaxNameBytes + 1, 'n'), "x"),
         "a target name is empty or too long"},
        {"a target twice", record("STRING", "a") + record("STRING", "b"), "the target STRING comes twice"},
        {"more than a keeper holds", record("image/png", "", KesClipboardKeeper::kMaxTotalBytes + 1),
         "the contents are larger than a keeper holds"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> targets;
        std::string error;
        EXPECT_FALSE(KesClipboardKeeper::decode(c.input, targets, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
