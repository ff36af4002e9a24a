#pragma once

namespace engine {

// The only source of time for everything the engine schedules. The window uses the
// real monotonic clock; headless runs and tests use the fixed-step clock, so every rule
// that depends on time can be tested to the frame.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary, fixed start.
    virtual double now() const = 0;
    // True when time advances only by advance(); the Director then steps exactly one
    // animation interval per frame.
    virtual bool isFixedStep() const = 0;
    // Moves a fixed-step clock forward; a real clock ignores it.
    virtual void advance(double seconds) = 0;
};

class RealClock : public Clock {
public:
    RealClock();
    double now() const override;
    bool isFixedStep() const override { return false; }
    void advance(double) override {}

private:
    double start_;
};

class FixedStepClock : public Clock {
public:
    double now() const override { return now_; }
    bool isFixedStep() const override { return true; }
    void advance(double seconds) override { now_ += seconds; }

private:
    double now_ = 0;
};

} // namespace engine
