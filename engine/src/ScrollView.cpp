/*
 * Scrolls a container node inside a view rectangle by finger, by fling and by timed glide. The
 * offset is simply the container's position, and applyOffset moves it and reports the change to
 * the delegate. A touch records where it began, moves turn its travel into an offset, and
 * finishDrag picks a fling, a bounce back or rest. From then on update drives whatever mode_
 * names, so it needs the scheduling done in onEnter. A new touch or an unanimated offset stops the
 * motion under way.
 */
#include "engine/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/Renderer.h"

namespace engine {
namespace {

// How much of the finger's travel beyond an end the content follows.
constexpr float kResistance = 0.5f;
// A fling beyond an end of a bounceable view dies out this much faster per second.
constexpr float kOutsideDecelerationPerSecond = 1e-4f;
// Slack for float rounding, used both for offsets in isOutside and for seconds at the end of a
// glide.
constexpr float kEpsilon = 1e-6f;

// Within [lo, hi] the value passes unchanged; beyond an end only the excess is scaled. With lo =
// -200, a raw -260 is shown at -230.
float resistAxis(float raw, float lo, float hi) {
    if (raw < lo) {
        return lo + (raw - lo) * kResistance;
    }
    if (raw > hi) {
        return hi + (raw - hi) * kResistance;
    }
    return raw;
}

// The inverse of resistAxis: a shown -230 with lo = -200 gives back the raw -260.
float unresistAxis(float shown, float lo, float hi) {
    if (shown < lo) {
        return lo + (shown - lo) / kResistance;
    }
    if (shown > hi) {
        return hi + (shown - hi) / kResistance;
    }
    return shown;
}

// Walks the whole subtree, since a menu may sit at any depth in the content.
void cancelMenus(Node* node, Touch* touch) {
    if (auto* menu = dynamic_cast<Menu*>(node)) {
        menu->onTouchCancelled(touch);
    }
    for (const auto& child : node->getChildren()) {
        cancelMenus(child.get(), touch);
    }
}

} // namespace

ScrollView::ScrollView() = default;

Ptr<ScrollView> ScrollView::create(Size viewSize, const Ptr<Node>& container) {
    Ptr<ScrollView> v = adopt(new ScrollView());
    if (!v->initWithViewSize(viewSize, container)) {
        return nullptr;
    }
    return v;
}

bool ScrollView::init() {
    return initWithViewSize(Director::instance().getWinSize(), nullptr);
}

bool ScrollView::initWithViewSize(Size viewSize, const Ptr<Node>& container) {
    // Not Layer::init: that would size the container (setContentSize is the container's
    // here) to the whole screen.
    Node::setContentSize(viewSize);
    // The view's size must be set by now, because setContainer clamps the offset against it.
    setContainer(container);
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(TouchDispatcher::kMenuPriority - 1);
    // The touch stays available to menus in the content; onTouchMoved cancels it there once it
    // becomes a drag.
    setSwallowsTouches(false);
    setTouchEnabled(true);
    return true;
}

// ---- geometry -----------------------------------------------------------------------

void ScrollView::setViewSize(Size size) {
    Node::setContentSize(size);
    // A finger or a motion under way keeps control of the offset; at rest it is brought within the
    // new limits at once.
    if (!touch_ && mode_ == Motion::None) {
        applyOffset(clampOffset(getContentOffset()));
    }
}

// Swaps the content but keeps the scroll position as far as the new content's limits allow. A null
// container is replaced by an empty node, so container_ is set from here on.
void ScrollView::setContainer(const Ptr<Node>& container) {
    Vec2 offset = container_ ? container_->getPosition() : Vec2();
    if (container_) {
        removeChild(container_.get(), true);
    }
    container_ = container ? container : Node::create();
    container_->setAnchorPoint({0, 0});
    container_->setPosition(offset);
    // The new container may still hang under another node, and must leave it before it is added
    // here.
    if (container_->getParent()) {
        container_->removeFromParent(false);
    }
    addChild(container_);
    mode_ = Motion::None;
    applyOffset(clampOffset(offset));
}

// Resizes the content, not the view; setViewSize does the latter. The limits depend on this size,
// so a resting offset is clamped again.
void ScrollView::setContentSize(Size size) {
    if (!container_) {
        return;
    }
    container_->setContentSize(size);
    if (!touch_ && mode_ == Motion::None) {
        applyOffset(clampOffset(getContentOffset()));
    }
}

Size ScrollView::getContentSize() const {
    return container_ ? container_->getContentSize() : Size();
}

Vec2 ScrollView::getContentOffset() const {
    return container_ ? container_->getPosition() : Vec2();
}

// The lower limit per axis, with the container's scale counted in. A view 300 high over content
// 500 high gives y = -200, while content 200 high gives 100. On x, content narrower than the view
// gives 0.
Vec2 ScrollView::minContainerOffset() const {
    Size view = getViewSize();
    Size content = getContentSize();
    float w = content.width * (container_ ? container_->getScaleX() : 1);
    float h = content.height * (container_ ? container_->getScaleY() : 1);
    return {std::min(0.0f, view.width - w), view.height - h};
}

// Together with minContainerOffset this keeps lo <= hi on both axes, which std::clamp requires.
// Content 200 high in a view of 300 has both y limits at 100, so it is pinned with its y = 200
// edge on the view's; content 500 high may move between -200 and 0.
Vec2 ScrollView::maxContainerOffset() const {
    Size view = getViewSize();
    Size content = getContentSize();
    float h = content.height * (container_ ? container_->getScaleY() : 1);
    return {0, std::max(0.0f, view.height - h)};
}

Vec2 ScrollView::clampOffset(Vec2 o) const {
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    return {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
}

bool ScrollView::isOutside(Vec2 o) const {
    Vec2 c = clampOffset(o);
    return std::fabs(c.x - o.x) > kEpsilon || std::fabs(c.y - o.y) > kEpsilon;
}

// Drops the travel along an axis the view does not scroll, so a sideways finger neither starts a
// drag in a vertical view nor adds to its fling.
Vec2 ScrollView::maskToDirection(Vec2 v) const {
    switch (direction_) {
    case Direction::Horizontal:
        return {v.x, 0};
    case Direction::Vertical:
        return {0, v.y};
    case Direction::Both:
        break;
    }
    return v;
}

Vec2 ScrollView::resist(Vec2 raw) const {
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    return {resistAxis(raw.x, lo.x, hi.x), resistAxis(raw.y, lo.y, hi.y)};
}

Vec2 ScrollView::unresist(Vec2 shown) const {
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    return {unresistAxis(shown.x, lo.x, hi.x), unresistAxis(shown.y, lo.y, hi.y)};
}

// Does not clamp: drags and flings pass offsets beyond the ends on purpose, and other callers
// clamp first. An unchanged offset returns early, so the delegate hears of real moves only.
void ScrollView::applyOffset(Vec2 offset) {
    if (!container_ || container_->getPosition() == offset) {
        return;
    }
    container_->setPosition(offset);
    if (delegate_) {
        Ptr<Node> hold(this); // the delegate may take the view off the stage
        delegate_->scrollViewDidScroll(this);
    }
}

void ScrollView::setContentOffset(Vec2 offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kAnimatedOffsetDuration);
        return;
    }
    mode_ = Motion::None;
    applyOffset(clampOffset(offset));
}

void ScrollView::setContentOffsetInDuration(Vec2 offset, float seconds) {
    Vec2 target = clampOffset(offset);
    // No duration means a jump now, without waiting for the next update.
    if (seconds <= 0) {
        mode_ = Motion::None;
        applyOffset(target);
        return;
    }
    startGlide(target, seconds, Motion::Glide);
}

// Glides from wherever the content is at this moment; the target is taken as given, so callers
// clamp it. The mode tells a bounce from a requested glide, though update treats both alike.
void ScrollView::startGlide(Vec2 target, float seconds, Motion mode) {
    glideFrom_ = getContentOffset();
    glideTo_ = target;
    glideElapsed_ = 0;
    glideDuration_ = seconds;
    mode_ = mode;
}

// ---- touch --------------------------------------------------------------------------

bool ScrollView::ancestorsVisible() const {
    // Starts at the view itself, so its own flag counts too.
    for (const Node* n = this; n; n = n->getParent()) {
        if (!n->isVisible()) {
            return false;
        }
    }
    return true;
}

// Takes one finger at a time: while touch_ is set, further touches are refused, and the later
// handlers ignore any touch but this one.
bool ScrollView::onTouchBegan(Touch* touch) {
    if (touch_ || !isRunning() || !ancestorsVisible()) {
        return false;
    }
    Size view = getViewSize();
    // Tested in the view's own coordinates, so its position and scale are already accounted for.
    if (!Rect(0, 0, view.width, view.height)
             .containsPoint(convertToNodeSpace(touch->getLocation()))) {
        return false;
    }
    touch_ = touch;
    dragging_ = false;
    touchStart_ = touch->getLocation();
    // A finger on moving content catches it.
    mode_ = Motion::None;
    // Content caught past an end is shown with resistance applied. Undoing that here lets the
    // first move continue from the same spot: shown -230 starts at raw -260, and resist turns it
    // into -230 again.
    rawStart_ = bounceable_ ? unresist(getContentOffset()) : getContentOffset();
    lastRaw_ = rawStart_;
    pendingTravel_ = Vec2();
    sampleCount_ = 0;
    sampleNext_ = 0;
    return true;
}

void ScrollView::onTouchMoved(Touch* touch) {
    if (touch != touch_) {
        return;
    }
    Vec2 travel = maskToDirection(touch->getLocation() - touchStart_);
    if (!dragging_) {
        // Until the threshold is passed the touch may still be a tap, so nothing moves and the
        // menus keep it.
        if (travel.length() <= kDragThreshold) {
            return;
        }
        dragging_ = true;
        cancelMenusInContent(touch);
    }
    // Measured from where the touch began, so the content stays under the finger and
    // coming back to the same spot gives back the same offset.
    Vec2 raw = rawStart_ + travel;
    // Several moves may arrive between two frames; their travel adds up here until update stores
    // it as one sample. It is the finger's raw travel, not the resisted one.
    pendingTravel_ += raw - lastRaw_;
    lastRaw_ = raw;
    applyOffset(bounceable_ ? resist(raw) : clampOffset(raw));
}

void ScrollView::onTouchEnded(Touch* touch) {
    // A touch that never became a drag ends without a fling.
    if (touch == touch_) {
        finishDrag(dragging_);
    }
}

void ScrollView::onTouchCancelled(Touch* touch) {
    // A cancelled touch does not fling, but content past an end still bounces back.
    if (touch == touch_) {
        finishDrag(false);
    }
}

void ScrollView::cancelMenusInContent(Touch* touch) {
    cancelMenus(this, touch);
}

// Releases the finger and chooses what follows. The speed is the sampled travel over the sampled
// time: 10 and 14 units in two frames of 0.016 s give 24 / 0.032 = 750 units per second.
void ScrollView::finishDrag(bool fling) {
    touch_ = nullptr;
    dragging_ = false;
    Vec2 velocity;
    if (fling) {
        Vec2 travel = pendingTravel_;
        float time = 0;
        for (size_t i = 0; i < sampleCount_; ++i) {
            travel += samples_[i].travel;
            time += samples_[i].dt;
        }
        // With no frame sampled since the touch began there is no time to divide by, and the speed
        // stays zero.
        if (time > 0) {
            velocity = maskToDirection(travel / time);
        }
    }
    pendingTravel_ = Vec2();
    sampleCount_ = 0;

    Vec2 offset = getContentOffset();
    // A fast release flings even from beyond an end; update slows it there and then starts the
    // bounce.
    if (velocity.length() >= kMinFlingSpeed) {
        velocity_ = velocity;
        mode_ = Motion::Fling;
    } else if (isOutside(offset)) {
        startGlide(clampOffset(offset), kBounceDuration, Motion::Bounce);
    } else {
        mode_ = Motion::None;
    }
}

// ---- life ---------------------------------------------------------------------------

void ScrollView::onEnter() {
    Layer::onEnter();
    scheduleUpdate();
}

void ScrollView::onExit() {
    touch_ = nullptr;
    dragging_ = false;
    // Leaving the stage ends the motion where it is, brought within the limits; a glide does not
    // jump on to its target.
    if (mode_ != Motion::None) {
        mode_ = Motion::None;
        applyOffset(clampOffset(getContentOffset()));
    }
    Layer::onExit();
}

// While a finger is down this only samples its travel; otherwise it advances the fling, bounce or
// glide by dt seconds.
void ScrollView::update(float dt) {
    if (touch_) {
        // The finger's travel over the last few frames gives the fling's speed.
        samples_[sampleNext_] = Sample{pendingTravel_, dt};
        // A ring: once kSamples frames are stored, the newest overwrites the oldest, so the speed
        // reflects the end of the drag.
        sampleNext_ = (sampleNext_ + 1) % kSamples;
        sampleCount_ = std::min(sampleCount_ + 1, kSamples);
        pendingTravel_ = Vec2();
        return;
    }
    switch (mode_) {
    case Motion::None:
        return;
    case Motion::Fling: {
        Vec2 offset = getContentOffset() + velocity_ * dt;
        // Raising the factor to dt makes the slowdown independent of frame rate: two half steps
        // multiply to the same as one whole step.
        velocity_ = velocity_ * std::pow(kDecelerationPerSecond, dt);
        Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
        float* pos[2] = {&offset.x, &offset.y};
        float* vel[2] = {&velocity_.x, &velocity_.y};
        const float los[2] = {lo.x, lo.y}, his[2] = {hi.x, hi.y};
        // Each axis is judged alone, so one may hit its end while the other runs on.
        for (int a = 0; a < 2; ++a) {
            if (*pos[a] >= los[a] && *pos[a] <= his[a]) {
                continue;
            }
            // Without bounce the axis stops dead at its end. With it, the speed takes a further
            // cut on top of the normal one: a quarter of a second outside leaves 1e-4 to the power
            // 0.25, a tenth.
            if (!bounceable_) {
                *pos[a] = std::clamp(*pos[a], los[a], his[a]);
                *vel[a] = 0;
            } else {
                *vel[a] *= std::pow(kOutsideDecelerationPerSecond, dt);
            }
        }
        applyOffset(offset);
        if (velocity_.length() < kMinFlingSpeed) {
            if (isOutside(offset)) {
                startGlide(clampOffset(offset), kBounceDuration, Motion::Bounce);
            } else {
                mode_ = Motion::None;
            }
        }
        return;
    }
    case Motion::Bounce:
    case Motion::Glide: {
        glideElapsed_ += dt;
        // The slack ends a glide whose summed frame times fall a hair short. The target is set
        // exactly, and mode_ is cleared first so that a delegate may start a new motion from its
        // callback.
        if (glideElapsed_ + kEpsilon >= glideDuration_) {
            mode_ = Motion::None;
            applyOffset(glideTo_);
            return;
        }
        float t = glideElapsed_ / glideDuration_;
        // Halfway through the time, 1 - 0.5 * 0.5 = 0.75 of the way is done.
        float eased = 1 - (1 - t) * (1 - t); // quick at first, settling gently
        applyOffset(glideFrom_ + (glideTo_ - glideFrom_) * eased);
        return;
    }
    }
}

// Clipped content is not drawn outside the view, so it must not take hits there either.
bool ScrollView::allowsHitsAt(Vec2 world) const {
    if (!clipping_) {
        return true;
    }
    Size view = getViewSize();
    return Rect(0, 0, view.width, view.height).containsPoint(convertToNodeSpace(world));
}

void ScrollView::visit(Renderer& renderer, const VisitState& parent) {
    if (!isVisible()) {
        return;
    }
    if (!clipping_) {
        Layer::visit(renderer, parent);
        return;
    }
    Size view = getViewSize();
    // The clip is given in world coordinates, so the view's own transform is joined to its
    // parent's here. Layer::visit still gets the untouched parent state.
    AffineTransform world = parent.world * nodeToParentTransform();
    renderer.pushClip(world.applyToRect(Rect(0, 0, view.width, view.height)));
    Layer::visit(renderer, parent);
    // Each pushClip needs its popClip, or the clip would stay on for nodes drawn later; the early
    // returns above come before the push.
    renderer.popClip();
}

} // namespace engine
