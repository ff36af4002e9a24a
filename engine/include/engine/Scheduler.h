#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class ActionManager;

// Per-frame updates and timers, per target.
//
// One frame (tick) runs, in order: every update callback of priority < 0, the actions,
// the update callbacks of priority >= 0 (lower first, equal in order of scheduling), then
// the timers in order of scheduling. Paused targets are skipped.
//
// Callbacks may schedule, unschedule, pause or resume anything, themselves and their own
// target included: entries are only marked during a tick and swept after it; entries
// added during a tick start on the next one. Dropping everything of a target is O(1)
// (its entries go stale and are swept at the end of the next tick), so ending a scene of
// many nodes costs no more than the nodes. A target is held by a strong reference
// while its callback runs, so a callback that drops the last other reference to its
// target does not pull the object out from under itself.
class Scheduler {
public:
    using UpdateFn = std::function<void(float)>;
    static constexpr unsigned kRepeatForever = 0xffffffffu;

    Scheduler();
    ~Scheduler();

    void setActionManager(ActionManager* manager) { actionManager_ = manager; }

    // Replaces an earlier update of the same target.
    void scheduleUpdate(Ref* target, int priority, bool paused, UpdateFn fn);
    void unscheduleUpdate(Ref* target);

    // A timer fires after `delay`, then every `interval` (0: every frame); `repeat` is the
    // number of firings after the first. At most one firing per frame. Scheduling an
    // existing (target, key) updates its interval, repeat and delay and keeps its
    // callback running state.
    void schedule(Ref* target, const std::string& key, UpdateFn fn, float interval,
                  unsigned repeat, float delay, bool paused);
    void unschedule(Ref* target, const std::string& key);
    bool isScheduled(Ref* target, const std::string& key) const;
    void unscheduleAllForTarget(Ref* target);
    void unscheduleAll();

    void pauseTarget(Ref* target);
    void resumeTarget(Ref* target);
    bool isTargetPaused(Ref* target) const;

    // Scales every dt handed out (1 = real time).
    void setTimeScale(float s) { timeScale_ = s; }

    void update(float dt);

private:
    struct UpdateEntry {
        Ref* target;
        unsigned epoch; // the target's epoch when scheduled: stale once it moves on
        int priority;
        unsigned sequence;
        UpdateFn fn;
        bool removed = false;
    };
    struct Timer {
        Ref* target;
        unsigned epoch;
        std::string key;
        UpdateFn fn;
        double interval;
        unsigned repeat;
        double delay;
        double elapsed = 0;
        unsigned timesFired = 0;
        bool removed = false;
    };
    struct TargetState {
        bool paused = false;
        unsigned epoch = 0;   // bumped when everything of the target is dropped
        int entries = 0;      // entries of any epoch still in the lists
        bool hasUpdate = false;
        bool dropped = false; // forget the state once its stale entries are swept
    };

    TargetState& stateOf(Ref* target);
    // The target's state when the entry is current, else null (removed or stale).
    const TargetState* liveState(Ref* target, unsigned epoch, bool removed) const;
    bool paused(Ref* target) const;
    template <class Entry> void add(std::vector<Entry>& list, Entry entry);
    TargetState& fresh(Ref* target, bool paused);
    void runUpdates(bool negative, float dt);
    void fire(Timer& t, float dt);
    void sweep();

    ActionManager* actionManager_ = nullptr;
    std::vector<UpdateEntry> updates_;  // sorted by (priority, sequence)
    std::vector<Timer> timers_;         // in order of scheduling
    std::vector<UpdateEntry> pendingUpdates_;
    std::vector<Timer> pendingTimers_;
    std::unordered_map<Ref*, TargetState> targets_;
    unsigned nextSequence_ = 0;
    bool ticking_ = false;
    bool dirty_ = false;
    float timeScale_ = 1;
};

} // namespace engine
