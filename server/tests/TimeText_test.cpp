// The server's time stamps: what the catalogue accepts, and that text order is time order
// (the client compares windows and server times as text).

#include <gtest/gtest.h>

#include "server/TimeText.h"

namespace {

using server::LocalTime;

// Checks the conversions between text and LocalTime in both directions, plus the arithmetic on
// them. Catalogue dates are driven by a table whose rows pair an input with the stamp it must
// give, going in through parseCatalogueTime and out through formatTimeStamp. The other tests pass
// literal times or stamps straight to the function they check.
struct Form {
    const char* text;
    bool endOfWindow;
    const char* stamp; // nullptr: refused
};

// endOfWindow matters only where the text gives no time: a bare date becomes 000000 or 235959, but
// 18:30 with the flag set still ends in 00 seconds.
const Form kForms[] = {
    {"2024-07-05", false, "20240705T000000"},
    {"2024-07-05", true, "20240705T235959"},
    {"2024-07-05 18:30", true, "20240705T183000"},
    {"2024-07-05T18:30:15", false, "20240705T183015"},
    {"20240705T183015", true, "20240705T183015"},
    {"2024-02-29", false, "20240229T000000"},
    {"2023-02-29", false, nullptr},
    {"2024-04-31", false, nullptr},
    {"2024-13-01", false, nullptr},
    {"2024-07-05 24:00", false, nullptr},
    {"2024-07-05 12:60", false, nullptr},
    {"2024-7-5", false, nullptr},
    {"2024/07/05", false, nullptr},
    {"2024-07-05 ", false, nullptr},
    {"20240705", false, nullptr},
    {"", false, nullptr},
};

TEST(TimeText, CatalogueDateForms) {
    for (const Form& f : kForms) {
        auto t = server::parseCatalogueTime(f.text, f.endOfWindow);
        if (!f.stamp) {
            EXPECT_FALSE(t) << f.text;
            continue;
        }
        // ASSERT, not EXPECT, because the next line dereferences t.
        ASSERT_TRUE(t) << f.text;
        EXPECT_EQ(server::formatTimeStamp(*t), f.stamp) << f.text;
    }
}

TEST(TimeText, TextOrderIsTimeOrder) {
    // Keep these ascending. Neighbours sit where a missing leading zero would break text order:
    // "9" sorts after "10", and year 999 after 2024.
    const LocalTime times[] = {
        {999, 12, 31, 23, 59, 59},  {2024, 1, 1, 0, 0, 0},     {2024, 1, 1, 0, 0, 1},
        {2024, 1, 1, 9, 59, 59},    {2024, 1, 1, 10, 0, 0},    {2024, 1, 9, 0, 0, 0},
        {2024, 1, 10, 0, 0, 0},     {2024, 9, 30, 23, 59, 59}, {2024, 10, 1, 0, 0, 0},
        {9999, 12, 31, 23, 59, 59},
    };
    for (size_t i = 1; i < std::size(times); ++i) {
        EXPECT_LT(server::formatTimeStamp(times[i - 1]), server::formatTimeStamp(times[i]));
    }
    // The open-ended bounds enclose every time stamp.
    EXPECT_LT(std::string(server::kEarliestTimeStamp), server::formatTimeStamp(times[0]));
    EXPECT_EQ(std::string(server::kLatestTimeStamp), server::formatTimeStamp(times[9]));
}

TEST(TimeText, TheDateReadsAsANumberFirst) {
    // The client shows a news item's start as the number its leading digits make.
    const std::string stamp = server::formatTimeStamp({2024, 7, 5, 18, 30, 0});
    EXPECT_EQ(std::atoi(stamp.c_str()), 20240705);
    EXPECT_EQ(server::formatDay({2024, 7, 5, 18, 30, 0}), "20240705");
}

TEST(TimeText, ParsesOnlyTheExactStampForm) {
    EXPECT_TRUE(server::parseTimeStamp("20240705T183015"));
    EXPECT_FALSE(server::parseTimeStamp("20240705 183015"));
    EXPECT_FALSE(server::parseTimeStamp("20240705T1830"));
    EXPECT_FALSE(server::parseTimeStamp("20240230T000000"));
    // As long as a real stamp, so a length check alone would pass it; the sign has to be refused
    // as a non-digit.
    EXPECT_FALSE(server::parseTimeStamp("+0240705T183015"));
    EXPECT_FALSE(server::parseTimeStamp("0"));
}

TEST(TimeText, AddsSecondsAcrossDaysMonthsAndYears) {
    // The parentheses around LocalTime{...} keep the macro from splitting its argument at the
    // commas.
    EXPECT_EQ(server::addSeconds({2024, 12, 31, 23, 59, 59}, 1), (LocalTime{2025, 1, 1, 0, 0, 0}));
    EXPECT_EQ(server::addSeconds({2024, 2, 28, 23, 59, 59}, 1), (LocalTime{2024, 2, 29, 0, 0, 0}));
    EXPECT_EQ(server::addSeconds({2023, 2, 28, 23, 59, 59}, 1), (LocalTime{2023, 3, 1, 0, 0, 0}));
    EXPECT_EQ(server::addSeconds({2024, 3, 1, 0, 0, 0}, -1), (LocalTime{2024, 2, 29, 23, 59, 59}));
}

} // namespace
