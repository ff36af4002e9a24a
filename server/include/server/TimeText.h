#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// A civil time in the server's local time zone, to the second. Every date the server
// hands out, and every day it counts (login points, reading points), is in this zone.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59

    bool operator==(const LocalTime&) const = default;
};

bool isValidTime(const LocalTime& t);

// The server's time-stamp form, "YYYYMMDDThhmmss" (ISO 8601, basic format). It is fixed
// width, so text order is time order, which is all the client relies on when it compares
// publication windows with the server time; and its first eight characters read as the
// number YYYYMMDD, which is how the client shows a news item's date.
std::string formatTimeStamp(const LocalTime& t);
// The calendar day of a time, "YYYYMMDD": the unit of "once a day".
std::string formatDay(const LocalTime& t);
// Reads exactly the time-stamp form; anything else gives no value.
std::optional<LocalTime> parseTimeStamp(std::string_view text);

// Reads a date as a catalogue author writes it: "YYYY-MM-DD", "YYYY-MM-DD hh:mm",
// "YYYY-MM-DD hh:mm:ss" (a "T" may stand for the space) or the time-stamp form. A bare
// date means the start of that day, or its last second when it ends a window, so that
// both bounds of a window are inclusive days.
std::optional<LocalTime> parseCatalogueTime(std::string_view text, bool endOfWindow);

// Calendar arithmetic on the civil fields (no time-zone rules applied).
LocalTime addSeconds(const LocalTime& t, long long seconds);

// Window bounds that every time stamp lies between, for windows the author leaves open.
inline constexpr const char* kEarliestTimeStamp = "00000101T000000";
inline constexpr const char* kLatestTimeStamp = "99991231T235959";

} // namespace server
