#pragma once

#include <cstdint>
#include <mutex>

#include "server/TimeText.h"

namespace server {

// Where the server reads the time. Nothing else reads the wall clock, so tests can set
// the day and the hour exactly.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

// The wall clock in the process's time zone (TZ).
class SystemClock : public Clock {
public:
    LocalTime now() const override;
};

// A clock that stands still until it is set or advanced; safe to use from the server's
// worker threads while a test moves it.
class ManualClock : public Clock {
public:
    explicit ManualClock(const LocalTime& start = {}) : time_(start) {}
    LocalTime now() const override;
    void set(const LocalTime& t);
    void advance(long long seconds);

private:
    mutable std::mutex mutex_;
    LocalTime time_;
};

// Where new master ids and invitation codes come from.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual uint64_t next() = 0;
};

// The operating system's random source: ids and codes cannot be predicted from earlier ones.
class SystemRandom : public RandomSource {
public:
    uint64_t next() override;
};

} // namespace server
