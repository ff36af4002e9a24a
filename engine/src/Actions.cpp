/*
 * Implements the concrete actions and the ones that combine them. An interval action reads the
 * node's state when it starts and computes each new value from that state and the progress t,
 * while an instant one acts in execute(). Sequence, Spawn and Repeat drive their children through
 * startWithTarget(), step(), isDone() and stop(), and carry unused time from one child to the next
 * or back to their caller. A child may run code that stops its own parent, so a parent that goes
 * on to start another child checks target_ first.
 */
#include "engine/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"

namespace engine {
namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

Vec2 lerp(Vec2 a, Vec2 b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }

// Bernstein form: the weights sum to 1, so t = 0 gives a and t = 1 gives d. At t = 0.5 they are
// 1/8, 3/8, 3/8 and 1/8.
float cubic(float a, float b, float c, float d, float t) {
    float u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

float quadratic(float a, float b, float c, float t) {
    float u = 1 - t;
    return u * u * a + 2 * u * t * b + t * t * c;
}

} // namespace

// ---- moves --------------------------------------------------------------------------

Ptr<MoveTo> MoveTo::create(double duration, Vec2 to) { return adopt(new MoveTo(duration, to)); }

// The start position is read here and not at creation, so a move waiting in a Sequence begins
// where the previous action left the node.
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getPosition();
}

// The end value is set directly, since from + (to - from) can miss it by a float rounding error.
void MoveTo::update(float t) { target_->setPosition(t >= 1 ? to_ : lerp(from_, to_, t)); }

Ptr<MoveBy> MoveBy::create(double duration, Vec2 delta) {
    return adopt(new MoveBy(duration, delta));
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getPosition();
}

// Computed from the fixed start, not added to the current position, so rounding does not build up
// over frames. Position changes made by others during the move are overwritten.
void MoveBy::update(float t) { target_->setPosition(from_ + delta_ * t); }

// ---- rotations ----------------------------------------------------------------------

Ptr<RotateTo> RotateTo::create(double duration, float degrees) {
    return adopt(new RotateTo(duration, degrees));
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getRotation();
}

// Plain interpolation of the degrees with no search for the shorter way: from 350 to 10 the node
// turns back through 180, not forward by 20.
void RotateTo::update(float t) { target_->setRotation(t >= 1 ? to_ : lerp(from_, to_, t)); }

Ptr<RotateBy> RotateBy::create(double duration, float degrees) {
    return adopt(new RotateBy(duration, degrees));
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getRotation();
}

void RotateBy::update(float t) { target_->setRotation(from_ + delta_ * t); }

// ---- Bezier -------------------------------------------------------------------------

Ptr<BezierTo> BezierTo::create(double duration, const BezierConfig& c) {
    return adopt(new BezierTo(duration, c, false));
}

Ptr<BezierBy> BezierBy::create(double duration, const BezierConfig& c) {
    return adopt(new BezierBy(duration, c));
}

void BezierTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getPosition();
}

// In the relative form the curve starts at the origin and is shifted by from_, so control points
// and end are offsets. From (100, 50) with end (20, 0), the relative curve ends at (120, 50) and
// the absolute one at (20, 0).
void BezierTo::update(float t) {
    Vec2 o = relative_ ? from_ : Vec2{};
    Vec2 p0 = relative_ ? Vec2{} : from_;
    Vec2 p1 = config_.control1, p2 = config_.control2, p3 = config_.end;
    target_->setPosition(o + Vec2{cubic(p0.x, p1.x, p2.x, p3.x, t), cubic(p0.y, p1.y, p2.y, p3.y, t)});
}

Ptr<QuadBezierTo> QuadBezierTo::create(double duration, Vec2 control, Vec2 end) {
    return adopt(new QuadBezierTo(duration, control, end, false));
}

Ptr<QuadBezierBy> QuadBezierBy::create(double duration, Vec2 control, Vec2 end) {
    return adopt(new QuadBezierBy(duration, control, end));
}

void QuadBezierTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getPosition();
}

// Same scheme as BezierTo::update(), with a single control point.
void QuadBezierTo::update(float t) {
    Vec2 o = relative_ ? from_ : Vec2{};
    Vec2 p0 = relative_ ? Vec2{} : from_;
    target_->setPosition(o + Vec2{quadratic(p0.x, control_.x, end_.x, t),
                                  quadratic(p0.y, control_.y, end_.y, t)});
}

// ---- fades, scale -------------------------------------------------------------------

Ptr<FadeTo> FadeTo::create(double duration, uint8_t opacity) {
    return adopt(new FadeTo(duration, opacity));
}
Ptr<FadeIn> FadeIn::create(double duration) { return adopt(new FadeIn(duration)); }
Ptr<FadeOut> FadeOut::create(double duration) { return adopt(new FadeOut(duration)); }

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}

// Rounds to the nearest step instead of truncating: halfway from 0 to 255 is 127.5, which becomes
// 128. The clamp keeps the value in range before the narrowing cast.
void FadeTo::update(float t) {
    float v = lerp(float(from_), float(to_), t);
    target_->setOpacity(static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
}

Ptr<ScaleTo> ScaleTo::create(double duration, float scale) {
    return adopt(new ScaleTo(duration, scale, scale));
}
Ptr<ScaleTo> ScaleTo::create(double duration, float sx, float sy) {
    return adopt(new ScaleTo(duration, sx, sy));
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    fromX_ = target->getScaleX();
    fromY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (t >= 1) {
        target_->setScale(toX_, toY_);
    } else {
        target_->setScale(lerp(fromX_, toX_, t), lerp(fromY_, toY_, t));
    }
}

Ptr<DelayTime> DelayTime::create(double duration) { return adopt(new DelayTime(duration)); }

// ---- instants -----------------------------------------------------------------------

Ptr<CallFunc> CallFunc::create(std::function<void()> fn) {
    return adopt(new CallFunc(std::move(fn)));
}

void CallFunc::execute() {
    // Calling an empty std::function would throw, so an action without a function does nothing.
    if (fn_) {
        fn_();
    }
}

Ptr<Show> Show::create() { return adopt(new Show()); }
void Show::execute() { target_->setVisible(true); }
Ptr<Hide> Hide::create() { return adopt(new Hide()); }
void Hide::execute() { target_->setVisible(false); }

// ---- composition --------------------------------------------------------------------

Sequence::Sequence(std::vector<Ptr<FiniteTimeAction>> actions) : actions_(std::move(actions)) {
    // Null entries are dropped here, which lets the other methods use each child without a check.
    std::erase_if(actions_, [](const auto& a) { return !a; });
    for (const auto& a : actions_) {
        duration_ += a->getDuration();
    }
}

Ptr<Sequence> Sequence::create(std::vector<Ptr<FiniteTimeAction>> actions) {
    return adopt(new Sequence(std::move(actions)));
}

// Only the first child is started; step() starts each later one when its turn comes, so that it
// reads the node's state at that moment.
void Sequence::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    current_ = 0;
    if (!actions_.empty()) {
        actions_[0]->startWithTarget(target);
    }
}

// Children before current_ were stopped by step() as they finished and those after it have not
// started, so just the current one needs stopping.
void Sequence::stop() {
    if (current_ < actions_.size()) {
        actions_[current_]->stop();
    }
    Action::stop();
}

// Runs as many children as dt covers. With two children of 0.5 s and a dt of 0.6, the first
// returns 0.1, the second starts and is stepped by 0.1 in the same frame, and 0 is returned.
double Sequence::step(double dt) {
    // The target is read before each step: a call-function may stop this very sequence.
    while (current_ < actions_.size()) {
        Node* target = target_;
        Ptr<FiniteTimeAction> a = actions_[current_];
        double left = a->step(dt);
        if (!a->isDone()) {
            return 0;
        }
        a->stop();
        ++current_;
        // A null target_ means the child's step stopped this sequence, so the next child must not
        // start.
        if (!target_ || current_ >= actions_.size()) {
            return left;
        }
        actions_[current_]->startWithTarget(target);
        dt = left;
    }
    // Reached with no child left to run, as in an empty sequence: the whole dt goes back unused.
    return dt;
}

Spawn::Spawn(std::vector<Ptr<FiniteTimeAction>> actions) : actions_(std::move(actions)) {
    std::erase_if(actions_, [](const auto& a) { return !a; });
    for (const auto& a : actions_) {
        // Children run side by side, so the longest one sets the length.
        duration_ = std::max(duration_, a->getDuration());
    }
}

Ptr<Spawn> Spawn::create(std::vector<Ptr<FiniteTimeAction>> actions) {
    return adopt(new Spawn(std::move(actions)));
}

void Spawn::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    for (auto& a : actions_) {
        a->startWithTarget(target);
    }
}

void Spawn::stop() {
    for (auto& a : actions_) {
        if (!a->isDone()) {
            a->stop();
        }
    }
    Action::stop();
}

// The time left over is that of the child that finishes last. With children of 0.2 s and 0.5 s and
// a first dt of 0.6, they return 0.4 and 0.1, and the result is 0.1.
double Spawn::step(double dt) {
    double left = dt;
    for (auto& a : actions_) {
        if (!a->isDone()) {
            left = std::min(left, a->step(dt));
        }
    }
    return isDone() ? left : 0;
}

// all_of is true for an empty list, so a spawn without children is done at once and returns its
// full dt.
bool Spawn::isDone() const {
    return std::all_of(actions_.begin(), actions_.end(), [](const auto& a) { return a->isDone(); });
}

Repeat::Repeat(const Ptr<FiniteTimeAction>& inner, unsigned times) : inner_(inner), times_(times) {
    duration_ = inner ? inner->getDuration() * times : 0;
}

Ptr<Repeat> Repeat::create(const Ptr<FiniteTimeAction>& inner, unsigned times) {
    // The null result can be passed on: Sequence and Spawn drop null children, and
    // ActionManager::addAction() ignores a null action.
    if (!inner) {
        return nullptr;
    }
    return adopt(new Repeat(inner, times));
}

void Repeat::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    count_ = 0;
    if (times_ > 0) {
        inner_->startWithTarget(target);
    }
}

void Repeat::stop() {
    // After the last round step() has already stopped the inner action, and with times_ at 0 it
    // was never started.
    if (count_ < times_) {
        inner_->stop();
    }
    Action::stop();
}

// One call may finish several rounds. With an inner length of 0.1 s, three rounds and a dt of
// 0.25, two rounds finish and the third begins with 0.05.
double Repeat::step(double dt) {
    while (count_ < times_) {
        Node* target = target_;
        double left = inner_->step(dt);
        if (!inner_->isDone()) {
            return 0;
        }
        inner_->stop();
        ++count_;
        if (!target_ || count_ >= times_) {
            return left;
        }
        inner_->startWithTarget(target);
        // Judged by length, so a CallFunc repeated five times needs five frames. The final round
        // returns above and hands its time on.
        if (inner_->getDuration() <= 0) {
            return 0; // an instant inner action runs once per frame
        }
        dt = left;
    }
    return dt;
}

Ptr<RepeatForever> RepeatForever::create(const Ptr<FiniteTimeAction>& inner) {
    if (!inner) {
        return nullptr;
    }
    return adopt(new RepeatForever(inner));
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

// Returns 0 in every case, since a loop without an end has no time to give back.
double RepeatForever::step(double dt) {
    Node* target = target_;
    double left = inner_->step(dt);
    // Each round restarts with the time the last one left over, so a loop keeps its
    // period exactly; a loop of no length goes round once per frame.
    // Restarted without stop(): what an inner action undoes on stop (a frame animation
    // restoring its first picture) happens once, when the whole loop is stopped.
    while (inner_->isDone() && target_) {
        inner_->startWithTarget(target);
        // Without the length test, an instant inner action would finish again with its time intact
        // and the loop would never end.
        if (inner_->getDuration() <= 0 || left <= 0) {
            break;
        }
        left = inner_->step(left);
    }
    return 0;
}

} // namespace engine
