/*
 * Checks how the text of a story list is turned into counts, and that a list with a count outside
 * 0 to 99 is refused as a whole. A table of bodies goes through StoryDataList::parse, which
 * returns an empty optional for a refused list; two further tests build the longest list allowed.
 * No server or layer takes part, so framing and limits are tested on strings alone.
 */
#include "layer/download/StoryDataList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using layer::StoryDataList;

// One body and the counts it must give. For a refused body only valid is compared, so the zeros
// and empty lists after false are mere fillers. In a valid body, a kind that does not occur leaves
// its count at 0 or its list empty.
struct Case {
    const char* name;
    std::string body;
    bool valid;
    int pages;
    int bgm;
    int se;
    std::vector<int> objects;
    std::vector<int> voices;
};

// Counts past what a two-digit file name can hold, or below zero, are no story: the answer
// is refused as a whole rather than clipped into some other story.
const std::vector<Case> kCases = {
    {"worked example", "id|1\n2\nid|2\n1|3\n2|0\nid|3\n1|2\nid|4\n1|1\n2|2\n", true, 2, 1, 2,
     {3, 0}, {1, 2}},
    // Runs of line feeds are one separator: the empty line is no record, so it cannot
    // read as a page count of 0.
    {"empty lines", "id|1\n\n2\n\n\nid|3\n\n1|1\n", true, 2, 1, 1, {}, {}},
    {"empty lines in lists", "id|2\n1|1\n\n2|2\n", true, 0, 0, 0, {1, 2}, {}},
    {"no line feed at the end", "id|1\n5", true, 5, 0, 0, {}, {}},
    {"carriage returns are data", "id|1\r\n3\r\n", true, 3, 0, 0, {}, {}},
    {"largest counts", "id|1\n99\nid|3\n99|99\nid|2\n1|99\n", true, 99, 99, 99, {99}, {}},
    {"INT_MAX pages", "id|1\n2147483647\n", false, 0, 0, 0, {}, {}},
    {"100 pages", "id|1\n100\n", false, 0, 0, 0, {}, {}},
    {"negative pages", "id|1\n-1\n", false, 0, 0, 0, {}, {}},
    {"huge digits", "id|1\n99999999999999999999999\n", false, 0, 0, 0, {}, {}},
    {"100 objects on a page", "id|2\n1|100\n", false, 0, 0, 0, {}, {}},
    {"too many BGM", "id|3\n100|1\n", false, 0, 0, 0, {}, {}},
    {"too many effects", "id|3\n1|4294967296\n", false, 0, 0, 0, {}, {}},
    {"negative voices", "id|4\n1|-3\n", false, 0, 0, 0, {}, {}},
    {"three fields add no page", "id|2\n1|3|9\n2|1\n", true, 0, 0, 0, {1}, {}},
    {"unknown kind ignored", "id|9\n1|100\nid|7\n100\n", true, 0, 0, 0, {}, {}},
    {"lines before a header ignored", "1000\nid|1\n3\n", true, 3, 0, 0, {}, {}},
};

// The limits are tried on both sides, 99 passing and 100 failing. The huge values guard the
// conversion: 4294967296 is 2 to the power 32 and would become 0 if cut to 32 bits, which would
// look like a valid count.
TEST(StoryDataList, ReadsCountsWithTheCatalogueFramingAndRefusesImpossibleOnes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::optional<StoryDataList> list = StoryDataList::parse(c.body);
        ASSERT_EQ(list.has_value(), c.valid);
        // A refused list has no value to read, so the comparisons below must be skipped.
        if (!list) {
            continue;
        }
        EXPECT_EQ(list->pageCount, c.pages);
        EXPECT_EQ(list->bgmCount, c.bgm);
        EXPECT_EQ(list->seCount, c.se);
        EXPECT_EQ(list->objectList, c.objects);
        EXPECT_EQ(list->voiceList, c.voices);
    }
}

// The number of lines is limited as well as the values in them. The hundredth line has a harmless
// count of 1 and still makes parse refuse the list, where 99 lines pass.
TEST(StoryDataList, AListLongerThanAFileNameCanNumberIsRefused) {
    std::string lines = "id|4\n";
    for (int page = 1; page <= 99; ++page) {
        lines += std::to_string(page) + "|1\n";
    }
    std::optional<StoryDataList> full = StoryDataList::parse(lines);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->voiceList.size(), 99u);
    EXPECT_FALSE(StoryDataList::parse(lines + "100|1\n"));
}

TEST(StoryDataList, TheLargestListCountsWithoutOverflow) {
    std::string body = "id|1\n99\nid|3\n99|99\nid|2\n";
    for (int page = 1; page <= 99; ++page) {
        // The first field is no number here and the line still counts, so a page's place comes
        // from the order of the lines.
        body += "x|99\n";
    }
    body += "id|4\n";
    for (int page = 1; page <= 99; ++page) {
        body += "x|99\n";
    }
    std::optional<StoryDataList> list = StoryDataList::parse(body);
    ASSERT_TRUE(list);
    // Pages give 6 × 99 = 594, objects 9801, BGM 99, effects 2 × 99 = 198 and voices 2 × 9801 =
    // 19602, together 30294. Effects are counted twice each, not once per page.
    EXPECT_EQ(list->totalDataNumber(), 6 * 99 + 99 * 99 + 99 + 2 * 99 + 2 * 99 * 99);
}

} // namespace
