/*
 * Runs per-frame callbacks and keyed timers for targets, in a fixed order within a tick: updates
 * of negative priority, actions, the remaining updates, then timers. Callbacks may schedule and
 * unschedule freely, because during a tick entries are only marked or made stale and new ones wait
 * in pending lists. The sweep at the end of the tick removes the dead ones and merges the pending
 * ones, which first run in the next tick. A state per target holds its pause flag, entry count and
 * epoch.
 */
#include "engine/Scheduler.h"

#include <algorithm>

#include "engine/ActionManager.h"

namespace engine {
namespace {
// Frame deltas are floats summed in doubles; a hair of tolerance makes "one second"
// at 1/30 s per frame fire on frame 30, not 31.
constexpr double kEpsilon = 1e-7;

template <class Entry> bool byPriority(const Entry& a, const Entry& b) { return a.priority < b.priority; }
} // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::TargetState& Scheduler::stateOf(Ref* target) { return targets_[target]; }

// An entry is live only while its epoch matches its target's. Raising the epoch from 3 to 4 thus
// kills the entries made at 3 in one step, while those scheduled afterwards carry 4 and run.
const Scheduler::TargetState* Scheduler::liveState(Ref* target, unsigned epoch, bool removed) const {
    if (removed) {
        return nullptr;
    }
    auto it = targets_.find(target);
    if (it == targets_.end() || it->second.epoch != epoch) {
        return nullptr;
    }
    return &it->second;
}

bool Scheduler::paused(Ref* target) const {
    auto it = targets_.find(target);
    return it != targets_.end() && it->second.paused;
}

template <class Entry> void Scheduler::add(std::vector<Entry>& list, Entry entry) {
    ++stateOf(entry.target).entries;
    list.push_back(std::move(entry));
}

void Scheduler::scheduleUpdate(Ref* target, int priority, bool paused, UpdateFn fn) {
    unscheduleUpdate(target);
    TargetState& st = fresh(target, paused);
    st.hasUpdate = true;
    UpdateEntry entry{target, st.epoch, priority, nextSequence_++, std::move(fn)};
    // Inserting now could move the entry whose callback is running, so it waits for the sweep.
    if (ticking_) {
        add(pendingUpdates_, std::move(entry));
        return;
    }
    // This path needs a sorted insert instead of add(), so it counts the entry itself. The upper
    // bound puts it behind entries of equal priority, which keeps them in the order they were
    // scheduled.
    ++st.entries;
    auto at = std::upper_bound(updates_.begin(), updates_.end(), entry, byPriority<UpdateEntry>);
    updates_.insert(at, std::move(entry));
}

void Scheduler::unscheduleUpdate(Ref* target) {
    auto it = targets_.find(target);
    if (it == targets_.end() || !it->second.hasUpdate) {
        return; // the common case, without a scan
    }
    it->second.hasUpdate = false;
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& e : *list) {
            if (e.target == target && !e.removed) {
                e.removed = true;
                dirty_ = true;
            }
        }
    }
}

void Scheduler::schedule(Ref* target, const std::string& key, UpdateFn fn, float interval,
                         unsigned repeat, float delay, bool paused) {
    // Scheduling a key again replaces its timer, so the elapsed time and the count of firings
    // start over.
    unschedule(target, key);
    TargetState& st = fresh(target, paused);
    Timer t{target, st.epoch, key, std::move(fn), std::max(0.0, double(interval)), repeat,
            std::max(0.0, double(delay))};
    add(ticking_ ? pendingTimers_ : timers_, std::move(t));
}

void Scheduler::unschedule(Ref* target, const std::string& key) {
    auto it = targets_.find(target);
    if (it == targets_.end()) {
        return;
    }
    for (auto* list : {&timers_, &pendingTimers_}) {
        for (auto& t : *list) {
            if (t.target == target && t.epoch == it->second.epoch && !t.removed && t.key == key) {
                t.removed = true;
                dirty_ = true;
            }
        }
    }
}

bool Scheduler::isScheduled(Ref* target, const std::string& key) const {
    for (const auto* list : {&timers_, &pendingTimers_}) {
        for (const auto& t : *list) {
            if (t.target == target && t.key == key && liveState(t.target, t.epoch, t.removed)) {
                return true;
            }
        }
    }
    return false;
}

// For a target already known, the caller's pause flag is ignored: one paused earlier stays paused
// even if something is scheduled for it with paused = false.
Scheduler::TargetState& Scheduler::fresh(Ref* target, bool paused) {
    auto [it, inserted] = targets_.try_emplace(target);
    TargetState& st = it->second;
    // A target seen for the first time (or one whose everything was dropped: possibly a
    // new object at the same address) takes the caller's pause state.
    if (inserted || st.dropped) {
        st.paused = paused;
        st.dropped = false;
    }
    return st;
}

void Scheduler::unscheduleAllForTarget(Ref* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) {
        return;
    }
    // With entries left, the state has to outlive them until the sweep. Were it erased now, a new
    // state for the same address could start at an epoch that the old entries match, and they
    // would run again.
    TargetState& st = it->second;
    if (st.entries == 0) {
        targets_.erase(it);
        return;
    }
    // Its entries go stale at once; the sweep drops them and then the state.
    ++st.epoch;
    st.paused = false;
    st.hasUpdate = false;
    st.dropped = true;
    dirty_ = true;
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
    dirty_ = true;
    // Outside a tick everything can go at once, remembered pauses included. Inside one the loops
    // still index these vectors and a callback may be running from them, so the entries stay until
    // the sweep.
    if (!ticking_) {
        updates_.clear();
        timers_.clear();
        dirty_ = false;
        targets_.clear();
    } else {
        for (auto& [target, st] : targets_) {
            ++st.epoch;
            st.paused = false;
            st.hasUpdate = false;
            st.dropped = true;
        }
    }
}

void Scheduler::pauseTarget(Ref* target) {
    // Creates the state if there is none, so a pause made before anything is scheduled is
    // remembered. Clearing dropped keeps the sweep from erasing it and fresh() from overwriting
    // it.
    TargetState& st = stateOf(target);
    st.paused = true;
    st.dropped = false;
}

void Scheduler::resumeTarget(Ref* target) {
    auto it = targets_.find(target);
    if (it != targets_.end()) {
        it->second.paused = false;
        if (it->second.entries == 0) {
            targets_.erase(it); // nothing to remember
        }
    }
}

bool Scheduler::isTargetPaused(Ref* target) const { return paused(target); }

void Scheduler::runUpdates(bool negative, float dt) {
    // Index loop: the vector is not grown during a tick (additions go to pending).
    for (size_t i = 0; i < updates_.size(); ++i) {
        UpdateEntry& e = updates_[i];
        if ((e.priority < 0) != negative) {
            continue;
        }
        // Looked up just before each call, so an earlier callback in the same tick can still pause
        // or unschedule this entry.
        const TargetState* st = liveState(e.target, e.epoch, e.removed);
        if (!st || st->paused) {
            continue;
        }
        // Keeps the target alive until the callback returns, even if the callback releases it.
        Ptr<Ref> hold(e.target);
        e.fn(dt);
    }
}

void Scheduler::fire(Timer& t, float dt) {
    t.elapsed += dt;
    // The delay replaces the interval for the first firing only. At interval 1 and steps of 0.4,
    // the timer fires on the third step, reports 1.2 and carries 0.2 over. At interval 0.1 a step
    // of 0.35 leaves 0.25, a whole interval or more, which is discarded.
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
    // repeat counts the firings after the first, so 2 gives three in all. The mark is set before
    // the callback, which can therefore schedule the same key anew without losing the new timer.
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
        const TargetState* st = liveState(t.target, t.epoch, t.removed);
        if (!st || st->paused) {
            continue;
        }
        fire(t, dt);
    }
    ticking_ = false;
    sweep();
}

void Scheduler::sweep() {
    if (dirty_) {
        std::vector<Ref*> emptied;
        // Each dead entry lowers its target's count as it goes. With two stale timers and one new
        // one the count falls from 3 to 1 and the state stays.
        auto dead = [&](auto& e) {
            if (liveState(e.target, e.epoch, e.removed)) {
                return false;
            }
            auto it = targets_.find(e.target);
            if (it != targets_.end() && --it->second.entries == 0 && it->second.dropped) {
                emptied.push_back(e.target);
            }
            return true;
        };
        std::erase_if(updates_, dead);
        std::erase_if(timers_, dead);
        std::erase_if(pendingUpdates_, dead);
        std::erase_if(pendingTimers_, dead);
        for (Ref* target : emptied) {
            auto it = targets_.find(target);
            if (it != targets_.end() && it->second.dropped && it->second.entries == 0) {
                targets_.erase(it);
            }
        }
        dirty_ = false;
    }
    // Merged after the dead entries are gone. These were counted by add() when they were
    // scheduled, so the count is left alone here.
    for (auto& e : pendingUpdates_) {
        auto at = std::upper_bound(updates_.begin(), updates_.end(), e, byPriority<UpdateEntry>);
        updates_.insert(at, std::move(e));
    }
    pendingUpdates_.clear();
    for (auto& t : pendingTimers_) {
        timers_.push_back(std::move(t));
    }
    pendingTimers_.clear();
}

} // namespace engine
