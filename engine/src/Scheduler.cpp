#include "engine/Scheduler.h"

#include <algorithm>

#include "engine/ActionManager.h"

namespace engine {
namespace {
// Frame deltas are floats summed in doubles; a hair of tolerance makes "one second"
// at 1/30 s per frame fire on frame 30, not 31.
constexpr double kEpsilon = 1e-7;
} // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::TargetState& Scheduler::stateOf(Ref* target) { return targets_[target]; }

bool Scheduler::paused(Ref* target) const {
    auto it = targets_.find(target);
    return it != targets_.end() && it->second.paused;
}

void Scheduler::scheduleUpdate(Ref* target, int priority, bool paused, UpdateFn fn) {
    unscheduleUpdate(target);
    if (targets_.find(target) == targets_.end()) {
        stateOf(target).paused = paused;
    }
    UpdateEntry entry{target, priority, nextSequence_++, std::move(fn)};
    if (ticking_) {
        pendingUpdates_.push_back(std::move(entry));
        return;
    }
    auto at = std::upper_bound(updates_.begin(), updates_.end(), entry,
                               [](const UpdateEntry& a, const UpdateEntry& b) {
                                   return a.priority < b.priority;
                               });
    updates_.insert(at, std::move(entry));
}

void Scheduler::unscheduleUpdate(Ref* target) {
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& e : *list) {
            if (e.target == target && !e.removed) {
                e.removed = true;
                dirty_ = true;
            }
        }
    }
    if (!ticking_) {
        sweep();
    }
}

void Scheduler::schedule(Ref* target, const std::string& key, UpdateFn fn, float interval,
                         unsigned repeat, float delay, bool paused) {
    unschedule(target, key);
    if (targets_.find(target) == targets_.end()) {
        stateOf(target).paused = paused;
    }
    Timer t{target, key, std::move(fn), std::max(0.0, double(interval)), repeat,
            std::max(0.0, double(delay))};
    if (ticking_) {
        pendingTimers_.push_back(std::move(t));
    } else {
        timers_.push_back(std::move(t));
    }
}

void Scheduler::unschedule(Ref* target, const std::string& key) {
    for (auto* list : {&timers_, &pendingTimers_}) {
        for (auto& t : *list) {
            if (t.target == target && !t.removed && t.key == key) {
                t.removed = true;
                dirty_ = true;
            }
        }
    }
    if (!ticking_) {
        sweep();
    }
}

bool Scheduler::isScheduled(Ref* target, const std::string& key) const {
    for (const auto* list : {&timers_, &pendingTimers_}) {
        for (const auto& t : *list) {
            if (t.target == target && !t.removed && t.key == key) {
                return true;
            }
        }
    }
    return false;
}

void Scheduler::unscheduleAllForTarget(Ref* target) {
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& e : *list) {
            if (e.target == target) {
                e.removed = true;
            }
        }
    }
    for (auto* list : {&timers_, &pendingTimers_}) {
        for (auto& t : *list) {
            if (t.target == target) {
                t.removed = true;
            }
        }
    }
    targets_.erase(target);
    dirty_ = true;
    if (!ticking_) {
        sweep();
    }
}

void Scheduler::unscheduleAll() {
    for (auto& e : updates_) {
        e.removed = true;
    }
    for (auto& t : timers_) {
        t.removed = true;
    }
    pendingUpdates_.clear();
    pendingTimers_.clear();
    targets_.clear();
    dirty_ = true;
    if (!ticking_) {
        sweep();
    }
}

void Scheduler::pauseTarget(Ref* target) { stateOf(target).paused = true; }

void Scheduler::resumeTarget(Ref* target) {
    auto it = targets_.find(target);
    if (it != targets_.end()) {
        it->second.paused = false;
    }
}

bool Scheduler::isTargetPaused(Ref* target) const { return paused(target); }

void Scheduler::runUpdates(bool negative, float dt) {
    // Index loop: the vector is not grown during a tick (additions go to pending).
    for (size_t i = 0; i < updates_.size(); ++i) {
        UpdateEntry& e = updates_[i];
        if ((e.priority < 0) != negative || e.removed || paused(e.target)) {
            continue;
        }
        Ptr<Ref> hold(e.target);
        e.fn(dt);
    }
}

void Scheduler::fire(Timer& t, float dt) {
    t.elapsed += dt;
    double threshold = t.timesFired == 0 && t.delay > 0 ? t.delay : t.interval;
    if (t.elapsed + kEpsilon < threshold) {
        return;
    }
    float reported = static_cast<float>(t.elapsed);
    t.elapsed = t.interval > 0 ? std::max(0.0, t.elapsed - threshold) : 0.0;
    if (t.elapsed >= t.interval) {
        t.elapsed = 0; // a long frame fires once, not a burst
    }
    ++t.timesFired;
    if (t.repeat != kRepeatForever && t.timesFired > t.repeat) {
        t.removed = true;
        dirty_ = true;
    }
    Ptr<Ref> hold(t.target);
    // Safe even when the callback unschedules or re-schedules its own key: entries are
    // only marked during a tick, and the vector does not grow until the sweep.
    t.fn(reported);
}

void Scheduler::update(float dt) {
    dt *= timeScale_;
    ticking_ = true;
    runUpdates(true, dt);
    if (actionManager_) {
        actionManager_->update(dt);
    }
    runUpdates(false, dt);
    for (size_t i = 0; i < timers_.size(); ++i) {
        Timer& t = timers_[i];
        if (t.removed || paused(t.target)) {
            continue;
        }
        fire(t, dt);
    }
    ticking_ = false;
    sweep();
}

void Scheduler::sweep() {
    if (dirty_) {
        std::erase_if(updates_, [](const UpdateEntry& e) { return e.removed; });
        std::erase_if(timers_, [](const Timer& t) { return t.removed; });
        dirty_ = false;
    }
    for (auto& e : pendingUpdates_) {
        if (e.removed) {
            continue;
        }
        auto at = std::upper_bound(updates_.begin(), updates_.end(), e,
                                   [](const UpdateEntry& a, const UpdateEntry& b) {
                                       return a.priority < b.priority;
                                   });
        updates_.insert(at, std::move(e));
    }
    pendingUpdates_.clear();
    for (auto& t : pendingTimers_) {
        if (!t.removed) {
            timers_.push_back(std::move(t));
        }
    }
    pendingTimers_.clear();
}

} // namespace engine
