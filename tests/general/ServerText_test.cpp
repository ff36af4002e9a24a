/*
 * Checks the reading of server replies and the percent-encoding of text. splitServerText cuts a
 * body into lines and fields, catalogueRecords puts such lines under the kind named by the last
 * header before them, and serverInt and serverDouble read numbers from text, giving 0 where no
 * number begins.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "general/ServerText.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

struct SplitCase {
    const char* name;
    std::string body;
    Lines lines;
};

// Runs of line feeds collapse, but bars do not: each bar ends one field and begins another, so ||
// gives three empty fields.
TEST(ServerTextSplit, LinesAndFieldsFollowTheFraming) {
    const SplitCase cases[] = {
        {"empty body", "", {}},
        {"only line feeds", "\n\n\n", {}},
        {"one field", "abc", {{"abc"}}},
        {"runs of line feeds are one separator", "a\n\n\nb\n", {{"a"}, {"b"}}},
        {"leading line feeds", "\n\na|b", {{"a", "b"}}},
        {"trailing bar gives an empty field", "1|2|", {{"1", "2", ""}}},
        {"empty fields count", "||", {{"", "", ""}}},
        {"carriage return is data", "a\r\nb|c\r", {{"a\r"}, {"b", "c\r"}}},
        {"bar alone", "|", {{"", ""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(general::splitServerText(c.body), c.lines) << c.name;
    }
}

TEST(ServerTextSplit, TheBodyIsACountedBuffer) {
    // There is no terminating NUL, and X and Y lie beyond the length of 5, so reading too far
    // would show in the last field.
    const char data[] = {'a', '|', 'b', '\n', 'c', 'X', 'Y'};
    EXPECT_EQ(general::splitServerText(data, 5), (Lines{{"a", "b"}, {"c"}}));
    // The explicit length is needed, as a string built from the literal alone would end at the
    // NUL.
    const std::string withNul("a\0b|c", 5);
    EXPECT_EQ(general::splitServerText(withNul), (Lines{{std::string("a\0b", 3), "c"}}));
    EXPECT_TRUE(general::splitServerText(nullptr, 4).empty());
}

// Reading stops at the first character that is not a digit, and leading blanks are not skipped, so
// " 3" is 0. Values beyond 64 bits are clamped to the nearest limit.
TEST(ServerTextNumbers, LeadingDigitsWithOptionalSign) {
    const std::pair<const char*, int64_t> cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {" 3", 0},
        {"525256328259", 525256328259LL},
        {"20240705T100000", 20240705},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(general::serverInt(text), value) << text;
    }
}

// Unlike strtod, this does not accept hexadecimal, inf or nan: 0x10 stops after its first 0. An
// exponent without digits is ignored, so 1e is 1, and an overflow such as 1e999 gives 0 instead of
// a limit.
TEST(ServerTextNumbers, DecimalsAreReadAsPlainDecimalsOnly) {
    const std::pair<const char*, double> cases[] = {
        {"12.5", 12.5},   {"-0.25x", -0.25}, {"x", 0},   {"", 0},      {" 1", 0},
        {".5", 0.5},      {"3.", 3},         {"+2", 2},  {"1e2", 100}, {"1e", 1},
        {"2.5E-1", 0.25}, {"0x10", 0},       {"inf", 0}, {"nan", 0},   {"-", 0},
        {"1e999", 0},     {".", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_DOUBLE_EQ(general::serverDouble(text), value) << text;
    }
}

using Records = std::vector<std::pair<int, std::vector<std::string>>>;

struct SectionCase {
    const char* name;
    std::string body;
    Records records;
};

// In the last case 4294967298 is 2^32 + 2, so a plain cut to 32 bits would pass for kind 2; the
// expected kind is 0.
TEST(ServerTextSections, HeadersSetTheKindOfTheLinesThatFollow) {
    const SectionCase cases[] = {
        {"lines before the first header are dropped", "x|y\nid|2\na|b", {{2, {"a", "b"}}}},
        {"second header switches kind", "id|2\ns\nid|3\nc", {{2, {"s"}}, {3, {"c"}}}},
        {"header without kind reads 0", "id\na", {{0, {"a"}}}},
        {"non-numeric kind reads 0", "id|x\na", {{0, {"a"}}}},
        {"header is exact: ID is data", "id|5\nID|9", {{5, {"ID", "9"}}}},
        {"empty lines between records",
         "id|7\n\n1|2\n\n\n3|4\n",
         {{7, {"1", "2"}}, {7, {"3", "4"}}}},
        {"header alone", "id|1000\n", {}},
        {"a kind beyond int is no kind, not a kind cut short", "id|4294967298\na", {{0, {"a"}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(general::catalogueRecords(c.body), c.records) << c.name;
    }
}

TEST(ServerTextPercentEncode, KeepsUnreservedAndEncodesTheRest) {
    EXPECT_EQ(general::percentEncode("3f2a-00_x.~Z9"), "3f2a-00_x.~Z9");
    EXPECT_EQ(general::percentEncode("a&lud=0"), "a%26lud%3D0");
    EXPECT_EQ(general::percentEncode("a b/c?#%"), "a%20b%2Fc%3F%23%25");
    // Each byte of the UTF-8 character is encoded on its own, in upper-case hex.
    EXPECT_EQ(general::percentEncode("\xe3\x81\x82\n"), "%E3%81%82%0A");
    EXPECT_EQ(general::percentEncode(""), "");
}

} // namespace
