/*
 * Turns frame deltas into action progress: an interval action passes update() a fraction that ends
 * at exactly 1, an instant one executes once. Both return the time they did not use, so compound
 * actions can pass it on.
 */
#include "engine/Action.h"

#include <algorithm>

namespace engine {
namespace {
constexpr double kEpsilon = 1e-7; // see the scheduler: float frame deltas summed in doubles
}

void Action::startWithTarget(Node* target) { target_ = target; }

void Action::stop() { target_ = nullptr; }

ActionInterval::ActionInterval(double duration) { duration_ = std::max(0.0, duration); }

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    done_ = false;
}

double ActionInterval::step(double dt) {
    if (done_) {
        return dt;
    }
    elapsed_ += dt;
    // For a non-negative dt, a zero duration passes this test on the first step, so the division
    // below never meets zero.
    if (elapsed_ + kEpsilon >= duration_) {
        done_ = true;
        double left = std::max(0.0, elapsed_ - duration_);
        elapsed_ = duration_;
        update(1.0f);
        return left;
    }
    update(static_cast<float>(elapsed_ / duration_));
    return 0;
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = false;
}

double ActionInstant::step(double dt) {
    if (!done_) {
        done_ = true;
        execute();
    }
    return dt;
}

} // namespace engine
