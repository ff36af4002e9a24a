/*
 * Checks the rules that decide whether a new calendar day has begun since a date was last saved.
 * Each test pins the current time, saves a date through one of the save functions, moves the clock
 * and asks again. Saved dates live in the shared settings as YYYYMMDD text, one key per rule.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "AppFixture.h"
#include "LogCapture.h"
#include "engine/Settings.h"
#include "general/DayChange.h"

namespace {

using otogi::test::LogCapture;

// A local moment, as the calendar on the wall shows it.
time_t localMoment(int year, int month, int day, int hour, int minute) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // Lets mktime decide whether daylight saving applies; a fixed 0 could shift summer moments by
    // an hour.
    t.tm_isdst = -1;
    return mktime(&t);
}

class DayChangeTest : public otogi::test::AppFixture {
protected:
    void TearDown() override {
        // The pinned time is global, so it is released here or it would carry over into later
        // tests.
        general::setNowForTesting(std::nullopt);
        AppFixture::TearDown();
    }
    void setNow(time_t moment) { general::setNowForTesting(moment); }
};

TEST_F(DayChangeTest, DateTextIsYearMonthDayWithLeadingZeros) {
    EXPECT_EQ(general::dateText(localMoment(2024, 7, 5, 12, 0)), "20240705");
    EXPECT_EQ(general::dateText(localMoment(2023, 12, 31, 23, 59)), "20231231");
    setNow(localMoment(2025, 1, 9, 0, 0));
    EXPECT_EQ(general::todayDateText(), "20250109");
}

TEST_F(DayChangeTest, ANewCalendarDayCountsEvenAMinuteLater) {
    setNow(localMoment(2024, 3, 31, 23, 59));
    general::saveLastLaunchingDate();
    EXPECT_FALSE(general::isPassedOneDayFromLastLaunching());

    // Only 60 seconds pass, yet the date goes from 20240331 to 20240401; elapsed hours play no
    // part.
    setNow(localMoment(2024, 3, 31, 23, 59) + 60); // 00:00 on the first of April
    EXPECT_TRUE(general::isPassedOneDayFromLastLaunching());
}

TEST_F(DayChangeTest, TheSameDayStaysFalseUntilMidnight) {
    setNow(localMoment(2024, 12, 31, 0, 1));
    general::saveLastDisplayingNewsDate();
    // Nearly 24 hours after the save it is still the same date, and one minute later it is not.
    setNow(localMoment(2024, 12, 31, 23, 59));
    EXPECT_FALSE(general::isPassedOneDayFromLastDisplayingNews());
    setNow(localMoment(2025, 1, 1, 0, 0));
    EXPECT_TRUE(general::isPassedOneDayFromLastDisplayingNews());
}

TEST_F(DayChangeTest, NothingStoredCountsAsPassed) {
    // Nothing is saved first, so all three rules must answer true with no stored date to compare.
    setNow(localMoment(2024, 6, 1, 9, 0));
    EXPECT_TRUE(general::isPassedOneDayFromLastLaunching());
    EXPECT_TRUE(general::isPassedOneDayFromLastDisplayingNews());
    EXPECT_TRUE(general::isPassedOneDayFromLastRecommendedStoryDate());
}

TEST_F(DayChangeTest, EachRuleKeepsItsOwnDateUnderItsKey) {
    setNow(localMoment(2024, 6, 1, 9, 0));
    general::saveLastDisplayingRecommendedStoryDate();
    EXPECT_FALSE(general::isPassedOneDayFromLastRecommendedStoryDate());
    EXPECT_TRUE(general::isPassedOneDayFromLastLaunching());
    EXPECT_TRUE(general::isPassedOneDayFromLastDisplayingNews());

    general::saveLastLaunchingDate();
    general::saveLastDisplayingNewsDate();
    // Written to the file at once, under the keys other versions read.
    engine::Settings stored;
    // A second Settings object reads the file itself, so values held only in memory by the shared
    // instance would not satisfy the checks.
    ASSERT_TRUE(stored.open(engine::Settings::instance().filePath()));
    EXPECT_EQ(stored.getString("UDKeyLastLaunchingDate"), "20240601");
    EXPECT_EQ(stored.getString("UDKeyLastDisplayingNewsDate"), "20240601");
    EXPECT_EQ(stored.getString("UDKeyLastDisplayingRecommendedStoryDate"), "20240601");
}

TEST_F(DayChangeTest, ComparisonLogsBothDates) {
    setNow(localMoment(2024, 6, 1, 9, 0));
    // Stored directly under the key, so the date expected in the log is known without moving the
    // clock.
    engine::Settings::instance().setString("UDKeyLastLaunchingDate", "20240531");
    LogCapture log;
    EXPECT_TRUE(general::isPassedOneDayFromLastLaunching());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ldate:20240531", "today:20240601"}));
}

TEST_F(DayChangeTest, AClockSetBackIsAlsoADifferentDay) {
    setNow(localMoment(2024, 6, 2, 9, 0));
    general::saveLastLaunchingDate();
    setNow(localMoment(2024, 6, 1, 9, 0));
    // Today is 20240601 and the stored date 20240602: the rule asks whether they differ, not which
    // is later.
    EXPECT_TRUE(general::isPassedOneDayFromLastLaunching());
}

} // namespace
