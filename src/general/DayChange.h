#pragma once

#include <ctime>
#include <optional>
#include <string>

// Once-a-day rules. A day has passed when today's local calendar date differs from the
// stored one — at the first use on a new calendar day (or when nothing is stored), not
// 24 hours later. Dates are stored as "%d%02d%02d" text (year, month 1-12, day).
namespace general {

inline constexpr const char* kLastLaunchingDateKey = "UDKeyLastLaunchingDate";
inline constexpr const char* kLastDisplayingNewsDateKey = "UDKeyLastDisplayingNewsDate";
inline constexpr const char* kLastDisplayingRecommendedStoryDateKey =
    "UDKeyLastDisplayingRecommendedStoryDate";

// The local date of a moment, e.g. "20240705".
std::string dateText(time_t moment);
// The local date of now (the injected moment while one is set).
std::string todayDateText();

// Replaces the wall clock for the day rules: a moment is used as "now" until reset with
// std::nullopt. For tests that cross a date boundary.
void setNowForTesting(std::optional<time_t> now);

// Stores today's date under key and flushes the settings store.
void saveLastDate(const std::string& key);
// Logs "ldate:%s" (the stored text) and "today:%s"; true when they differ.
bool isPassedOneDayFromLastDate(const std::string& key);

// After a successful catalogue update.
void saveLastLaunchingDate();
bool isPassedOneDayFromLastLaunching();
// When news was shown.
void saveLastDisplayingNewsDate();
bool isPassedOneDayFromLastDisplayingNews();
// When the recommended story was offered.
void saveLastDisplayingRecommendedStoryDate();
bool isPassedOneDayFromLastRecommendedStoryDate();

} // namespace general
