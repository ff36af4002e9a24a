/*
 * Passes touches to registered delegates: targeted ones are offered touches one by one and may
 * claim them, then standard ones get whatever is left as a group. Each touch is one object, kept
 * in active_ by its id from its beginning until it ends or is cancelled, and claims are matched by
 * that object's address. Callbacks may register or remove delegates, so dispatching_ counts the
 * dispatches under way. While it is above zero, removals only mark handlers and additions wait;
 * the outermost dispatch applies both when it finishes.
 */
#include "engine/TouchDispatcher.h"

#include <algorithm>

namespace engine {
namespace {
// Lower priority numbers come first, and equal ones go by sequence: (0, 5) is before (1, 2), and
// (0, 2) is before (0, 5).
bool before(int pa, unsigned sa, int pb, unsigned sb) { return pa < pb || (pa == pb && sa < sb); }
} // namespace

void TouchDispatcher::insert(Handler h) {
    auto& list = h.targeted ? targeted_ : standard_;
    auto at = std::find_if(list.begin(), list.end(), [&](const Handler& o) {
        return before(h.priority, h.sequence, o.priority, o.sequence);
    });
    list.insert(at, std::move(h));
}

void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* d, int priority, bool swallows) {
    if (!d) {
        return;
    }
    // Registering again replaces the earlier registration, so a delegate is not called twice for
    // one touch. It loses its claims and gets a new sequence number, which puts it behind others
    // of equal priority.
    removeDelegate(d);
    Handler h{d, d, nullptr, priority, nextSequence_++, swallows, false, {}};
    if (dispatching_ > 0) {
        pendingAdd_.push_back(std::move(h));
    } else {
        insert(std::move(h));
    }
}

void TouchDispatcher::addStandardDelegate(StandardTouchDelegate* d, int priority) {
    if (!d) {
        return;
    }
    removeDelegate(d);
    Handler h{d, nullptr, d, priority, nextSequence_++, false, false, {}};
    if (dispatching_ > 0) {
        pendingAdd_.push_back(std::move(h));
    } else {
        insert(std::move(h));
    }
}

// Keys are compared as plain addresses, so this needs the same interface pointer that was
// registered; an object with several bases can have a different address for each.
void TouchDispatcher::removeDelegate(const void* d) {
    std::erase_if(pendingAdd_, [d](const Handler& h) { return h.key == d; });
    for (auto* list : {&targeted_, &standard_}) {
        for (auto& h : *list) {
            if (h.key == d && !h.removed) {
                // Marked rather than erased, because a running dispatch holds an index into the
                // list, and erasing would shift the handlers behind it.
                h.removed = true;
                h.claimed.clear();
                if (dispatching_ > 0) {
                    pendingRemove_.push_back(d);
                }
            }
        }
    }
    if (dispatching_ == 0) {
        for (auto* list : {&targeted_, &standard_}) {
            std::erase_if(*list, [](const Handler& h) { return h.removed; });
        }
    }
}

void TouchDispatcher::removeAllDelegates() {
    pendingAdd_.clear();
    for (auto* list : {&targeted_, &standard_}) {
        for (auto& h : *list) {
            // During a dispatch the marks are enough to keep the rest of it from calling these
            // handlers.
            h.removed = true;
            h.claimed.clear();
        }
    }
    if (dispatching_ == 0) {
        targeted_.clear();
        standard_.clear();
    }
}

void TouchDispatcher::setPriority(const void* d, int priority) {
    // Waiting additions are included, so that they are inserted with the new priority.
    for (auto* list : {&targeted_, &standard_, &pendingAdd_}) {
        for (auto& h : *list) {
            if (h.key == d && !h.removed) {
                h.priority = priority;
            }
        }
    }
    // Sorting during a dispatch would put other handlers under its running index, so that some
    // could be skipped or called twice.
    if (dispatching_ == 0) {
        for (auto* list : {&targeted_, &standard_}) {
            std::stable_sort(list->begin(), list->end(), [](const Handler& a, const Handler& b) {
                return before(a.priority, a.sequence, b.priority, b.sequence);
            });
        }
    }
}

// A delegate added during a dispatch counts as registered while it still waits, and one marked as
// removed no longer does.
bool TouchDispatcher::isRegistered(const void* d) const {
    for (const auto* list : {&targeted_, &standard_, &pendingAdd_}) {
        for (const auto& h : *list) {
            if (h.key == d && !h.removed) {
                return true;
            }
        }
    }
    return false;
}

void TouchDispatcher::applyPending() {
    for (auto* list : {&targeted_, &standard_}) {
        // A delegate registered again during the dispatch has its marked entry dropped here, and
        // its new one comes in below.
        std::erase_if(*list, [](const Handler& h) { return h.removed; });
    }
    pendingRemove_.clear();
    std::vector<Handler> adds;
    adds.swap(pendingAdd_);
    for (auto& h : adds) {
        insert(std::move(h));
    }
}

// The touches are taken as counted references because the ended and cancelled paths have already
// dropped them from active_; this vector keeps them alive behind the raw pointers used below.
void TouchDispatcher::dispatch(Phase phase, std::vector<Ptr<Touch>> touches) {
    if (!enabled_ || touches.empty()) {
        return;
    }
    ++dispatching_;
    std::vector<Touch*> remaining;
    for (auto& t : touches) {
        remaining.push_back(t.get());
    }

    // The list does not grow during a dispatch (additions wait), so indices stay valid.
    for (size_t i = 0; i < targeted_.size() && !remaining.empty(); ++i) {
        // A copy is walked because swallowing erases from remaining inside the loop.
        std::vector<Touch*> offered = remaining;
        for (Touch* t : offered) {
            Handler& h = targeted_[i];
            // Tested before each touch, since the delegate may have been removed in its callback
            // for the previous one.
            if (h.removed) {
                break;
            }
            bool take = false;
            if (phase == Phase::Began) {
                if (h.targeted->onTouchBegan(t)) {
                    // The callback may have removed its own delegate. No claim is recorded then,
                    // but the touch still counts as taken, so a swallowing handler keeps it from
                    // the others.
                    Handler& again = targeted_[i];
                    if (!again.removed) {
                        again.claimed.push_back(t);
                    }
                    take = true;
                }
            } else {
                auto it = std::find(h.claimed.begin(), h.claimed.end(), t);
                if (it == h.claimed.end()) {
                    // An unclaimed touch stays in remaining for the handlers that follow.
                    continue;
                }
                take = true;
                if (phase != Phase::Moved) {
                    // The claim goes before the callback runs: the callback may remove the
                    // delegate, which clears the claims and would leave this iterator invalid.
                    h.claimed.erase(it);
                }
                TargetedTouchDelegate* d = h.targeted;
                if (phase == Phase::Moved) {
                    d->onTouchMoved(t);
                } else if (phase == Phase::Ended) {
                    d->onTouchEnded(t);
                } else {
                    d->onTouchCancelled(t);
                }
            }
            // With handlers A and B both claiming a touch, B is offered it only if A, being first,
            // does not swallow. The same holds for later moves and the end, so a swallowed touch
            // never reaches the standard delegates.
            if (take && targeted_[i].swallows) {
                std::erase(remaining, t);
            }
        }
    }

    if (!remaining.empty()) {
        for (size_t i = 0; i < standard_.size(); ++i) {
            if (standard_[i].removed) {
                continue;
            }
            StandardTouchDelegate* d = standard_[i].standard;
            switch (phase) {
            case Phase::Began:
                d->onTouchesBegan(remaining);
                break;
            case Phase::Moved:
                d->onTouchesMoved(remaining);
                break;
            case Phase::Ended:
                d->onTouchesEnded(remaining);
                break;
            case Phase::Cancelled:
                d->onTouchesCancelled(remaining);
                break;
            }
        }
    }

    // A dispatch started from a callback brings the count from 2 back to 1 and leaves the lists
    // alone, as the outer loop is still walking them.
    if (--dispatching_ == 0) {
        applyPending();
    }
}

void TouchDispatcher::touchesBegan(const std::vector<std::pair<int, Vec2>>& touches) {
    std::vector<Ptr<Touch>> list;
    for (const auto& [id, p] : touches) {
        Ptr<Touch> t = adopt(new Touch(id, p));
        active_[id] = t;
        list.push_back(t);
    }
    dispatch(Phase::Began, std::move(list));
}

void TouchDispatcher::touchesMoved(const std::vector<std::pair<int, Vec2>>& touches) {
    std::vector<Ptr<Touch>> list;
    for (const auto& [id, p] : touches) {
        // Ids without an active touch are passed over; if none remains, dispatch returns at once
        // on the empty list.
        auto it = active_.find(id);
        if (it != active_.end()) {
            it->second->moveTo(p);
            list.push_back(it->second);
        }
    }
    dispatch(Phase::Moved, std::move(list));
}

void TouchDispatcher::touchesEnded(const std::vector<std::pair<int, Vec2>>& touches) {
    std::vector<Ptr<Touch>> list;
    for (const auto& [id, p] : touches) {
        auto it = active_.find(id);
        if (it != active_.end()) {
            if (!(it->second->getLocation() == p)) {
                it->second->moveTo(p);
            }
            list.push_back(it->second);
            // Dropped before the callbacks run, so a cancelAll called from one of them does not
            // cancel this touch after its end.
            active_.erase(it);
        }
    }
    dispatch(Phase::Ended, std::move(list));
}

// The positions given are not used: a cancelled touch keeps its last known location.
void TouchDispatcher::touchesCancelled(const std::vector<std::pair<int, Vec2>>& touches) {
    std::vector<Ptr<Touch>> list;
    for (const auto& [id, p] : touches) {
        auto it = active_.find(id);
        if (it != active_.end()) {
            list.push_back(it->second);
            active_.erase(it);
        }
    }
    dispatch(Phase::Cancelled, std::move(list));
}

void TouchDispatcher::cancelAll() {
    std::vector<Ptr<Touch>> list;
    for (auto& [id, t] : active_) {
        list.push_back(t);
    }
    // Emptied before dispatching, so a callback that calls this again finds nothing left to
    // cancel.
    active_.clear();
    dispatch(Phase::Cancelled, std::move(list));
}

} // namespace engine
