#include "server/Clock.h"

#include <ctime>
#include <random>

namespace server {

LocalTime SystemClock::now() const {
    std::time_t when = std::time(nullptr);
    std::tm tm{};
    localtime_r(&when, &tm);
    // A leap second (60) is folded into the last ordinary second of its minute.
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec > 59 ? 59 : tm.tm_sec};
}

LocalTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return time_;
}

void ManualClock::set(const LocalTime& t) {
    std::lock_guard lock(mutex_);
    time_ = t;
}

void ManualClock::advance(long long seconds) {
    std::lock_guard lock(mutex_);
    time_ = addSeconds(time_, seconds);
}

uint64_t SystemRandom::next() {
    // Opened per call: a new user is rare, and no state is shared between threads.
    std::random_device device;
    uint64_t high = device();
    uint64_t low = device();
    return (high << 32) ^ low;
}

} // namespace server
