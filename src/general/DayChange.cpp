/*
 * Decides whether something was already done today by comparing date texts kept in the settings
 * store. Each rule is a save and a check sharing one key; the check changes nothing, so the caller
 * must save once the action is done. Both take today from todayDateText(), so an injected moment
 * steers them alike.
 */
#include "general/DayChange.h"

#include <cstdio>

#include "engine/Log.h"
#include "engine/Settings.h"

namespace general {

namespace {
std::optional<time_t> g_nowForTesting;
} // namespace

std::string dateText(time_t moment) {
    struct tm local {};
    if (localtime_r(&moment, &local) == nullptr) {
        return {};
    }
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0: 124, 6 and 5 give "20240705".
    std::snprintf(text, sizeof text, "%d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

std::string todayDateText() {
    return dateText(g_nowForTesting ? *g_nowForTesting : time(nullptr));
}

void setNowForTesting(std::optional<time_t> now) {
    g_nowForTesting = now;
}

void saveLastDate(const std::string& key) {
    engine::Settings& settings = engine::Settings::instance();
    settings.setString(key, todayDateText());
    settings.flush();
}

bool isPassedOneDayFromLastDate(const std::string& key) {
    std::string last = engine::Settings::instance().getString(key);
    std::string today = todayDateText();
    engine::log("ldate:%s", last.c_str());
    engine::log("today:%s", today.c_str());
    // Any difference counts, not only a later date, so a clock set back a day also gives true.
    return last != today;
}

void saveLastLaunchingDate() {
    saveLastDate(kLastLaunchingDateKey);
}
bool isPassedOneDayFromLastLaunching() {
    return isPassedOneDayFromLastDate(kLastLaunchingDateKey);
}

void saveLastDisplayingNewsDate() {
    saveLastDate(kLastDisplayingNewsDateKey);
}
bool isPassedOneDayFromLastDisplayingNews() {
    return isPassedOneDayFromLastDate(kLastDisplayingNewsDateKey);
}

void saveLastDisplayingRecommendedStoryDate() {
    saveLastDate(kLastDisplayingRecommendedStoryDateKey);
}
bool isPassedOneDayFromLastRecommendedStoryDate() {
    return isPassedOneDayFromLastDate(kLastDisplayingRecommendedStoryDateKey);
}

} // namespace general
