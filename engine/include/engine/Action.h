#pragma once

#include "engine/Ref.h"

namespace engine {

class Node;

// A small object that changes its target over time. The action manager steps it once
// per frame with the frame's delta until it is done.
//
// step() consumes the delta and returns the part of it left over once the action has
// finished (0 while it runs): a sequence hands the rest of a frame to its next action, so
// a chain of actions takes exactly the sum of its durations.
class Action : public Ref {
public:
    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual double step(double dt) = 0;
    virtual bool isDone() const = 0;

    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Node* target_ = nullptr; // not owned: the target owns its actions through the manager
    int tag_ = -1;
};

// An action with a length in seconds.
class FiniteTimeAction : public Action {
public:
    double getDuration() const { return duration_; }

protected:
    double duration_ = 0;
};

// Runs over its duration, mapping elapsed time to progress t in [0, 1] through update(t).
// The last step always calls update(1), so an action ends exactly at its end value.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    double step(double dt) override;
    bool isDone() const override { return done_; }
    double getElapsed() const { return elapsed_; }
    virtual void update(float t) = 0;

protected:
    explicit ActionInterval(double duration);

private:
    double elapsed_ = 0;
    bool done_ = false;
};

// Happens at once, when reached.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    double step(double dt) override;
    bool isDone() const override { return done_; }
    virtual void execute() = 0;

private:
    bool done_ = false;
};

} // namespace engine
