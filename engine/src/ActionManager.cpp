/*
 * Steps the actions of each node once per frame, in the order the nodes and actions were added.
 * Each target has an entry on the heap and index_ maps the node to its position in entries_.
 * Removal only empties slots or marks entries, because it may come from inside a running action;
 * compact() erases them at the end of update() and rebuilds the index. Positions therefore hold
 * still while actions run.
 */
#include "engine/ActionManager.h"

#include <algorithm>

#include "engine/Node.h"

namespace engine {

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Entry* ActionManager::find(Node* target) {
    auto it = index_.find(target);
    return it == index_.end() ? nullptr : entries_[it->second].get();
}

const ActionManager::Entry* ActionManager::find(Node* target) const {
    auto it = index_.find(target);
    return it == index_.end() ? nullptr : entries_[it->second].get();
}

void ActionManager::addAction(const Ptr<Action>& action, Node* target, bool paused) {
    if (!action || !target) {
        return;
    }
    // The paused argument counts only for a new or revived entry; a target that already has a live
    // entry keeps its own state.
    Entry* e = find(target);
    if (!e) {
        index_[target] = entries_.size();
        entries_.push_back(std::make_unique<Entry>());
        e = entries_.back().get();
        e->target = target;
        e->paused = paused;
    } else if (e->removed) {
        e->removed = false; // emptied earlier in this frame, alive again
        e->paused = paused;
    }
    e->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action) {
        return;
    }
    // An action that has been stopped has no target, and null is never indexed, so removing it
    // again ends here.
    Entry* e = find(action->getTarget());
    if (!e) {
        return;
    }
    for (auto& slot : e->actions) {
        if (slot.get() == action) {
            // The extra reference keeps the action alive through stop() once its slot is empty.
            Ptr<Action> hold = slot;
            slot.reset();
            dirty_ = true;
            hold->stop();
            break;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Action* a = getActionByTag(tag, target)) {
        removeAction(a);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* e = find(target);
    if (!e) {
        return;
    }
    // Actions are moved out and the entry marked before the first stop(), so an action that a
    // stop() adds revives the entry and is not swept away with the old ones.
    std::vector<Ptr<Action>> stopped;
    for (auto& slot : e->actions) {
        if (slot) {
            stopped.push_back(std::move(slot));
            slot.reset();
        }
    }
    e->removed = true;
    dirty_ = true;
    for (auto& a : stopped) {
        a->stop();
    }
}

void ActionManager::forgetTarget(Node* target) {
    Entry* e = find(target);
    if (!e) {
        return;
    }
    // No stop() here, unlike removeAllActionsFromTarget(): a stop() may write to the target, as
    // Animate does when it restores a frame. The actions are released on return, after the entry
    // is marked.
    std::vector<Ptr<Action>> dropped;
    for (auto& slot : e->actions) {
        if (slot) {
            dropped.push_back(std::move(slot));
            slot.reset();
        }
    }
    e->removed = true;
    dirty_ = true;
}

void ActionManager::removeAllActions() {
    // Targets are collected first because a stop() may add an entry and reallocate entries_ during
    // the walk.
    std::vector<Node*> targets;
    for (auto& e : entries_) {
        if (!e->removed) {
            targets.push_back(e->target);
        }
    }
    for (Node* t : targets) {
        removeAllActionsFromTarget(t);
    }
}

Action* ActionManager::getActionByTag(int tag, Node* target) const {
    const Entry* e = find(target);
    if (!e) {
        return nullptr;
    }
    for (const auto& slot : e->actions) {
        if (slot && slot->getTag() == tag) {
            return slot.get();
        }
    }
    return nullptr;
}

size_t ActionManager::numberOfRunningActionsInTarget(Node* target) const {
    const Entry* e = find(target);
    if (!e) {
        return 0;
    }
    return static_cast<size_t>(
        std::count_if(e->actions.begin(), e->actions.end(), [](const auto& a) { return bool(a); }));
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = find(target)) {
        e->paused = true;
    }
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = find(target)) {
        e->paused = false;
    }
}

void ActionManager::update(float dt) {
    updating_ = true;
    // Targets added while this loop runs are stepped from the next frame on; the same goes for
    // actions added to the target being stepped.
    const size_t targetCount = entries_.size();
    for (size_t i = 0; i < targetCount; ++i) {
        Entry* e = entries_[i].get();
        if (e->paused || e->removed) {
            continue;
        }
        // The target is held while its actions run: a call action may remove its own node
        // from the tree, and the node must outlive the step that did it. Its destructor may
        // then forget it here, which marks the entry; the entry itself stays until compact().
        Ptr<Node> keep(e->target);
        const size_t actionCount = e->actions.size();
        for (size_t k = 0; k < actionCount && !e->removed; ++k) {
            if (!e->actions[k]) {
                continue;
            }
            Ptr<Action> action = e->actions[k];
            action->step(dt);
            // The step may have removed the action itself, which leaves an empty slot; comparing
            // the slot avoids a second stop().
            if (action->isDone() && k < e->actions.size() && e->actions[k] == action) {
                e->actions[k].reset();
                dirty_ = true;
                action->stop();
            }
        }
    }
    updating_ = false;
    compact();
}

void ActionManager::compact() {
    if (!dirty_) {
        return;
    }
    dirty_ = false;
    for (auto& e : entries_) {
        std::erase_if(e->actions, [](const Ptr<Action>& a) { return !a; });
        // The paused flag goes with the emptied entry, so the next addAction() for this node sets
        // it afresh.
        if (e->actions.empty()) {
            e->removed = true;
        }
    }
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->removed; });
    // Erasing shifts positions: with A, B, C at 0, 1, 2, losing B moves C to 1.
    index_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        index_[entries_[i]->target] = i;
    }
}

} // namespace engine
