/*
 * Reports seconds since the clock was constructed, from a steady clock that changes of system time
 * do not move.
 */
#include "engine/Clock.h"

#include <chrono>

namespace engine {
namespace {
double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

RealClock::RealClock() : start_(monotonicSeconds()) {}

double RealClock::now() const { return monotonicSeconds() - start_; }

} // namespace engine
