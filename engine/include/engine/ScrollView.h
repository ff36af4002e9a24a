#pragma once

#include <array>

#include "engine/Layer.h"

namespace engine {

class ScrollView;

// Told whenever the content offset changes, whatever moved it (a finger, a fling, the
// bounce back, the program).
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) {}
};

// A window of viewSize onto a larger container node. Its position is the window's bottom
// left corner; the container's bottom left sits at the content offset from there, so
// offsets run from minContainerOffset() (the far end shown) to maxContainerOffset().
// Add what scrolls to getContainer(), not to the scroll view itself.
//
// Touch: a targeted handler served just before the menus (kMenuPriority - 1) that never
// swallows, so a press on a button inside the content still goes to its menu. It takes
// the touches that begin inside the window; once the finger has moved more than
// kDragThreshold the touch becomes a drag: the menus inside the content are told their
// touch is cancelled (so the button under the finger is not pressed when it lifts), and
// the content follows the finger along the scroll direction. On release the content
// keeps going with the finger's speed and slows down; a bounceable view lets the content
// go past its ends (resisting) and eases it back when let go. Everything is stepped by
// the scheduler, once per frame.
class ScrollView : public Layer {
public:
    enum class Direction { Horizontal, Vertical, Both };

    // Finger travel (in points) before a touch counts as a drag rather than a tap.
    static constexpr float kDragThreshold = 8;
    // The fling's speed falls by this factor every second...
    static constexpr float kDecelerationPerSecond = 0.03f;
    // ...and it stops below this speed (points per second).
    static constexpr float kMinFlingSpeed = 15;
    // How long the content takes to ease back inside after being let go beyond an end,
    // and to glide to an offset set with animation.
    static constexpr float kBounceDuration = 0.2f;
    static constexpr float kAnimatedOffsetDuration = 0.15f;

    // The container defaults to an empty node; it is placed with its bottom left at the
    // offset (anchor and position are taken over).
    static Ptr<ScrollView> create(Size viewSize, const Ptr<Node>& container = nullptr);
    bool initWithViewSize(Size viewSize, const Ptr<Node>& container);
    bool init() override;

    // ---- geometry -------------------------------------------------------------------
    Size getViewSize() const { return Node::getContentSize(); }
    void setViewSize(Size size);
    Node* getContainer() const { return container_.get(); }
    void setContainer(const Ptr<Node>& container);
    // The container's size. Through a plain Node pointer getContentSize() still answers
    // the window's size: that is what the scroll view covers on screen.
    void setContentSize(Size size) override;
    Size getContentSize() const;

    Direction getDirection() const { return direction_; }
    void setDirection(Direction d) { direction_ = d; }

    // The container's bottom-left corner relative to the window's. Set by the program the
    // offset is always kept inside [minContainerOffset, maxContainerOffset]; animated, it
    // glides there over kAnimatedOffsetDuration.
    Vec2 getContentOffset() const;
    void setContentOffset(Vec2 offset, bool animated = false);
    void setContentOffsetInDuration(Vec2 offset, float seconds);
    // The offset range. Along an axis where the content is smaller than the window both
    // ends are the same: content at the left edge, top edge at the top of the window.
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;

    bool isBounceable() const { return bounceable_; }
    void setBounceable(bool b) { bounceable_ = b; }
    bool isClippingToBounds() const { return clipping_; }
    void setClippingToBounds(bool clip) { clipping_ = clip; }

    // Not owned; clear it before the delegate goes away.
    void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }
    ScrollViewDelegate* getDelegate() const { return delegate_; }

    // A finger is dragging the content.
    bool isDragging() const { return dragging_; }
    // The content is moving by itself: a fling, the bounce back or an animated offset.
    bool isAutoScrolling() const { return mode_ != Motion::None; }
    // Stops a fling, bounce or animated offset where it is.
    void stopAutoScroll() { mode_ = Motion::None; }

    // ---- touch ----------------------------------------------------------------------
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;

    // ---- life -----------------------------------------------------------------------
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer& renderer, const VisitState& parent) override;
    bool allowsHitsAt(Vec2 world) const override;

public:
    ScrollView();

private:
    enum class Motion { None, Fling, Bounce, Glide };

    Vec2 clampOffset(Vec2 offset) const;
    Vec2 maskToDirection(Vec2 v) const;
    bool isOutside(Vec2 offset) const;
    // Beyond the ends the content moves half as far as the finger.
    Vec2 resist(Vec2 raw) const;
    Vec2 unresist(Vec2 shown) const;
    // Moves the container and tells the delegate when the offset really changed.
    void applyOffset(Vec2 offset);
    void startGlide(Vec2 target, float seconds, Motion mode);
    void finishDrag(bool fling);
    void cancelMenusInContent(Touch* touch);
    bool ancestorsVisible() const;

    Ptr<Node> container_;
    Direction direction_ = Direction::Both;
    bool bounceable_ = true;
    bool clipping_ = true;
    ScrollViewDelegate* delegate_ = nullptr;

    // The touch being followed.
    Touch* touch_ = nullptr;
    bool dragging_ = false;
    Vec2 touchStart_;
    Vec2 rawStart_;      // the offset, without resistance, when the touch began
    Vec2 lastRaw_;       // the raw offset at the last move
    Vec2 pendingTravel_; // raw movement since the last frame

    // The raw movement of the last few frames, for the speed at release.
    struct Sample {
        Vec2 travel;
        float dt = 0;
    };
    static constexpr size_t kSamples = 4;
    std::array<Sample, kSamples> samples_{};
    size_t sampleCount_ = 0;
    size_t sampleNext_ = 0;

    Motion mode_ = Motion::None;
    Vec2 velocity_; // fling, points per second
    Vec2 glideFrom_;
    Vec2 glideTo_;
    float glideElapsed_ = 0;
    float glideDuration_ = 0;
};

} // namespace engine
