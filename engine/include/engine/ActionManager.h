#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Action.h"

namespace engine {

// Steps the running actions, target by target in the order targets first ran an
// action, and each target's actions in the order they were started.
//
// Actions may start or stop actions on any target (their own included) while being
// stepped: a target's list is only marked during its step and compacted afterwards, and
// the action being stepped and its target are held by strong references, so an action
// may remove (and so release) its own node. Stopping is O(1) outside the
// step too: the lists are compacted once, at the end of the next update, so ending a
// scene of many animated nodes costs no more than the nodes.
class ActionManager {
public:
    ~ActionManager();

    void addAction(const Ptr<Action>& action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    // For a target being destroyed: its actions are dropped without stop(), which would
    // reach into the half-destroyed object (a frame animation restoring its picture).
    void forgetTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, Node* target) const;
    size_t numberOfRunningActionsInTarget(Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct Entry {
        Node* target = nullptr;
        std::vector<Ptr<Action>> actions; // empty slots are actions stopped mid-step
        bool paused = false;
        bool removed = false;
    };
    Entry* find(Node* target);
    const Entry* find(Node* target) const;
    void compact();

    std::vector<std::unique_ptr<Entry>> entries_; // stable addresses while stepping
    std::unordered_map<Node*, size_t> index_;
    bool updating_ = false;
    bool dirty_ = false;
};

} // namespace engine
