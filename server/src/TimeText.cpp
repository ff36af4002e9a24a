/*
 * Converts calendar times to and from text and shifts them by seconds. Both parsers read fixed
 * character positions through readDigits and then pass the result to isValidTime, so text of the
 * right shape with an impossible date yields no value.
 */
#include "server/TimeText.h"

#include <cstdio>
#include <ctime>

namespace server {

namespace {

// Signs and spaces are refused, and the output changes only on success.
bool readDigits(std::string_view s, size_t pos, size_t count, int& out) {
    if (pos + count > s.size()) {
        return false;
    }
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        value = value * 10 + (s[i] - '0');
    }
    out = value;
    return true;
}

// By this rule 2000 and 2024 are leap years and 1900 is not.
bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must be 1 to 12; isValidTime checks that before calling.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && isLeapYear(y)) {
        return 29;
    }
    return days[m - 1];
}

std::optional<LocalTime> validOrNone(const LocalTime& t) {
    if (!isValidTime(t)) {
        return std::nullopt;
    }
    return t;
}

} // namespace

// Second 60 is refused, so leap seconds cannot be expressed.
bool isValidTime(const LocalTime& t) {
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12) {
        return false;
    }
    if (t.day < 1 || t.day > daysInMonth(t.year, t.month)) {
        return false;
    }
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59;
}

// For valid times the fields have fixed widths from year down to second, so comparing two stamps
// as text also orders them by time.
std::string formatTimeStamp(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::string formatDay(const LocalTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    return text;
}

// The length is tested first, which makes the look at index 8 valid for short input.
std::optional<LocalTime> parseTimeStamp(std::string_view s) {
    LocalTime t;
    if (s.size() != 15 || s[8] != 'T' || !readDigits(s, 0, 4, t.year) ||
        !readDigits(s, 4, 2, t.month) || !readDigits(s, 6, 2, t.day) ||
        !readDigits(s, 9, 2, t.hour) || !readDigits(s, 11, 2, t.minute) ||
        !readDigits(s, 13, 2, t.second)) {
        return std::nullopt;
    }
    return validOrNone(t);
}

// Accepts a compact stamp, a date such as "2024-07-05", or a date with "10:00" or "10:00:30" after
// a space or a T. The endOfWindow flag affects the bare date alone, moving it to 23:59:59 so that
// the closing day is included in full.
std::optional<LocalTime> parseCatalogueTime(std::string_view s, bool endOfWindow) {
    if (auto stamp = parseTimeStamp(s)) {
        return stamp;
    }
    LocalTime t;
    if (s.size() < 10 || !readDigits(s, 0, 4, t.year) || s[4] != '-' ||
        !readDigits(s, 5, 2, t.month) || s[7] != '-' || !readDigits(s, 8, 2, t.day)) {
        return std::nullopt;
    }
    if (s.size() == 10) {
        if (endOfWindow) {
            t.hour = 23;
            t.minute = 59;
            t.second = 59;
        }
        return validOrNone(t);
    }
    // Only lengths 16 and 19 go on, which keeps the fixed positions read below within the text.
    if ((s.size() != 16 && s.size() != 19) || (s[10] != ' ' && s[10] != 'T') ||
        !readDigits(s, 11, 2, t.hour) || s[13] != ':' || !readDigits(s, 14, 2, t.minute)) {
        return std::nullopt;
    }
    if (s.size() == 19 && (s[16] != ':' || !readDigits(s, 17, 2, t.second))) {
        return std::nullopt;
    }
    return validOrNone(t);
}

// Negative amounts go back in time, and carries cross day, month and year: one second after
// 23:59:59 on 28 February 2024 is midnight on the 29th.
LocalTime addSeconds(const LocalTime& t, long long seconds) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // timegm and gmtime_r do plain calendar arithmetic: no zone, no daylight saving.
    std::time_t when = timegm(&tm) + static_cast<std::time_t>(seconds);
    std::tm out{};
    gmtime_r(&when, &out);
    return LocalTime{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday,
                     out.tm_hour,        out.tm_min,     out.tm_sec};
}

} // namespace server
