/*
 * Declares the actions that move, turn, scale, fade, show, hide, wait and call back, and the ones
 * that combine others. The interval actions leave timing to ActionInterval::step() and supply
 * update(t); the instant ones supply execute(). Sequence, Spawn, Repeat and RepeatForever write
 * their own step(), start and stop, because they have to pass these on to the actions they hold.
 * Those are held as FiniteTimeAction, so combinations can be nested, except RepeatForever, which
 * has no length and does not fit inside another.
 */
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

// Only the end point is given at creation; the start depends on the target, which is not known
// until startWithTarget().
class MoveTo : public ActionInterval {
public:
    static Ptr<MoveTo> create(double duration, Vec2 to);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveTo(double duration, Vec2 to) : ActionInterval(duration), to_(to) {}
    Vec2 from_;
    Vec2 to_;
};

// Holds an offset instead of an end point, so under Repeat each round can carry on from where the
// last one ended.
class MoveBy : public ActionInterval {
public:
    static Ptr<MoveBy> create(double duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    MoveBy(double duration, Vec2 delta) : ActionInterval(duration), delta_(delta) {}
    Vec2 from_;
    Vec2 delta_;
};

// Turns straight from the current angle to the given one (no wrapping to the short way:
// 0 to 350 turns 350 degrees clockwise).
class RotateTo : public ActionInterval {
public:
    static Ptr<RotateTo> create(double duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    RotateTo(double duration, float to) : ActionInterval(duration), to_(to) {}
    float from_ = 0;
    float to_;
};

// The signed turn is kept as given, so its size may exceed 360 degrees.
class RotateBy : public ActionInterval {
public:
    static Ptr<RotateBy> create(double duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    RotateBy(double duration, float delta) : ActionInterval(duration), delta_(delta) {}
    float from_ = 0;
    float delta_;
};

// Cubic Bezier from the current position through two control points to an end point.
struct BezierConfig {
    // Whether the three points are positions or offsets is not recorded here: BezierTo takes them
    // as positions, BezierBy as offsets from the start. The same values give different curves in
    // the two.
    Vec2 control1;
    Vec2 control2;
    Vec2 end;
};

class BezierTo : public ActionInterval {
public:
    static Ptr<BezierTo> create(double duration, const BezierConfig& c);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // The flag is all that sets BezierBy apart; it inherits startWithTarget() and update() from
    // here, so a change to either must hold for both meanings of the points.
    BezierTo(double duration, const BezierConfig& c, bool relative)
        : ActionInterval(duration), config_(c), relative_(relative) {}
    BezierConfig config_;
    bool relative_;
    Vec2 from_;
};

// The same with every point relative to the start.
class BezierBy : public BezierTo {
public:
    static Ptr<BezierBy> create(double duration, const BezierConfig& c);

private:
    BezierBy(double duration, const BezierConfig& c) : BezierTo(duration, c, true) {}
};

// Quadratic Bezier from the current position through one control point to an end point.
class QuadBezierTo : public ActionInterval {
public:
    static Ptr<QuadBezierTo> create(double duration, Vec2 control, Vec2 end);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    QuadBezierTo(double duration, Vec2 control, Vec2 end, bool relative)
        : ActionInterval(duration), control_(control), end_(end), relative_(relative) {}
    Vec2 control_;
    Vec2 end_;
    bool relative_;
    Vec2 from_;
};

// Adds no behaviour of its own: it passes true for the relative flag, and the control and end
// points then count from the start position.
class QuadBezierBy : public QuadBezierTo {
public:
    static Ptr<QuadBezierBy> create(double duration, Vec2 control, Vec2 end);

private:
    QuadBezierBy(double duration, Vec2 control, Vec2 end)
        : QuadBezierTo(duration, control, end, true) {}
};

// Opacity is a uint8_t from 0 to 255. A larger number wraps on conversion, so 256 would arrive as
// 0.
class FadeTo : public ActionInterval {
public:
    static Ptr<FadeTo> create(double duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FadeTo(double duration, uint8_t to) : ActionInterval(duration), to_(to) {}
    uint8_t from_ = 0;
    uint8_t to_;
};

// To full opacity from the current one.
class FadeIn : public FadeTo {
public:
    // Hides FadeTo's create(), so an end opacity cannot be passed through FadeIn; FadeOut does the
    // same.
    static Ptr<FadeIn> create(double duration);

private:
    explicit FadeIn(double duration) : FadeTo(duration, 255) {}
};

// To zero opacity from the current one.
class FadeOut : public FadeTo {
public:
    static Ptr<FadeOut> create(double duration);

private:
    explicit FadeOut(double duration) : FadeTo(duration, 0) {}
};

// The axes are kept apart, so an action can stretch one while the other stays as it is.
class ScaleTo : public ActionInterval {
public:
    static Ptr<ScaleTo> create(double duration, float scale);
    static Ptr<ScaleTo> create(double duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    ScaleTo(double duration, float sx, float sy) : ActionInterval(duration), toX_(sx), toY_(sy) {}
    float fromX_ = 1, fromY_ = 1;
    float toX_, toY_;
};

class DelayTime : public ActionInterval {
public:
    static Ptr<DelayTime> create(double duration);
    // Empty on purpose: the inherited step() still counts the time and hands back what is left
    // over, which is all a Sequence needs for a pause.
    void update(float) override {}

private:
    explicit DelayTime(double duration) : ActionInterval(duration) {}
};

// Whatever the function captures lives as long as this action. A captured raw pointer must stay
// valid until the call, and a captured Ptr keeps its object alive until the action is released.
class CallFunc : public ActionInstant {
public:
    static Ptr<CallFunc> create(std::function<void()> fn);
    void execute() override;

private:
    explicit CallFunc(std::function<void()> fn) : fn_(std::move(fn)) {}
    std::function<void()> fn_;
};

// As an instant it keeps the base duration of 0, so in a Sequence it adds nothing to the length;
// Hide works the same way.
class Show : public ActionInstant {
public:
    static Ptr<Show> create();
    void execute() override;
};

class Hide : public ActionInstant {
public:
    static Ptr<Hide> create();
    void execute() override;
};

// The actions one after the other; the time left over when one ends goes to the next.
class Sequence : public FiniteTimeAction {
public:
    static Ptr<Sequence> create(std::vector<Ptr<FiniteTimeAction>> actions);
    // Lets callers list actions of different types in braces, each converted to the common pointer
    // type. The elements of an initializer list are const, so the vector gets copies of the
    // pointers, not of the actions.
    static Ptr<Sequence> create(std::initializer_list<Ptr<FiniteTimeAction>> actions) {
        return create(std::vector<Ptr<FiniteTimeAction>>(actions));
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    double step(double dt) override;
    // True once the index has passed the last action; an empty sequence is done from the start, as
    // 0 >= 0.
    bool isDone() const override { return current_ >= actions_.size(); }

private:
    explicit Sequence(std::vector<Ptr<FiniteTimeAction>> actions);
    std::vector<Ptr<FiniteTimeAction>> actions_;
    // Index of the action now running; equal to the list's size when all have ended.
    size_t current_ = 0;
};

// The actions together; done when the longest is.
class Spawn : public FiniteTimeAction {
public:
    static Ptr<Spawn> create(std::vector<Ptr<FiniteTimeAction>> actions);
    static Ptr<Spawn> create(std::initializer_list<Ptr<FiniteTimeAction>> actions) {
        return create(std::vector<Ptr<FiniteTimeAction>>(actions));
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    // By the rule of Action::step(), the result is the time left after the longest action: with
    // lengths of 1 and 3 seconds, a step of 4 leaves 1, not 3.
    double step(double dt) override;
    // No index or flag is stored here, so the answer has to come from the actions themselves.
    bool isDone() const override;

private:
    explicit Spawn(std::vector<Ptr<FiniteTimeAction>> actions);
    std::vector<Ptr<FiniteTimeAction>> actions_;
};

// The inner action `times` times in all.
class Repeat : public FiniteTimeAction {
public:
    static Ptr<Repeat> create(const Ptr<FiniteTimeAction>& inner, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    double step(double dt) override;
    // Counts rounds against the limit, so with times_ at 0 it is done before any round.
    bool isDone() const override { return count_ >= times_; }

private:
    Repeat(const Ptr<FiniteTimeAction>& inner, unsigned times);
    // One object serves every round and carries its own progress, so it must not be running
    // elsewhere at the same time.
    Ptr<FiniteTimeAction> inner_;
    // Unsigned, so a negative argument would turn into a huge count.
    unsigned times_;
    unsigned count_ = 0;
};

// The inner action again and again until stopped. An inner action of no length runs
// once per frame.
class RepeatForever : public Action {
public:
    static Ptr<RepeatForever> create(const Ptr<FiniteTimeAction>& inner);
    void startWithTarget(Node* target) override;
    void stop() override;
    double step(double dt) override;
    // It never ends by itself, so it runs until it is removed from its target.
    bool isDone() const override { return false; }
    // The pointer is borrowed: it stays valid only while this action, or another Ptr, holds the
    // inner one.
    FiniteTimeAction* getInnerAction() const { return inner_.get(); }

private:
    explicit RepeatForever(const Ptr<FiniteTimeAction>& inner) : inner_(inner) {}
    Ptr<FiniteTimeAction> inner_;
};

} // namespace engine
